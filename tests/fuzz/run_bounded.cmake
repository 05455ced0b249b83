# A bounded run of one fuzz target, as a test: a fixed number of inputs, a
# fixed random seed, starting from the committed seeds. The seeds are only
# read; what the fuzzer finds goes to a folder of the build tree, emptied
# first, and an input that breaks a property is kept in its "artifacts".
#
#   cmake -DFUZZER=<program> -DSEEDS=<folder> -DWORK=<folder> -DRUNS=<n>
#         [-DOPTIONS=<libFuzzer options, separated by spaces>] -P run_bounded.cmake
foreach(required FUZZER SEEDS WORK RUNS)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "run_bounded.cmake: ${required} is not set")
    endif()
endforeach()

separate_arguments(options UNIX_COMMAND "${OPTIONS}")
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
execute_process(
    COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -print_final_stats=1
            -artifact_prefix=${WORK}/artifacts/ ${options}
            ${WORK}/corpus ${SEEDS}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the input is kept in ${WORK}/artifacts")
endif()
