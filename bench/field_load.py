#!/usr/bin/env python3
"""The load client of bench/field_bench.sh: keep-alive HTTP/1.1 over loopback, standard library only.

  field_load.py reads  --port P --path PATH [--token T] --clients 20 --requests 10000 [--procs 4]
  field_load.py writes --port P --project ID --leaks 1,2,... --token T --csrf C --clients 20 --writes 500
  field_load.py idle   --port P --path PATH --token T --connections 500 --pid PID [--timeout 60]
  field_load.py body   --port P --path PATH --token T --csrf C --bytes N --pid PID [--chunked]

Each prints one JSON object. Latencies are per request, from the first byte written to the last
byte of the answer read, over the whole run (no sampling); the clients are split over `--procs`
processes so that the client's own interpreter is not what is measured.
"""

import argparse
import asyncio
import json
import multiprocessing
import os
import socket
import sys
import time
import uuid


class Answer:
    __slots__ = ("status", "headers", "body")

    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body


async def read_answer(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split(" ", 2)[1])
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            headers[name.strip().lower()] = value.strip()
    if "content-length" in headers:
        body = await reader.readexactly(int(headers["content-length"]))
    elif headers.get("transfer-encoding", "").lower() == "chunked":
        parts = []
        while True:
            size = int((await reader.readuntil(b"\r\n")).split(b";")[0], 16)
            parts.append(await reader.readexactly(size + 2))
            if size == 0:
                break
        body = b"".join(p[:-2] for p in parts)
    elif status in (204, 304):
        body = b""
    else:
        body = await reader.read()
    return Answer(status, headers, body)


class Connection:
    """One keep-alive connection; opened again when the server closes it."""

    def __init__(self, port):
        self.port = port
        self.reader = None
        self.writer = None
        self.reconnects = 0

    async def request(self, data):
        for attempt in range(2):
            if self.writer is None:
                self.reader, self.writer = await asyncio.open_connection("127.0.0.1", self.port)
                self.writer.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            try:
                self.writer.write(data)
                answer = await read_answer(self.reader)
            except (asyncio.IncompleteReadError, ConnectionError):
                self.close()
                self.reconnects += 1
                if attempt:
                    raise
                continue
            if answer.headers.get("connection", "").lower() == "close":
                self.close()
            return answer
        raise ConnectionError("no answer")

    def close(self):
        if self.writer is not None:
            self.writer.close()
        self.reader = self.writer = None


def request_bytes(method, path, port, token=None, csrf=None, body=None, content_type="application/json"):
    lines = [f"{method} {path} HTTP/1.1", f"Host: 127.0.0.1:{port}"]
    if token:
        lines.append(f"Authorization: Bearer {token}")
    if csrf:
        lines.append(f"X-Quor-Csrf: {csrf}")
    if body is not None:
        lines.append(f"Content-Type: {content_type}")
        lines.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + (body or b"")


def percentile(sorted_values, p):
    if not sorted_values:
        return None
    index = max(0, min(len(sorted_values) - 1, int(round(p / 100.0 * len(sorted_values) + 0.5)) - 1))
    return sorted_values[index]


def summary(latencies_ns, elapsed_s, statuses, extra=None):
    latencies = sorted(latencies_ns)
    result = {
        "requests": len(latencies),
        "seconds": round(elapsed_s, 3),
        "per_second": round(len(latencies) / elapsed_s, 1) if elapsed_s else None,
        "p50_ms": round(percentile(latencies, 50) / 1e6, 3) if latencies else None,
        "p99_ms": round(percentile(latencies, 99) / 1e6, 3) if latencies else None,
        "max_ms": round(latencies[-1] / 1e6, 3) if latencies else None,
        "statuses": {str(k): v for k, v in sorted(statuses.items())},
    }
    result.update(extra or {})
    return result


# ---- reads ----


async def read_clients(args, clients, requests, start_at):
    data = request_bytes("GET", args.path, args.port, args.token)
    latencies, statuses, sizes = [], {}, set()
    remaining = [requests]

    async def client():
        connection = Connection(args.port)
        await connection.request(data)  # opened and warmed before the clock starts
        while time.time() < start_at:
            await asyncio.sleep(0.001)
        while remaining[0] > 0:
            remaining[0] -= 1
            began = time.perf_counter_ns()
            answer = await connection.request(data)
            latencies.append(time.perf_counter_ns() - began)
            statuses[answer.status] = statuses.get(answer.status, 0) + 1
            sizes.add(len(answer.body))
        connection.close()
        return connection.reconnects

    reconnects = await asyncio.gather(*(client() for _ in range(clients)))
    return latencies, statuses, sorted(sizes), sum(reconnects)


def read_worker(args, clients, requests, start_at, queue):
    began = time.time()
    latencies, statuses, sizes, reconnects = asyncio.run(read_clients(args, clients, requests, start_at))
    queue.put((latencies, statuses, sizes, reconnects, time.time() - max(began, start_at)))


def guarded(worker, args, queue):
    # A failed client still reports, so that the parent is not left waiting.
    try:
        worker(*args)
    except Exception as e:  # noqa: BLE001
        queue.put(f"{type(e).__name__}: {e}")


def run_split(args, worker, clients, total, *extra):
    procs = max(1, min(args.procs, clients))
    start_at = time.time() + 0.5 + 0.05 * procs
    queue = multiprocessing.Queue()
    workers = []
    for i in range(procs):
        share_clients = clients // procs + (1 if i < clients % procs else 0)
        share = total // procs + (1 if i < total % procs else 0)
        first = sum(clients // procs + (1 if j < clients % procs else 0) for j in range(i))
        p = multiprocessing.Process(
            target=guarded, args=(worker, (args, first, share_clients, share, start_at, queue) + extra, queue)
        )
        p.start()
        workers.append(p)
    results = [queue.get() for _ in workers]
    for p in workers:
        p.join()
    for r in results:
        if isinstance(r, str):
            sys.exit("field_load.py: a client failed: " + r)
    return results, time.time(), start_at


def reads(args):
    def worker(args, first, clients, share, start_at, queue):
        read_worker(args, clients, share, start_at, queue)

    results, ended, start_at = run_split(args, worker, args.clients, args.requests)
    latencies, statuses = [], {}
    sizes, reconnects = set(), 0
    for lat, st, sz, rc, _ in results:
        latencies += lat
        for k, v in st.items():
            statuses[k] = statuses.get(k, 0) + v
        sizes.update(sz)
        reconnects += rc
    elapsed = max(r[4] for r in results)
    return summary(latencies, elapsed, statuses, {"body_bytes": sorted(sizes), "reconnects": reconnects})


# ---- writes ----

STATUSES = ["assigned", "repaired", "deferred", "open"]


async def write_clients(args, first, clients, writes, start_at):
    leaks = args.leaks.split(",")
    per_client = len(leaks) // args.clients
    latencies, statuses, sent = [], {}, []
    remaining = [writes]

    async def client(index):
        own = leaks[index * per_client : (index + 1) * per_client]
        connection = Connection(args.port)
        state = {}
        for leak in own:
            answer = await connection.request(
                request_bytes("GET", f"/api/projects/{args.project}/leaks/{leak}", args.port, args.token)
            )
            state[leak] = json.loads(answer.body)["state"]
        while time.time() < start_at:
            await asyncio.sleep(0.001)
        n = 0
        while remaining[0] > 0:
            remaining[0] -= 1
            leak = own[n % len(own)]
            client_id = str(uuid.uuid4())
            body = json.dumps(
                {
                    "status": STATUSES[(n // len(own)) % len(STATUSES)],
                    "note": f"bench {client_id}",
                    "repairCost": f"{n % 90 + 10}.50",
                    "state": state[leak],
                    "clientId": client_id,
                }
            ).encode()
            data = request_bytes(
                "POST", f"/api/projects/{args.project}/leaks/{leak}/repair", args.port, args.token, args.csrf, body
            )
            began = time.perf_counter_ns()
            answer = await connection.request(data)
            latencies.append(time.perf_counter_ns() - began)
            statuses[answer.status] = statuses.get(answer.status, 0) + 1
            reply = json.loads(answer.body) if answer.body else {}
            if answer.status == 200:
                state[leak] = reply["state"]
                sent.append(client_id)
            elif answer.status == 409 and "leak" in reply:
                state[leak] = reply["leak"]["state"]
            n += 1
        connection.close()

    await asyncio.gather(*(client(first + i) for i in range(clients)))
    return latencies, statuses, sent


def writes(args):
    def worker(args, first, clients, share, start_at, queue):
        began = time.time()
        latencies, statuses, sent = asyncio.run(write_clients(args, first, clients, share, start_at))
        queue.put((latencies, statuses, sent, time.time() - max(began, start_at)))

    results, _, _ = run_split(args, worker, args.clients, args.writes)
    latencies, statuses, sent = [], {}, []
    for lat, st, ids, _ in results:
        latencies += lat
        sent += ids
        for k, v in st.items():
            statuses[k] = statuses.get(k, 0) + v
    elapsed = max(r[3] for r in results)
    return summary(latencies, elapsed, statuses, {"applied": len(sent), "conflicts": statuses.get(409, 0)})


# ---- flatness ----


def rss_kb(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return None


async def idle(args):
    before = rss_kb(args.pid)
    opened = []

    async def open_one():
        try:
            reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", args.port), 10)
            opened.append((reader, writer))
        except (OSError, asyncio.TimeoutError):
            pass

    await asyncio.gather(*(open_one() for _ in range(args.connections)))
    await asyncio.sleep(1.0)
    during = rss_kb(args.pid)
    # A normal request beside them, on a connection of its own.
    began = time.perf_counter()
    status = None
    try:
        connection = Connection(args.port)
        answer = await asyncio.wait_for(
            connection.request(request_bytes("GET", args.path, args.port, args.token)), args.timeout
        )
        status = answer.status
        connection.close()
    except (asyncio.TimeoutError, OSError, asyncio.IncompleteReadError) as e:
        status = type(e).__name__
    waited = time.perf_counter() - began
    still_open = 0
    for reader, writer in opened:
        if not reader.at_eof() and not writer.is_closing():
            still_open += 1
    peak_during = rss_kb(args.pid)
    for _, writer in opened:
        writer.close()
    await asyncio.sleep(1.0)
    return {
        "connections": args.connections,
        "opened": len(opened),
        "rss_before_kb": before,
        "rss_idle_kb": during,
        "rss_after_request_kb": peak_during,
        "rss_after_close_kb": rss_kb(args.pid),
        "request_status": status,
        "request_seconds": round(waited, 3),
    }


async def body(args):
    before = rss_kb(args.pid)
    reader, writer = await asyncio.open_connection("127.0.0.1", args.port)
    head = [
        f"POST {args.path} HTTP/1.1",
        f"Host: 127.0.0.1:{args.port}",
        f"Authorization: Bearer {args.token}",
        f"X-Quor-Csrf: {args.csrf}",
        "Content-Type: image/jpeg",
        "Transfer-Encoding: chunked" if args.chunked else f"Content-Length: {args.bytes}",
    ]
    writer.write(("\r\n".join(head) + "\r\n\r\n").encode())
    answer_task = asyncio.ensure_future(read_answer(reader))
    chunk = b"\0" * (1 << 20)
    framed = (b"%x\r\n" % len(chunk)) + chunk + b"\r\n" if args.chunked else chunk
    sent, peak, stopped = 0, before, "sent all"
    began = time.perf_counter()
    try:
        while sent < args.bytes:
            if answer_task.done():
                stopped = "answered"
                break
            writer.write(framed)
            await asyncio.wait_for(writer.drain(), 10)
            sent += len(chunk)
            if sent % (64 << 20) == 0:
                peak = max(peak, rss_kb(args.pid))
        if args.chunked and sent >= args.bytes:
            writer.write(b"0\r\n\r\n")
    except (ConnectionError, asyncio.TimeoutError) as e:
        stopped = type(e).__name__
    peak = max(peak, rss_kb(args.pid))
    status = None
    try:
        answer = await asyncio.wait_for(answer_task, 5)
        status = answer.status
    except (asyncio.TimeoutError, asyncio.IncompleteReadError, ConnectionError) as e:
        status = type(e).__name__
    seconds = time.perf_counter() - began
    writer.close()
    await asyncio.sleep(0.5)
    return {
        "declared_bytes": None if args.chunked else args.bytes,
        "chunked": bool(args.chunked),
        "sent_bytes": sent,
        "stopped": stopped,
        "status": status,
        "seconds": round(seconds, 3),
        "rss_before_kb": before,
        "rss_peak_during_kb": peak,
        "rss_after_kb": rss_kb(args.pid),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["reads", "writes", "idle", "body"])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--path", default="/")
    parser.add_argument("--token")
    parser.add_argument("--csrf")
    parser.add_argument("--clients", type=int, default=20)
    parser.add_argument("--requests", type=int, default=10000)
    parser.add_argument("--writes", type=int, default=500)
    parser.add_argument("--project")
    parser.add_argument("--leaks", default="")
    parser.add_argument("--procs", type=int, default=4)
    parser.add_argument("--connections", type=int, default=500)
    parser.add_argument("--pid", type=int)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--bytes", type=int, default=2 << 30)
    parser.add_argument("--chunked", action="store_true")
    args = parser.parse_args()
    if args.mode == "reads":
        result = reads(args)
    elif args.mode == "writes":
        result = writes(args)
    elif args.mode == "idle":
        result = asyncio.run(idle(args))
    else:
        result = asyncio.run(body(args))
    json.dump(result, sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
