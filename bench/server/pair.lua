-- wrk script: each connection is one client doing the exchange pair over and over:
-- POST /target/submit (id, name), then GET /record, keeping the session cookie it was given.
-- Run with as many threads as connections, so the per-thread state below is per connection.
-- Arguments: TARGETS_FILE [keep|fresh]
--   keep:  one client per connection, cookie kept, keep-alive (the exchange benchmark)
--   fresh: every pair is a new client: no cookie, new connection (the memory benchmark)
-- TARGETS_FILE lines: "<unique id> <name> <TargetId>"; every record is checked for its TargetId.
local threads = {}

function setup(thread)
  thread:set("index", #threads)
  table.insert(threads, thread)
end

local targets = {}
local cookie = nil
local step = 0
local pick = 1
local fresh = false
mismatches = 0
pairs_done = 0

function init(args)
  for line in io.lines(args[1]) do
    local id, name, tid = line:match("^(%S+)%s+(%S+)%s+(%d+)%s*$")
    if id then targets[#targets + 1] = { id = id, name = name, tid = tid } end
  end
  assert(#targets > 0, "no targets in " .. args[1])
  fresh = args[2] == "fresh"
  pick = (index % #targets) + 1
end

function request()
  local t = targets[pick]
  local h = {}
  if cookie then h["Cookie"] = cookie end
  if step == 0 then
    h["Content-Type"] = "application/x-www-form-urlencoded"
    return wrk.format("POST", "/target/submit", h, "id=" .. t.id .. "&name=" .. t.name)
  end
  if fresh then h["Connection"] = "close" end
  return wrk.format("GET", "/record", h)
end

function response(status, headers, body)
  local c = headers["Set-Cookie"] or headers["set-cookie"]
  if c then cookie = c:match("^([^;]+)") end
  if step == 0 then
    if status >= 400 then mismatches = mismatches + 1 end
    step = 1
    return
  end
  step = 0
  local got = body:match('"TargetId"%s*:%s*(%d+)')
  if status ~= 200 or got ~= targets[pick].tid then mismatches = mismatches + 1 end
  pairs_done = pairs_done + 1
  pick = pick % #targets + 1
  if fresh then cookie = nil end
end

function done(summary, latency, requests)
  local m, p = 0, 0
  for _, t in ipairs(threads) do
    m = m + t:get("mismatches")
    p = p + t:get("pairs_done")
  end
  local e = summary.errors
  io.write(string.format("RESULT pairs=%d mismatches=%d requests=%d seconds=%.3f p50us=%d p99us=%d errors=%d\n",
    p, m, summary.requests, summary.duration / 1e6, latency:percentile(50), latency:percentile(99),
    e.connect + e.read + e.write + e.status + e.timeout))
end
