/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * What the C hosts share: the types of the four functions, for the hosts
 * that find them by name; how a host reports a failure; and the one
 * argument of a host that is given the library's file.
 */
#ifndef QUARVEL_TEST_HOST_H
#define QUARVEL_TEST_HOST_H

#include <quarvel.h>

#include <stdio.h>

typedef ThreadObject *(QUARVEL_CALL *NewThreadFn)(void);
typedef void(QUARVEL_CALL *DeleteThreadFn)(ThreadObject *);
typedef void(QUARVEL_CALL *RegisterCallbackFn)(ThreadObject *, ThreadCallback, void *);
typedef void(QUARVEL_CALL *StartThreadFn)(ThreadObject *, uint32_t);

/* On standard output, among the lines that the test compares with the
 * expected ones, so that the difference names what failed. Returns the
 * host's exit status. */
static inline int fail(const char *what)
{
    printf("host: FAILED: %s\n", what);
    return 1;
}

/* The library's file, the host's one argument; NULL, after a usage line,
 * when it is not given. */
static inline const char *library_argument(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return NULL;
    }
    return argv[1];
}

#endif
