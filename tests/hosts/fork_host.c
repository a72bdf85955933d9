/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * fork_host MODULE: a process that has never started a worker forks, again
 * and again, while two threads of its own keep the dynamic loader busy (one
 * loads and unloads MODULE, one walks the loaded modules), as a plug-in host
 * or a language runtime does. Each child makes its first start at once and
 * waits for the callback. A child forked while a loader lock was held has
 * that lock held for good, by a thread it does not have: a start that took
 * it would never return. Exits 0 only if every child's callback ran.
 */
#define _GNU_SOURCE
#include "host.h"

#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifndef CHILDREN
#define CHILDREN 200
#endif
/* What a child that is not stuck needs, however loaded the machine: a
 * stuck one never gets there. */
#define CHILD_SECONDS 10

static atomic_int stop_loading;
static const char *module;

static void *load_and_unload(void *unused)
{
    (void)unused;
    while (!atomic_load(&stop_loading)) {
        void *handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
        if (handle != NULL) {
            dlclose(handle);
        }
    }
    return NULL;
}

static int count_module(struct dl_phdr_info *info, size_t size, void *count)
{
    (void)info;
    (void)size;
    ++*(int *)count;
    return 0;
}

static void *walk_modules(void *unused)
{
    (void)unused;
    while (!atomic_load(&stop_loading)) {
        int count = 0;
        dl_iterate_phdr(count_module, &count);
    }
    return NULL;
}

static void QUARVEL_CALL say_done(void *pipe_end)
{
    const char done = 1;
    (void)!write(*(int *)pipe_end, &done, 1);
}

/* In the child: its first start, and its callback within the time. */
static void first_start_in_the_child(void)
{
    alarm(CHILD_SECONDS);
    int ends[2];
    if (pipe(ends) != 0) {
        _exit(2);
    }
    ThreadObject *thread = quarvel_NewThread();
    quarvel_RegisterCallback(thread, say_done, &ends[1]);
    quarvel_StartThread(thread, 0);
    struct pollfd ready = {ends[0], POLLIN, 0};
    _exit(poll(&ready, 1, CHILD_SECONDS * 1000) == 1 ? 0 : 3);
}

int main(int argc, char **argv)
{
    module = library_argument(argc, argv);
    if (module == NULL) {
        return 2;
    }
    pthread_t loader;
    pthread_t walker;
    if (pthread_create(&loader, NULL, load_and_unload, NULL) != 0 ||
        pthread_create(&walker, NULL, walk_modules, NULL) != 0) {
        return fail("no thread to keep the loader busy");
    }
    int stuck = 0;
    int failed = 0;
    for (int i = 0; i < CHILDREN; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            first_start_in_the_child();
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) {
            ++failed;
        } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
            ++stuck;
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
        }
    }
    atomic_store(&stop_loading, 1);
    pthread_join(loader, NULL);
    pthread_join(walker, NULL);
    printf("host: %d children forked while the loader was busy, %d stuck in their first "
           "start, %d failed otherwise\n",
           CHILDREN, stuck, failed);
    if (stuck > 0) {
        return fail("a fork child's first start waited on a lock no thread of it can release");
    }
    if (failed > 0) {
        return fail("a fork child's callback did not run");
    }
    return 0;
}
