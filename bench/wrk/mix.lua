-- The load mix of bench/ranking_load.py: one request in BENCH_EVERY an entry
-- of a distinct game (bodies as entries.lua takes them), the rest reads in
-- turn: the board's first page and a page after the cursor of an entry this
-- thread has seen entered, in HTML and in JSON, an entry's game page and a
-- search by its name. Entries stop BENCH_QUIET seconds before the run's
-- BENCH_SECONDS end, so that none is in flight when wrk stops and every
-- entry stored was acknowledged.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "common.lua")

local bodies, next_body = {}, 1
local every = tonumber(os.getenv("BENCH_EVERY") or "11")
local root = os.getenv("BENCH_ROOT")
local kinds = {"page", "page", "page after", "page after", "json", "json", "json after",
               "json after", "game", "search"}
local known = {}  -- {score, id, name} of each entry this thread saw acknowledged
local turn = 0
local entries_until = nil
acknowledged = 0
exhausted = false

function init(args)
  local line_number = 0
  for body in io.lines(os.getenv("BENCH_BODIES")) do
    if line_number % thread_count == number then bodies[#bodies + 1] = body end
    line_number = line_number + 1
  end
end

local function read(kind)
  local entry = known[math.random(#known)]
  if not entry then
    return root .. (kind:sub(1, 4) == "json" and "entries.json" or "index.htm")
  end
  if kind == "page after" then return root .. "index.htm?after=" .. entry[1] .. "-" .. entry[2] end
  if kind == "json after" then return root .. "entries.json?after=" .. entry[1] .. "-" .. entry[2] end
  if kind == "game" then return root .. "games/" .. entry[2] end
  if kind == "search" then return root .. "search?name=" .. entry[3] end
  return root .. (kind == "json" and "entries.json" or "index.htm")
end

function request()
  turn = turn + 1
  entries_until = entries_until or
    now() + tonumber(os.getenv("BENCH_SECONDS")) - tonumber(os.getenv("BENCH_QUIET"))
  if turn % every == 0 and now() < entries_until then
    if next_body <= #bodies then
      next_body = next_body + 1
      return wrk.format("POST", root .. "entries", {["Content-Type"] = "application/json"},
                        bodies[next_body - 1])
    end
    exhausted = true
  end
  return wrk.format("GET", read(kinds[turn % #kinds + 1]))
end

function response(status, headers, body)
  count(status)
  if status == 201 then
    acknowledged = acknowledged + 1
    local id = body:match('"id":%s*(%d+)')
    local score = body:match('"score":%s*(%d+)')
    local name = body:match('"name":%s*"([%w_]+)"')
    if id and score and name then known[#known + 1] = {score, id, name} end
  end
end
