# cmake -DSTRACE=... -DHOST=... -DDELAY=ms -DEXPECTED=n [-DLENGTH=regex]
#       -DOUT=file -P count_sleeps.cmake
# Traces a worker's system calls: a delay of 0 must make no sleep call at
# all, any other delay exactly one, of that length.
execute_process(
    COMMAND ${STRACE} -f -qq -e trace=nanosleep,clock_nanosleep -o ${OUT} ${HOST} ${DELAY}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "traced host failed (${rc}): ${err}")
endif()
file(STRINGS ${OUT} calls REGEX "nanosleep\\(")
list(LENGTH calls count)
message(STATUS "sleep calls with a delay of ${DELAY} ms:\n  ${calls}")
if(NOT count EQUAL EXPECTED)
    message(FATAL_ERROR "${count} sleep calls, ${EXPECTED} expected")
endif()
if(LENGTH AND NOT calls MATCHES "${LENGTH}")
    message(FATAL_ERROR "the sleep was not of ${DELAY} ms (${LENGTH})")
endif()
