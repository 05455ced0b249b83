# The compile settings of every target of the project: each links this
# INTERFACE target (PRIVATE), so nothing is set globally.
add_library(kalventa_compile_settings INTERFACE)
target_compile_features(kalventa_compile_settings INTERFACE cxx_std_20)
target_compile_definitions(kalventa_compile_settings INTERFACE QT_NO_CONTEXTLESS_CONNECT)
target_compile_options(kalventa_compile_settings INTERFACE -Wall -Wextra -Wpedantic)
if(KALVENTA_WERROR)
    target_compile_options(kalventa_compile_settings INTERFACE -Werror)
endif()

if(KALVENTA_SANITIZE)
    target_compile_options(kalventa_compile_settings INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(kalventa_compile_settings INTERFACE -fsanitize=address,undefined)

    # Every program CTest runs reports what the sanitizers find and fails on
    # it. Leaks that belong to the system libraries under Qt (not to the
    # program) are listed in the suppressions file; options already in the
    # environment are left as they are.
    set(KALVENTA_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/reliability/lsan.supp)
    set(KALVENTA_SANITIZER_ENVIRONMENT ${PROJECT_BINARY_DIR}/sanitizer_environment.cmake)
    file(WRITE ${KALVENTA_SANITIZER_ENVIRONMENT}
"# Written by cmake/KalventaCompileSettings.cmake: the sanitizer options of the tests.
if(NOT DEFINED ENV{ASAN_OPTIONS})
    set(ENV{ASAN_OPTIONS} \"detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1\")
endif()
if(NOT DEFINED ENV{UBSAN_OPTIONS})
    set(ENV{UBSAN_OPTIONS} \"print_stacktrace=1:halt_on_error=1\")
endif()
if(NOT DEFINED ENV{LSAN_OPTIONS})
    set(ENV{LSAN_OPTIONS} \"suppressions=${KALVENTA_LSAN_SUPPRESSIONS}:print_suppressions=0\")
endif()
")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
        ${KALVENTA_SANITIZER_ENVIRONMENT})
endif()

# The fuzz targets (tests/fuzz) drive the readers with libFuzzer. Everything
# is compiled with the fuzzer's coverage feedback; the sanitizers' runtime
# provides it to the programs that are not fuzz targets.
if(KALVENTA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KALVENTA_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(NOT KALVENTA_SANITIZE)
        message(FATAL_ERROR "KALVENTA_FUZZ needs KALVENTA_SANITIZE=ON: the readers are fuzzed under the sanitizers")
    endif()
    target_compile_options(kalventa_compile_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()
