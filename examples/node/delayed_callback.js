// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Runs a JavaScript function once, after a delay, from a thread of
// quarvel's own, through koffi (the version in package-lock.json, which
// a configure with -DQUARVEL_FETCH_KOFFI=ON installs into the build tree).
//
//   node delayed_callback.js [LIBRARY] [DELAY_MS]
//
// LIBRARY is the path of libquarvel.so; without it the path in the
// environment variable QUARVEL_LIBRARY, and without that the installed
// library, libquarvel.so.1, as the dynamic loader finds it. DELAY_MS
// defaults to 250.
'use strict';

const koffi = require('koffi');

function loadQuarvel(path) {
  const library = koffi.load(path);
  const ThreadCallback = koffi.proto('void ThreadCallback(void *callback_arg)');
  return {
    ThreadCallback,
    NewThread: library.func('void *quarvel_NewThread(void)'),
    RegisterCallback: library.func(
      'void quarvel_RegisterCallback(void *thread, ThreadCallback *callback, void *callback_arg)'),
    StartThread: library.func('void quarvel_StartThread(void *thread, uint32_t delay_ms)'),
    DeleteThread: library.func('void quarvel_DeleteThread(void *thread)'),
  };
}

function milliseconds(from, to) {
  return Number(to - from) / 1e6;
}

// Resolves with the milliseconds from the start to the moment the callback
// began. koffi runs a registered callback that another thread calls on the
// main thread's event loop, while the calling thread waits for it to
// return: the callback only settles a Promise, and the work goes on in the
// loop.
async function callAfter(quarvel, delayMs) {
  let began;
  const callbackBegan = new Promise((resolve) => {
    began = resolve;
  });
  // Registered until it has run: a worker that calls an unregistered
  // callback kills the process (a V8 fatal error), or calls whatever
  // function was registered in its place.
  const callback = koffi.register(() => began(process.hrtime.bigint()),
    koffi.pointer(quarvel.ThreadCallback));
  const thread = quarvel.NewThread();
  quarvel.RegisterCallback(thread, callback, null);
  // A callback still to come does not keep the event loop alive: without
  // this timer Node would exit, with status 0, before the callback ran.
  // It also bounds the wait.
  const keepAlive = setTimeout(() => {
    console.log('the callback did not run within 30 s of its delay');
    process.exit(1);
  }, delayMs + 30000);
  const startedAt = process.hrtime.bigint();
  quarvel.StartThread(thread, delayMs);
  try {
    return milliseconds(startedAt, await callbackBegan);
  } finally {
    clearTimeout(keepAlive);
    // The callback has returned: the worker no longer reads the thread
    // object, nor calls the callback.
    quarvel.DeleteThread(thread);
    koffi.unregister(callback);
  }
}

async function main(args) {
  const quarvel = loadQuarvel(args[0] || process.env.QUARVEL_LIBRARY || 'libquarvel.so.1');
  const delayMs = args.length > 1 ? Number(args[1]) : 250;
  const waitedMs = await callAfter(quarvel, delayMs);
  const early = waitedMs < delayMs;
  console.log(`callback began ${waitedMs.toFixed(1)} ms after the start (asked for ${delayMs} ms): ` +
    (early ? 'EARLY' : 'not early'));
  // The work itself, in the event loop, after the worker has been let go.
  const squares = Array.from({ length: 1000 }, (_, i) => i * i).reduce((a, b) => a + b, 0);
  console.log(`work done in the event loop: the sum of 1000 squares is ${squares}`);
  process.exitCode = early ? 1 : 0;
}

main(process.argv.slice(2));
