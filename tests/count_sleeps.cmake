# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DSTRACE=... -DHOST=... -DDELAY=ms -DEXPECTED=n [-DLENGTH=regex]
#       -DOUT=file -P count_sleeps.cmake
# Traces a worker's system calls: a delay of 0 must make no sleep call at
# all, any other delay exactly one, of that length. Every call with
# nanosleep in its name counts.
execute_process(
    COMMAND ${STRACE} -f -qq -e trace=/nanosleep -o ${OUT} ${HOST} ${DELAY}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "traced host failed (${rc}): ${err}")
endif()
# 32-bit programs sleep with the 64-bit time call (clock_nanosleep_time64).
file(STRINGS ${OUT} calls REGEX "nanosleep(_time64)?\\(")
list(LENGTH calls count)
message(STATUS "sleep calls with a delay of ${DELAY} ms:\n  ${calls}")
if(NOT count EQUAL EXPECTED)
    message(FATAL_ERROR "${count} sleep calls, ${EXPECTED} expected")
endif()
if(LENGTH AND NOT calls MATCHES "${LENGTH}")
    message(FATAL_ERROR "the sleep was not of ${DELAY} ms (${LENGTH})")
endif()
