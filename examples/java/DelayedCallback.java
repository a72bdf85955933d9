// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Runs Java code once per thread object, after a delay, on threads of
// quarvel's own, through JNA (Debian: default-jdk-headless, libjna-java).
//
//   javac -cp /usr/share/java/jna.jar -d classes DelayedCallback.java
//   java -cp /usr/share/java/jna.jar:classes DelayedCallback [LIBRARY] [DELAY_MS...]
//
// LIBRARY is the path of libquarvel.so; without it the path in the
// environment variable QUARVEL_LIBRARY, and without that the installed
// library, "quarvel", as JNA finds it. The delays default to 0, 50 and 200.

import com.sun.jna.Callback;
import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.Pointer;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

public final class DelayedCallback {
    /** void (*)(void *callback_arg), in the platform's default C convention. */
    public interface ThreadCallback extends Callback {
        void invoke(Pointer callbackArg);
    }

    /** The four functions. A ThreadObject is opaque: a Pointer. */
    public interface Quarvel extends Library {
        Pointer quarvel_NewThread();

        void quarvel_RegisterCallback(Pointer thread, ThreadCallback callback, Pointer callbackArg);

        void quarvel_StartThread(Pointer thread, int delayMs);

        void quarvel_DeleteThread(Pointer thread);
    }

    /**
     * Every callback the program has registered, for as long as the program
     * runs. JNA holds a Callback only weakly: once it is collected, JNA
     * frees what it made for it, and a worker's call of it is lost.
     */
    private static final List<DelayedCall> CALLS = new ArrayList<>();

    private static final Thread MAIN_THREAD = Thread.currentThread();

    /** One thread object and the callback it calls, with what the callback saw. */
    static final class DelayedCall implements ThreadCallback {
        private final Quarvel quarvel;
        private final int delayMs;
        private final CountDownLatch done = new CountDownLatch(1);
        private Pointer thread;
        private long startedNs;
        // Written on the worker before done.countDown(), read after await().
        private long beganNs;
        private boolean onMainThread;
        private String work;

        DelayedCall(Quarvel quarvel, int delayMs) {
            this.quarvel = quarvel;
            this.delayMs = delayMs;
            thread = quarvel.quarvel_NewThread();
            if (thread == null) {
                throw new OutOfMemoryError("quarvel_NewThread");
            }
            // The context is this object itself: no callback_arg is needed.
            quarvel.quarvel_RegisterCallback(thread, this, null);
        }

        /** On quarvel's worker, which JNA has attached to the JVM for this call. */
        @Override
        public void invoke(Pointer callbackArg) {
            beganNs = System.nanoTime();
            onMainThread = Thread.currentThread() == MAIN_THREAD;
            work = workOnTheWorker(delayMs);
            done.countDown();
        }

        void start() {
            startedNs = System.nanoTime();
            quarvel.quarvel_StartThread(thread, delayMs);
        }

        boolean await(long timeoutMs) throws InterruptedException {
            return done.await(timeoutMs, TimeUnit.MILLISECONDS);
        }

        /** Only once the callback has begun: until then the worker reads the thread object. */
        void delete() {
            quarvel.quarvel_DeleteThread(thread);
            thread = null;
        }
    }

    /** Real Java work: a string built, a recursion, a sum. */
    static String workOnTheWorker(int delayMs) {
        StringBuilder squares = new StringBuilder();
        long sum = 0;
        for (int i = 0; i < 1000; i++) {
            squares.append(i * i).append(' ');
            sum += (long) i * i;
        }
        return "a string of " + squares.length() + " characters, the sum of 1000 squares "
            + sum + ", a recursion " + depth(200) + " deep, for the " + delayMs + " ms call";
    }

    static int depth(int n) {
        return n == 0 ? 0 : 1 + depth(n - 1);
    }

    static String libraryPath(String[] args) {
        if (args.length > 0) {
            return args[0];
        }
        String fromEnvironment = System.getenv("QUARVEL_LIBRARY");
        return fromEnvironment != null && !fromEnvironment.isEmpty() ? fromEnvironment : "quarvel";
    }

    public static void main(String[] args) throws InterruptedException {
        Quarvel quarvel = Native.load(libraryPath(args), Quarvel.class);
        int[] delays = {0, 50, 200};
        if (args.length > 1) {
            delays = new int[args.length - 1];
            for (int i = 1; i < args.length; i++) {
                delays[i - 1] = Integer.parseInt(args[i]);
            }
        }
        for (int delayMs : delays) {
            CALLS.add(new DelayedCall(quarvel, delayMs));
        }
        for (DelayedCall call : CALLS) {
            call.start();
        }
        int failures = 0;
        for (DelayedCall call : CALLS) {
            if (!call.await(call.delayMs + 30_000L)) {
                // Not deleted: the worker may still read it.
                System.out.println("the " + call.delayMs + " ms callback did not run within 30 s of its delay");
                failures++;
                continue;
            }
            call.delete();
            double waitedMs = (call.beganNs - call.startedNs) / 1e6;
            boolean early = waitedMs < call.delayMs;
            System.out.printf("callback began %.1f ms after the start (asked for %d ms): %s%n",
                waitedMs, call.delayMs, early ? "EARLY" : "not early");
            System.out.println("callback ran on " + (call.onMainThread ? "the main thread" : "a thread of quarvel's own"));
            System.out.println("work done on the worker: " + call.work);
            if (early || call.onMainThread) {
                failures++;
            }
        }
        System.exit(failures == 0 ? 0 : 1);
    }
}
