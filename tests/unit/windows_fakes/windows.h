// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The real <windows.h>, with Sleep, the performance counter and
// GetModuleHandleExW sent to the test's fakes (fake_windows_calls.h).
#ifndef QUARVEL_TEST_FAKE_WINDOWS_H
#define QUARVEL_TEST_FAKE_WINDOWS_H

#include_next <windows.h>

#include "fake_windows_calls.h"

#define Sleep quarvel_fake_Sleep
#define QueryPerformanceCounter quarvel_fake_QueryPerformanceCounter
#define QueryPerformanceFrequency quarvel_fake_QueryPerformanceFrequency
#define GetModuleHandleExW quarvel_fake_GetModuleHandleExW

#endif
