# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DSTRACE=... -DHOST=... -DDELAY=ms -DEXPECTED=n -DOUT=file
#       -P count_sleeps.cmake
# Traces a worker's system calls: a delay of 0 must make no call that waits
# at all, any other delay exactly one, a sleep on the monotonic clock
# towards a deadline (TIMER_ABSTIME), which signals cannot move. Every call
# that can wait for a time counts: the sleeps (nanosleep in the name), the
# poll and select families and sched_yield. The deadline itself is not
# pinned: it is the clock's reading at the start, plus the delay.
execute_process(
    COMMAND ${STRACE} -f -qq -e "trace=/nanosleep|poll|select|^sched_yield$" -o ${OUT} ${HOST} ${DELAY}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "traced host failed (${rc}): ${err}")
endif()
# A call that another thread's call interrupts in the trace is split into
# an "<unfinished ...>" line and a "resumed" line: only the first counts.
file(STRINGS ${OUT} calls REGEX "[a-z_0-9]+\\(")
list(FILTER calls EXCLUDE REGEX "resumed>")
list(LENGTH calls count)
message(STATUS "calls that wait with a delay of ${DELAY} ms:\n  ${calls}")
if(NOT count EQUAL EXPECTED)
    message(FATAL_ERROR "${count} calls that wait, ${EXPECTED} expected")
endif()
# 32-bit programs sleep with the 64-bit time call (clock_nanosleep_time64).
if(count GREATER 0 AND NOT calls MATCHES "clock_nanosleep(_time64)?\\(CLOCK_MONOTONIC, TIMER_ABSTIME, ")
    message(FATAL_ERROR "the sleep was not one towards a deadline on the monotonic clock "
        "(clock_nanosleep with CLOCK_MONOTONIC and TIMER_ABSTIME)")
endif()
