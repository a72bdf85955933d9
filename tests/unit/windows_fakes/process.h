// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The real <process.h>, with _beginthread sent to the test's fakes (fake_windows_calls.h).
#ifndef QUARVEL_TEST_FAKE_PROCESS_H
#define QUARVEL_TEST_FAKE_PROCESS_H

#include_next <process.h>

#include "fake_windows_calls.h"

#define _beginthread quarvel_fake_beginthread

#endif
