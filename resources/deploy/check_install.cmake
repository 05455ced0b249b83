# Installs the built tree BUILD_DIR into the scratch prefix PREFIX and checks
# the installed layout: the program and the batch program with its manual
# page, the program's desktop entry (which must pass
# desktop-file-validate and name the installed paths), its icon and the data
# files.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

function(expect_file relative)
    if(NOT EXISTS "${PREFIX}/${relative}")
        message(FATAL_ERROR "not installed: ${relative}")
    endif()
endfunction()

expect_file(bin/kalventa)
expect_file(bin/kalventa-batch)
expect_file(share/man/man1/kalventa-batch.1)
expect_file(share/applications/kalventa.desktop)
expect_file(share/icons/hicolor/32x32/apps/kalventa.png)
foreach(data IN ITEMS persent.txt topozn.txt textart.bmp)
    expect_file(share/kalventa/${data})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                            "${BUILD_DIR}/data/${data}" "${PREFIX}/share/kalventa/${data}"
                    RESULT_VARIABLE differs)
    if(differs)
        message(FATAL_ERROR "share/kalventa/${data} differs from the built data file")
    endif()
endforeach()

# The icon theme wants a PNG of exactly the size of its folder.
file(READ "${PREFIX}/share/icons/hicolor/32x32/apps/kalventa.png" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 0 16 signature)
string(SUBSTRING "${header}" 32 16 size)
if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT size STREQUAL "0000002000000020")
    message(FATAL_ERROR "the icon is no 32 x 32 PNG (header ${header})")
endif()

set(entry "${PREFIX}/share/applications/kalventa.desktop")
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${entry}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${entry}:\n${output}")
endif()

file(STRINGS "${entry}" exec REGEX "^Exec=")
foreach(path IN ITEMS "'${PREFIX}/bin/kalventa'" "'${PREFIX}/share/kalventa/persent.txt'")
    string(FIND "${exec}" "${path}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the desktop entry does not name ${path}: ${exec}")
    endif()
endforeach()
file(STRINGS "${entry}" icon REGEX "^Icon=")
if(NOT icon STREQUAL "Icon=kalventa")
    message(FATAL_ERROR "the desktop entry's icon is not the installed one: ${icon}")
endif()
