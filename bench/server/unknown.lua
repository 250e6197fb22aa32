-- wrk script: every request posts a target id nobody registered, each one different (thread
-- number and a counter), as a client making up ids would. Prints one RESULT line at the end.
local threads = {}
function setup(thread)
  thread:set("index", #threads)
  table.insert(threads, thread)
end
local n = 0
function request()
  n = n + 1
  return wrk.format("POST", "/target/submit", { ["Content-Type"] = "application/x-www-form-urlencoded" },
    string.format("id=made-up-%d-%d-%d&name=x", wrk.thread_seed or 0, index, n))
end
function init(args)
  wrk.thread_seed = math.random(1, 1000000000)
end
function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("RESULT requests=%d seconds=%.3f p99us=%d errors=%d status=%d\n",
    summary.requests, summary.duration / 1e6, latency:percentile(99),
    e.connect + e.read + e.write + e.timeout, e.status))
end
