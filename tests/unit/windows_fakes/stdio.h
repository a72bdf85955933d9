// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The real <stdio.h>, with printf sent to the test's fakes (fake_windows_calls.h).
#ifndef QUARVEL_TEST_FAKE_STDIO_H
#define QUARVEL_TEST_FAKE_STDIO_H

#include_next <stdio.h>

#include "fake_windows_calls.h"

#define printf quarvel_fake_printf

#endif
