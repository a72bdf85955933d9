-- SPDX-License-Identifier: MIT
-- SPDX-FileCopyrightText: the quarvel developers

-- A LuaJIT host woken from threads of quarvel's own, with no C compiler:
-- LuaJIT cannot run Lua code on a thread it did not make, so the callback
-- is libc's sem_post, with a sem_t in memory of the host's as its
-- argument, and the host's own thread waits with sem_timedwait and does
-- the work.
--
--   luajit sem_post_wakeup.lua [LIBRARY] [DELAY_MS...]
--
-- LIBRARY is the path of libquarvel.so; without it the path in the
-- environment variable QUARVEL_LIBRARY, and without that the installed
-- library, libquarvel.so.1, as the dynamic loader finds it. The delays
-- default to 0, 50 and 200, one thread object each.

local ffi = require("ffi")

ffi.cdef [[
typedef struct ThreadObject ThreadObject;
typedef void (*ThreadCallback)(void *callback_arg);
ThreadObject *quarvel_NewThread(void);
void quarvel_RegisterCallback(ThreadObject *thread, ThreadCallback callback, void *callback_arg);
void quarvel_StartThread(ThreadObject *thread, uint32_t delay_ms);
void quarvel_DeleteThread(ThreadObject *thread);

/* Linux: 32 bytes on 64-bit, 16 on 32-bit, aligned as a long. */
typedef union { char size[sizeof(long) == 8 ? 32 : 16]; long align; } sem_t;
struct timespec { long tv_sec; long tv_nsec; };
int sem_init(sem_t *sem, int pshared, unsigned int value);
int sem_post(sem_t *sem);
int sem_timedwait(sem_t *sem, const struct timespec *abs_timeout);
int clock_gettime(int clock, struct timespec *now);
]]

local CLOCK_REALTIME, CLOCK_MONOTONIC = 0, 1
local EINTR = 4

-- sem_post takes one pointer and returns an int, which the worker ignores:
-- called as a void (*)(void *), it is a callback in the C convention.
local sem_post_as_callback = ffi.cast("ThreadCallback", ffi.C.sem_post)

local function now_ns(clock)
  local t = ffi.new("struct timespec")
  ffi.C.clock_gettime(clock, t)
  return tonumber(t.tv_sec) * 1e9 + tonumber(t.tv_nsec)
end

-- Waits until the worker has posted, or the timeout has passed: true when
-- it has posted.
local function wait_posted(sem, timeout_s)
  local deadline = ffi.new("struct timespec")
  ffi.C.clock_gettime(CLOCK_REALTIME, deadline)
  deadline.tv_sec = deadline.tv_sec + timeout_s
  while ffi.C.sem_timedwait(sem, deadline) ~= 0 do
    if ffi.errno() ~= EINTR then
      return false
    end
  end
  return true
end

local function library_path(args)
  if args[1] then
    return args[1]
  end
  local from_environment = os.getenv("QUARVEL_LIBRARY")
  if from_environment and from_environment ~= "" then
    return from_environment
  end
  return "libquarvel.so.1"
end

local function main(args)
  local quarvel = ffi.load(library_path(args))
  local delays = {}
  for i = 2, #args do
    delays[#delays + 1] = tonumber(args[i])
  end
  if #delays == 0 then
    delays = { 0, 50, 200 }
  end

  -- Each call's sem_t: ffi.new's memory lives as long as the table holds
  -- it, here the whole run, so the worker's sem_post never writes to
  -- memory that LuaJIT has collected.
  local calls = {}
  for i, delay_ms in ipairs(delays) do
    local call = { delay_ms = delay_ms, sem = ffi.new("sem_t") }
    assert(ffi.C.sem_init(call.sem, 0, 0) == 0, "sem_init")
    call.thread = quarvel.quarvel_NewThread()
    assert(call.thread ~= nil, "quarvel_NewThread")
    quarvel.quarvel_RegisterCallback(call.thread, sem_post_as_callback, call.sem)
    calls[i] = call
  end
  for _, call in ipairs(calls) do
    call.started_ns = now_ns(CLOCK_MONOTONIC)
    quarvel.quarvel_StartThread(call.thread, call.delay_ms)
  end

  local failures = 0
  for _, call in ipairs(calls) do
    if not wait_posted(call.sem, math.floor(call.delay_ms / 1000) + 30) then
      -- Not deleted: its worker may still read it.
      print(string.format("the %d ms callback did not run within 30 s of its delay", call.delay_ms))
      failures = failures + 1
    else
      -- Woken no earlier than the callback began: after it, the worker
      -- no longer reads the thread object.
      local woken_ms = (now_ns(CLOCK_MONOTONIC) - call.started_ns) / 1e6
      quarvel.quarvel_DeleteThread(call.thread)
      local early = woken_ms < call.delay_ms
      print(string.format("host woken %.1f ms after the start (asked for %d ms): %s",
        woken_ms, call.delay_ms, early and "EARLY" or "not early"))
      -- The work, in Lua, on the host's own thread.
      local squares = 0
      for k = 0, 999 do
        squares = squares + k * k
      end
      print(string.format("work done on the host's thread: the sum of 1000 squares is %d", squares))
      if early then
        failures = failures + 1
      end
    end
  end
  return failures == 0 and 0 or 1
end

os.exit(main(arg))
