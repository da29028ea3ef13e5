-- Shared by the bench's wrk scripts (bench/ranking_wrk.py): a wall clock,
-- the threads' counts gathered at the end, and one line the bench reads.
-- Each script sets the globals it counts (statuses, acknowledged, last)
-- in its threads; BENCH_THREADS_TO names the ports threads take in turn.
local ffi = require("ffi")
ffi.cdef [[
typedef struct { long sec; long nsec; } bench_clock;
int clock_gettime(int clock, bench_clock *at);
]]
local at = ffi.new("bench_clock")

function now()
  ffi.C.clock_gettime(1, at)
  return tonumber(at.sec) + tonumber(at.nsec) / 1e9
end

-- The threads, numbered in the setup phase; with BENCH_PORTS set (ports
-- apart by commas) thread N asks the server on port N modulo their count.
local threads = {}

function setup(thread)
  local ports = os.getenv("BENCH_PORTS")
  if ports then
    local list = {}
    for port in ports:gmatch("%d+") do list[#list + 1] = port end
    thread.addr = wrk.lookup("127.0.0.1", list[#threads % #list + 1])[1]
  end
  thread:set("number", #threads)
  thread:set("thread_count", tonumber(os.getenv("BENCH_THREADS") or "1"))
  threads[#threads + 1] = thread
end

-- The answers' statuses, counted by the scripts that read them.
statuses = {}
first, last = nil, nil

function count(status)
  statuses[status] = (statuses[status] or 0) + 1
  local time = now()
  first = first or time
  last = time
end

-- One line: "bench {json}", the run's figures.
function done(summary, latency, requests)
  local counted, acknowledged, exhausted = {}, 0, false
  local first_all, last_all = nil, nil
  for _, thread in ipairs(threads) do
    for status, n in pairs(thread:get("statuses") or {}) do
      counted[status] = (counted[status] or 0) + n
    end
    acknowledged = acknowledged + (thread:get("acknowledged") or 0)
    exhausted = exhausted or thread:get("exhausted") == true
    local a, b = thread:get("first"), thread:get("last")
    if a and (not first_all or a < first_all) then first_all = a end
    if b and (not last_all or b > last_all) then last_all = b end
  end
  local parts = {}
  for status, n in pairs(counted) do parts[#parts + 1] = string.format('"%d": %d', status, n) end
  local e = summary.errors
  io.write(string.format(
    'bench {"requests": %d, "duration_us": %d, "bytes": %d, "p50_us": %d, "p99_us": %d, ' ..
    '"mean_us": %.1f, "max_us": %d, "connect": %d, "read": %d, "write": %d, "status": %d, ' ..
    '"timeout": %d, "statuses": {%s}, "acknowledged": %d, "exhausted": %s, "span_s": %.6f}\n',
    summary.requests, summary.duration, summary.bytes, latency:percentile(50),
    latency:percentile(99), latency.mean, latency.max, e.connect, e.read, e.write, e.status,
    e.timeout, table.concat(parts, ", "), acknowledged, tostring(exhausted),
    (first_all and last_all) and (last_all - first_all) or 0))
end
