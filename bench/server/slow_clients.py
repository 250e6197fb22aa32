#!/usr/bin/env python3
"""Holds hostile connections open against 127.0.0.1:PORT while the benchmark's normal clients run:
IDLE connections that send nothing and SLOW ones that send a request head one line every 2 s
(slowloris). A connection the server closes is opened again at once, so the counts stay up for
the whole run, as an attacker would keep them.

usage: slow_clients.py PORT IDLE SLOW SECONDS READY_FILE
Writes READY_FILE once all connections are open; prints one RESULT line at the end."""
import asyncio
import sys
import time

PORT, IDLE, SLOW, SECONDS, READY = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
stats = {"idle": 0, "slow": 0, "opened": 0, "closed_by_server": 0, "failed": 0}
samples = []


async def hold(kind, stop):
    line = 0
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", PORT)
        except OSError:
            stats["failed"] += 1
            await asyncio.sleep(0.2)
            continue
        stats["opened"] += 1
        stats[kind] += 1
        try:
            if kind == "slow":
                writer.write(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            while not stop.is_set():
                try:
                    data = await asyncio.wait_for(reader.read(4096), 2.0)
                    if not data:
                        stats["closed_by_server"] += 1
                        break
                except asyncio.TimeoutError:
                    if kind == "slow":
                        line += 1
                        writer.write(b"X-Line-%d: keep waiting\r\n" % line)
                        await writer.drain()
        except OSError:
            stats["closed_by_server"] += 1
        finally:
            stats[kind] -= 1
            writer.close()


async def main():
    stop = asyncio.Event()
    tasks = []
    for i in range(IDLE + SLOW):
        tasks.append(asyncio.create_task(hold("idle" if i < IDLE else "slow", stop)))
        if i % 500 == 499:
            await asyncio.sleep(0.05)  # a burst the listen queue can take
    for _ in range(200):
        if stats["idle"] + stats["slow"] >= (IDLE + SLOW) * 0.99:
            break
        await asyncio.sleep(0.05)
    open(READY, "w").write("ready\n")
    start = time.time()
    while time.time() - start < SECONDS:
        samples.append((stats["idle"], stats["slow"]))
        await asyncio.sleep(0.25)
    stop.set()
    await asyncio.wait(tasks, timeout=3)
    n = max(1, len(samples))
    print("RESULT idle_avg=%d slow_avg=%d idle_min=%d slow_min=%d opened=%d closed_by_server=%d failed=%d" % (
        sum(s[0] for s in samples) / n, sum(s[1] for s in samples) / n,
        min((s[0] for s in samples), default=0), min((s[1] for s in samples), default=0),
        stats["opened"], stats["closed_by_server"], stats["failed"]), flush=True)


asyncio.run(main())
