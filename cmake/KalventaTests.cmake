# The one way a test is registered.
#
# kalventa_test(<name>
#     SOURCES <files>... [LIBRARIES <libraries>...]  a QtTest program, tst_<name>
#   | PYTHON <module> [DEBIAN_PYTHON]                 a unittest module of the folder
#   | COMMAND <command>...                            any other command
#   [ARGUMENTS <arguments>...] given to the program (test functions to run)
#   [WINDOWS]        the program links the window set (kalventa_shell)
#   [BATCH]          the test is told where kalventa-batch is (KALVENTA_BATCH_BINARY
#                    in a program, KALVENTA_BATCH in a script's environment)
#   [X_SERVER]       runs under an X server of its own (tests/support/with_xvfb.py)
#   [PROGRAM_ONLY]   builds the program for another test to run, registers none
#   [ENVIRONMENT <name=value>...] [LABELS <labels>...] [RESOURCE_LOCK <locks>...]
#   [FIXTURES_SETUP|FIXTURES_CLEANUP|FIXTURES_REQUIRED <fixtures>...]
#   [WORKING_DIRECTORY <folder>] [TIMEOUT <seconds>])
#
# A program sees the support headers (tests/support) and the shipped data
# files' folder (KALVENTA_DATA_DIR), runs in its build folder, and its windows
# run on the offscreen platform. A script runs in its source folder with the shared helpers of
# tests/support on its path; DEBIAN_PYTHON runs it with Debian's python3, to
# which Debian's Python packages (openpyxl) belong.

set(KALVENTA_TEST_SUPPORT ${CMAKE_CURRENT_LIST_DIR}/../tests/support)
find_program(PYTHON3 python3 REQUIRED)
find_program(KALVENTA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

function(kalventa_test name)
    cmake_parse_arguments(PARSE_ARGV 1 TEST
        "WINDOWS;BATCH;X_SERVER;PROGRAM_ONLY;DEBIAN_PYTHON"
        "PYTHON;TIMEOUT;WORKING_DIRECTORY"
        "SOURCES;LIBRARIES;ARGUMENTS;COMMAND;ENVIRONMENT;LABELS;RESOURCE_LOCK;FIXTURES_SETUP;FIXTURES_CLEANUP;FIXTURES_REQUIRED")
    set(environment PYTHONDONTWRITEBYTECODE=1 ${TEST_ENVIRONMENT})
    set(folder ${CMAKE_CURRENT_SOURCE_DIR})
    if(TEST_SOURCES)
        list(PREPEND environment QT_QPA_PLATFORM=offscreen)
        set(folder ${CMAKE_CURRENT_BINARY_DIR})
        qt_add_executable(tst_${name} ${TEST_SOURCES})
        target_link_libraries(tst_${name} PRIVATE ${TEST_LIBRARIES} Qt6::Test kalventa_compile_settings)
        if(TEST_WINDOWS)
            target_link_libraries(tst_${name} PRIVATE kalventa_shell)
        endif()
        target_include_directories(tst_${name} PRIVATE ${KALVENTA_TEST_SUPPORT})
        target_compile_definitions(tst_${name} PRIVATE KALVENTA_DATA_DIR="${KALVENTA_DATA_DIR}")
        if(TEST_BATCH)
            target_compile_definitions(tst_${name} PRIVATE KALVENTA_BATCH_BINARY="$<TARGET_FILE:kalventa-batch>")
            add_dependencies(tst_${name} kalventa-batch)
        endif()
        set(command $<TARGET_FILE:tst_${name}> ${TEST_ARGUMENTS})
    elseif(TEST_PYTHON)
        set(python ${PYTHON3})
        if(TEST_DEBIAN_PYTHON)
            set(python ${KALVENTA_DEBIAN_PYTHON3})
        endif()
        set(command ${python} -m unittest -v ${TEST_PYTHON})
        list(APPEND environment "PYTHONPATH=${KALVENTA_TEST_SUPPORT}")
        if(TEST_BATCH)
            list(APPEND environment "KALVENTA_BATCH=$<TARGET_FILE:kalventa-batch>")
        endif()
    else()
        set(command ${TEST_COMMAND})
        list(APPEND environment "PYTHONPATH=${KALVENTA_TEST_SUPPORT}")
    endif()
    if(TEST_PROGRAM_ONLY)
        return()
    endif()
    if(TEST_X_SERVER)
        list(PREPEND command ${PYTHON3} ${KALVENTA_TEST_SUPPORT}/with_xvfb.py)
    endif()
    if(TEST_WORKING_DIRECTORY)
        set(folder ${TEST_WORKING_DIRECTORY})
    endif()
    add_test(NAME ${name} COMMAND ${command} WORKING_DIRECTORY ${folder})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    foreach(property IN ITEMS TIMEOUT LABELS RESOURCE_LOCK FIXTURES_SETUP FIXTURES_CLEANUP FIXTURES_REQUIRED)
        if(DEFINED TEST_${property})
            set_tests_properties(${name} PROPERTIES ${property} "${TEST_${property}}")
        endif()
    endforeach()
endfunction()
