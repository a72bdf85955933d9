/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * A monotonic clock in milliseconds and a pause, for the example hosts
 * (the demo and the test host that loads the library by path).
 */
#ifndef QUARVEL_HOST_CLOCK_H
#define QUARVEL_HOST_CLOCK_H

#ifdef _WIN32
#include <windows.h>

static double now_ms(void)
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * (double)counter.QuadPart / (double)frequency.QuadPart;
}

static void pause_ms(unsigned ms)
{
    Sleep(ms);
}

#else
#include <time.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return 1000.0 * (double)t.tv_sec + (double)t.tv_nsec / 1e6;
}

static void pause_ms(unsigned ms)
{
    struct timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

#endif
#endif
