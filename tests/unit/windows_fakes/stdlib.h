// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The real <stdlib.h>, with _set_thread_local_invalid_parameter_handler sent
// to the test's fakes (fake_windows_calls.h).
#ifndef QUARVEL_TEST_FAKE_STDLIB_H
#define QUARVEL_TEST_FAKE_STDLIB_H

#include_next <stdlib.h>

#include "fake_windows_calls.h"

#endif
