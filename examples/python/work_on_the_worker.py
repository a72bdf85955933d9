# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
"""Does Python work on quarvel's workers themselves: compiles and walks deep data.

    python3 work_on_the_worker.py [LIBRARY] [DELAY_MS...]

LIBRARY as for delayed_callback.py, beside this file; the delays default to
0, 50 and 200 ms, one thread object each. Each callback compiles a list
literal 40 deep with eval, walks it recursively and takes its repr, all on
the worker, whose stack on Linux holds 1 MiB below the callback.
"""

import queue
import sys
import threading
import time

from delayed_callback import ThreadCallback, library_path, load_quarvel

LITERAL_DEPTH = 40


def depth_of(value):
    """Recursively, as code that walks deep data does."""
    if not isinstance(value, list) or not value:
        return 1 if isinstance(value, list) else 0
    return 1 + depth_of(value[0])


def work_on_the_worker():
    nested = eval("[" * LITERAL_DEPTH + "]" * LITERAL_DEPTH)  # compiled here, on the worker
    return (f"compiled a list literal {LITERAL_DEPTH} deep, walked it {depth_of(nested)} deep, "
            f"its repr {len(repr(nested))} characters")


class WorkingCall:
    """One thread object whose callback does its work on the worker.

    The callback object lives as long as this object: ctypes frees its
    machine code when it is collected.
    """

    def __init__(self, quarvel, delay_ms):
        self._quarvel = quarvel
        self.delay_ms = delay_ms
        self._done = queue.Queue()
        self._callback = ThreadCallback(self._on_worker)
        self._thread = quarvel.quarvel_NewThread()
        if not self._thread:
            raise MemoryError("quarvel_NewThread")
        quarvel.quarvel_RegisterCallback(self._thread, self._callback, None)
        self.started_ns = None

    def _on_worker(self, _callback_arg):
        began_ns = time.monotonic_ns()
        try:
            work = work_on_the_worker()
        except Exception as error:  # pylint: disable=broad-except
            # An exception would stop at ctypes, and the wait below would
            # only time out: say what it was instead.
            work = f"FAILED: {error!r}"
        self._done.put_nowait((began_ns, threading.get_ident(), work))

    def start(self):
        self.started_ns = time.monotonic_ns()
        self._quarvel.quarvel_StartThread(self._thread, self.delay_ms)

    def wait(self, timeout_s):
        return self._done.get(timeout=timeout_s)

    def delete(self):
        # Only once the callback has begun.
        self._quarvel.quarvel_DeleteThread(self._thread)
        self._thread = None


def main(arguments):
    quarvel = load_quarvel(library_path(arguments))
    delays = [int(a) for a in arguments[2:]] or [0, 50, 200]
    calls = [WorkingCall(quarvel, delay_ms) for delay_ms in delays]
    for call in calls:
        call.start()
    failures = 0
    for call in calls:
        try:
            began_ns, callback_thread, work = call.wait(timeout_s=call.delay_ms / 1000 + 30)
        except queue.Empty:
            # Not deleted: its worker may still read it.
            print(f"the {call.delay_ms} ms callback did not run within 30 s of its delay")
            failures += 1
            continue
        call.delete()
        waited_ms = (began_ns - call.started_ns) / 1e6
        early = waited_ms < call.delay_ms
        on_main = callback_thread == threading.get_ident()
        print(f"callback began {waited_ms:.1f} ms after the start (asked for {call.delay_ms} ms): "
              + ("EARLY" if early else "not early"))
        print("callback ran on " + ("the main thread" if on_main else "a thread of quarvel's own"))
        print(f"work done on the worker: {work}")
        failures += early or on_main or work.startswith("FAILED")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
