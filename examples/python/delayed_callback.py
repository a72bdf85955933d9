# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""Runs a Python function once, after a delay, from a thread of quarvel's own.

    python3 delayed_callback.py [LIBRARY] [DELAY_MS]

LIBRARY is the path of libquarvel.so; without it the path in the environment
variable QUARVEL_LIBRARY, and without that the installed library, as
ctypes.util.find_library("quarvel") finds it. DELAY_MS defaults to 250.
"""

import ctypes
import ctypes.util
import os
import queue
import sys
import threading
import time

# void (*)(void *callback_arg), in the platform's default C convention.
ThreadCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p)


def library_path(arguments):
    if len(arguments) > 1:
        return arguments[1]
    if os.environ.get("QUARVEL_LIBRARY"):
        return os.environ["QUARVEL_LIBRARY"]
    installed = ctypes.util.find_library("quarvel")
    if installed is None:
        sys.exit("libquarvel not found: give its path as the first argument "
                 "or in QUARVEL_LIBRARY, or install it")
    return installed


def load_quarvel(path):
    quarvel = ctypes.CDLL(path)
    # Without these, ctypes would pass and return C ints, and cut a 64-bit
    # thread object's address in half.
    quarvel.quarvel_NewThread.argtypes = []
    quarvel.quarvel_NewThread.restype = ctypes.c_void_p
    quarvel.quarvel_RegisterCallback.argtypes = [ctypes.c_void_p, ThreadCallback, ctypes.c_void_p]
    quarvel.quarvel_RegisterCallback.restype = None
    quarvel.quarvel_StartThread.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
    quarvel.quarvel_StartThread.restype = None
    quarvel.quarvel_DeleteThread.argtypes = [ctypes.c_void_p]
    quarvel.quarvel_DeleteThread.restype = None
    return quarvel


class DelayedCall:
    """One thread object and the ctypes callback object that it calls.

    The callback object lives as long as this object. ctypes frees the
    callback's machine code when the object is collected; a worker that
    then calls it crashes the process, or runs whatever callback took its
    place.
    """

    def __init__(self, quarvel):
        self._quarvel = quarvel
        self._began = queue.Queue()
        self._callback = ThreadCallback(self._on_worker)
        self._thread = quarvel.quarvel_NewThread()
        if not self._thread:
            raise MemoryError("quarvel_NewThread")
        # A bound method carries its context: no callback_arg is needed.
        quarvel.quarvel_RegisterCallback(self._thread, self._callback, None)

    def _on_worker(self, _callback_arg):
        # On quarvel's worker, which ctypes has given the GIL: only hand the
        # moment over, at once, so that the worker and the GIL go free and
        # the work's errors reach the code that waits for it.
        # work_on_the_worker.py, beside this file, does the work here instead.
        self._began.put_nowait((time.monotonic_ns(), threading.get_ident()))

    def start(self, delay_ms):
        self._quarvel.quarvel_StartThread(self._thread, delay_ms)

    def wait_until_begun(self, timeout_s):
        """The monotonic time at which the callback began, and its thread."""
        return self._began.get(timeout=timeout_s)

    def delete(self):
        # Only once the callback has begun: until then the worker still
        # reads the thread object.
        self._quarvel.quarvel_DeleteThread(self._thread)
        self._thread = None


def nesting_depth(value):
    depth = 0
    while isinstance(value, list):
        depth += 1
        value = value[0] if value else None
    return depth


def main(arguments):
    quarvel = load_quarvel(library_path(arguments))
    delay_ms = int(arguments[2]) if len(arguments) > 2 else 250
    call = DelayedCall(quarvel)
    started_ns = time.monotonic_ns()
    call.start(delay_ms)
    try:
        began_ns, callback_thread = call.wait_until_begun(timeout_s=delay_ms / 1000 + 30)
    except queue.Empty:
        print("the callback did not run within 30 s of its delay")
        return 1
    call.delete()

    waited_ms = (began_ns - started_ns) / 1e6
    early = waited_ms < delay_ms
    print(f"callback began {waited_ms:.1f} ms after the start (asked for {delay_ms} ms): "
          + ("EARLY" if early else "not early"))
    on_main = callback_thread == threading.get_ident()
    print("callback ran on " + ("the main thread" if on_main else "a thread of quarvel's own"))
    # The work itself, on the main thread.
    nested = eval("[" * 100 + "]" * 100)
    print(f"work done on the main thread: compiled a list literal {nesting_depth(nested)} deep")
    return 1 if early or on_main else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
