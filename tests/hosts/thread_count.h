/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/* How many threads a Linux host has, for the hosts that check that the
 * library's workers have gone. */
#ifndef QUARVEL_TEST_THREAD_COUNT_H
#define QUARVEL_TEST_THREAD_COUNT_H

#include <dirent.h>

/* The threads of this process, the host's own included; -1 when /proc
 * cannot be read. */
static inline int thread_count(void)
{
    DIR *tasks = opendir("/proc/self/task");
    int count = 0;
    if (tasks == NULL) {
        return -1;
    }
    for (struct dirent *entry; (entry = readdir(tasks)) != NULL;) {
        count += entry->d_name[0] != '.';
    }
    closedir(tasks);
    return count;
}

#endif
