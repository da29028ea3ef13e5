-- Entries of distinct games, one body a request: BENCH_BODIES names a file
-- of request bodies, one a line; thread N of BENCH_THREADS posts lines N,
-- N + BENCH_THREADS, ... and stops when its lines run out, so that no body
-- is sent twice. BENCH_DELAY_MS paces each connection's requests.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "common.lua")

local requests, next_request = {}, 1
local pause = tonumber(os.getenv("BENCH_DELAY_MS") or "0")
local health = wrk.format("GET", "/healthz")
acknowledged = 0
exhausted = false

function init(args)
  local line_number = 0
  for body in io.lines(os.getenv("BENCH_BODIES")) do
    if line_number % thread_count == number then
      requests[#requests + 1] = wrk.format("POST", os.getenv("BENCH_ENTER"),
        {["Content-Type"] = "application/json"}, body)
    end
    line_number = line_number + 1
  end
end

function request()
  if next_request > #requests then
    exhausted = true
    wrk.thread:stop()
    return health
  end
  next_request = next_request + 1
  return requests[next_request - 1]
end

if pause > 0 then
  function delay() return pause end
end

function response(status, headers, body)
  count(status)
  if status == 201 then acknowledged = acknowledged + 1 end
end
