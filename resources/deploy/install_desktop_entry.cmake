# Runs at install time, when the prefix is final (cmake --install --prefix):
# writes the desktop entry with the installed paths of the program and of its
# data files, and installs it. Set by the caller: KALVENTA_DESKTOP_TEMPLATE,
# KALVENTA_STAGING_DIR, KALVENTA_INSTALL_BINDIR, KALVENTA_INSTALL_DATADIR.
cmake_path(ABSOLUTE_PATH KALVENTA_INSTALL_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           NORMALIZE OUTPUT_VARIABLE bindir)
cmake_path(ABSOLUTE_PATH KALVENTA_INSTALL_DATADIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           NORMALIZE OUTPUT_VARIABLE datadir)
set(KALVENTA_BINARY "${bindir}/kalventa")
set(KALVENTA_SHARE_DIR "${datadir}/kalventa")
foreach(path IN ITEMS "${KALVENTA_BINARY}" "${KALVENTA_SHARE_DIR}")
    if(path MATCHES "['\"`$\\\\%]")
        message(FATAL_ERROR "The desktop entry cannot name the path '${path}': it holds a quote, '$', '%' or a backslash")
    endif()
endforeach()
configure_file("${KALVENTA_DESKTOP_TEMPLATE}" "${KALVENTA_STAGING_DIR}/kalventa.desktop" @ONLY)
file(INSTALL "${KALVENTA_STAGING_DIR}/kalventa.desktop" DESTINATION "${datadir}/applications")
