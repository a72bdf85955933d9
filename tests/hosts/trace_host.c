/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * trace_host DELAY_MS: starts one worker with the given delay and waits for
 * its callback on a condition variable, so that the host itself makes no
 * sleep call: under strace, every sleep call seen is the worker's.
 */
#include <quarvel.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t ran_cv = PTHREAD_COND_INITIALIZER;
static int ran;

static void QUARVEL_CALL on_callback(void *arg)
{
    (void)arg;
    pthread_mutex_lock(&lock);
    ran = 1;
    pthread_cond_signal(&ran_cv);
    pthread_mutex_unlock(&lock);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DELAY_MS\n", argv[0]);
        return 2;
    }
    ThreadObject *thread = quarvel_NewThread();
    quarvel_RegisterCallback(thread, on_callback, NULL);
    quarvel_StartThread(thread, (uint32_t)strtoul(argv[1], NULL, 10));
    pthread_mutex_lock(&lock);
    while (!ran) {
        pthread_cond_wait(&ran_cv, &lock);
    }
    pthread_mutex_unlock(&lock);
    quarvel_DeleteThread(thread);
    return 0;
}
