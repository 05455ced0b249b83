# Runs at install time, when the prefix is final (cmake --install --prefix):
# writes the desktop entry with the installed paths of the start helper, the
# shipped data files and the program straight into its place under the
# prefix (and DESTDIR), so that installing never writes into the build tree.
# Set by the caller: KALVENTA_DESKTOP_TEMPLATE, KALVENTA_INSTALL_BINDIR,
# KALVENTA_INSTALL_DATADIR, KALVENTA_INSTALL_HELPER_DIR.

# A relative prefix is taken from the folder cmake --install runs in, as the
# installed files are.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
           NORMALIZE OUTPUT_VARIABLE prefix)
foreach(dir IN ITEMS BINDIR DATADIR HELPER_DIR)
    cmake_path(ABSOLUTE_PATH KALVENTA_INSTALL_${dir} BASE_DIRECTORY "${prefix}"
               NORMALIZE OUTPUT_VARIABLE full_${dir})
endforeach()
set(KALVENTA_BINARY "${full_BINDIR}/kalventa")
set(KALVENTA_START "${full_HELPER_DIR}/kalventa-start")
set(KALVENTA_SHARE_DIR "${full_DATADIR}/kalventa")
# Each path is one double-quoted argument of the entry's command line.
foreach(path IN ITEMS "${KALVENTA_BINARY}" "${KALVENTA_START}" "${KALVENTA_SHARE_DIR}")
    if(path MATCHES "['\"`$\\\\%\n]")
        message(FATAL_ERROR "The desktop entry cannot name the path '${path}': it holds a quote, '$', '%', a backslash or a line break")
    endif()
endforeach()

set(entry "${full_DATADIR}/applications/kalventa.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
configure_file("${KALVENTA_DESKTOP_TEMPLATE}" "$ENV{DESTDIR}${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${entry}")
