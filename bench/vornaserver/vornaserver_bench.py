#!/usr/bin/python3
"""vornaserver's benchmark: a query's round trip through the server from a
PyVISA client ('@py' backend) beside the same query made directly through
the library (direct_queries.exe), on the same simulated card, and 8 clients
on 8 cards at once beside 8 direct callers. Direct and server runs take
turns, ROUNDS times, so both see the same load. A raw-socket client is
measured too, to tell the server's share from PyVISA's, and a bare Winsock
echo under wine, the floor of any server here.

Usage (after ./scripts/build.sh):  bench/vornaserver/vornaserver_bench.py [--rounds N]
Goals: the server adds at most 0.5 ms to the median round trip; 8 clients
through the server reach at least 70 % of the direct aggregate rate.
Then the wineserver's processor time per query for each way (the single
server process every wine program's waits and socket calls go through).
Prints a table; exits 3 when a goal is not met. Not part of the test suite."""
import argparse
import json
import multiprocessing
import os
import socket
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "vornaserver"))
import server_harness  # noqa: E402
from server_harness import BUILD_DIR, WINE_RUN, Server  # noqa: E402

DIRECT = os.path.join(BUILD_DIR, "bin", "vornaserver_direct_queries.exe")
CARDS = list(range(420, 428))  # card numbers no test uses (named objects are per prefix)
QUERY = "?echo bench"
ANSWER = "@@@@ bench"


def direct(cards, queries, env):
    out = subprocess.run([WINE_RUN, DIRECT, ",".join(map(str, cards)), str(queries)], env=env,
                         capture_output=True, timeout=300)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.decode())
    return json.loads(out.stdout.decode().strip().splitlines()[-1])


def visa_client(port, queries, start_at, result):
    import pyvisa
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % port, read_termination="\n",
                            write_termination="\n", timeout=5000)
    for _ in range(50):
        inst.query(QUERY)
    while time.time() < start_at:
        time.sleep(0.001)
    samples = []
    t_start = time.perf_counter()
    for _ in range(queries):
        t0 = time.perf_counter()
        if inst.query(QUERY) != ANSWER:
            raise RuntimeError("unexpected answer")
        samples.append(time.perf_counter() - t0)
    t_end = time.perf_counter()
    inst.close()
    result.put((time.time() - (t_end - t_start), time.time(), samples))


def line_round_trips(port, line, reply, queries):
    """Round trips (s) of a raw socket client that sends `line` and reads
    `reply`, after 50 not counted."""
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    f = s.makefile("rb")
    line, reply = (line + "\n").encode(), (reply + "\n").encode()
    samples = []
    for i in range(50 + queries):
        t0 = time.perf_counter()
        s.sendall(line)
        if f.readline() != reply:
            raise RuntimeError("unexpected reply")
        if i >= 50:
            samples.append(time.perf_counter() - t0)
    f.close()
    s.close()
    return samples


def raw_client(port, queries):
    return line_round_trips(port, QUERY, ANSWER, queries)


def socket_floor(queries, env, select=False):
    """Median (µs) of a line's round trip through a bare Winsock echo under
    wine: what any server here costs before it does anything (select: the
    echo waits the way the server does)."""
    port = server_harness.free_port()
    echo = subprocess.Popen([WINE_RUN, DIRECT, "--echo", str(port)] + (["--select"] if select else []), env=env,
                            stdout=subprocess.PIPE)
    try:
        if echo.stdout.readline().strip() != b"echo listening":
            raise RuntimeError("the echo did not start")
        samples = line_round_trips(port, ANSWER, ANSWER, queries)
        echo.wait(30)
        return statistics.median(samples) * 1e6
    finally:
        if echo.poll() is None:
            echo.kill()
        echo.stdout.close()


def through_server(cards, queries, with_raw):
    """Median and p99 (µs) and aggregate rate of PyVISA clients, one a card,
    in processes of their own; the raw client's median when asked."""
    with Server("vornaserver_bench", cards, present=CARDS) as server:
        raw = None
        if with_raw:
            raw = statistics.median(raw_client(server.ports[cards[0]], queries)) * 1e6
            time.sleep(0.6)  # the card settles after that client left
        result = multiprocessing.Queue()
        start_at = time.time() + 1.5
        procs = [multiprocessing.Process(target=visa_client, args=(server.ports[c], queries, start_at, result))
                 for c in cards]
        for p in procs:
            p.start()
        runs = [result.get(timeout=300) for _ in procs]
        for p in procs:
            p.join(30)
    samples = sorted(s for r in runs for s in r[2])
    elapsed = max(r[1] for r in runs) - min(r[0] for r in runs)
    return {"median_us": samples[len(samples) // 2] * 1e6, "p99_us": samples[int(len(samples) * 0.99)] * 1e6,
            "rate": len(samples) / elapsed, "raw_median_us": raw}


def wineserver_cpu():
    """A function giving the processor seconds used so far by the prefix's
    wineserver (which every wait, event and socket call of a wine program
    goes through, one request at a time), or None when it is not found."""
    prefix = os.environ.get("WINEPREFIX", os.path.join(BUILD_DIR, "wineprefix"))
    st = os.stat(prefix)
    tag = "server-%x-%x" % (st.st_dev, st.st_ino)
    for pid in os.listdir("/proc"):
        try:
            if pid.isdigit() and os.readlink("/proc/%s/cwd" % pid).endswith(tag):
                def cpu(pid=pid):
                    fields = open("/proc/%s/stat" % pid).read().rsplit(")", 1)[1].split()
                    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
                return cpu
        except OSError:
            pass
    return None


def wineserver_cost(env):
    """The wineserver's processor time per query (µs) for each way, as the
    difference between a run of 5000 and one of 1000 queries (start-up
    cancels out)."""
    cpu = wineserver_cpu()
    if cpu is None:
        return None
    ways = [("direct", lambda n: direct(CARDS[:1], n, env)),
            ("server", lambda n: through_server(CARDS[:1], n, False)),
            ("bare echo, blocking", lambda n: socket_floor(n, env)),
            ("bare echo, event-select", lambda n: socket_floor(n, env, True))]
    costs = {}
    for name, run in ways:
        spent = []
        for n in (1000, 5000):
            before = cpu()
            run(n)
            spent.append(cpu() - before)
        costs[name] = (spent[1] - spent[0]) / 4000 * 1e6
    return costs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--queries", type=int, default=2000)
    args = parser.parse_args()
    env = server_harness.card_env(CARDS, "vornaserver_bench")
    one, eight = [], []
    for _ in range(args.rounds):
        d1 = direct(CARDS[:1], args.queries, env)
        d1["floor_us"] = socket_floor(args.queries, env)
        d1["select_floor_us"] = socket_floor(args.queries, env, True)
        s1 = through_server(CARDS[:1], args.queries, True)
        d8 = direct(CARDS, args.queries // 2, env)
        s8 = through_server(CARDS, args.queries // 2, False)
        one.append((d1, s1))
        eight.append((d8, s8))
    print("| round | direct median / p99 | PyVISA via server median / p99 | raw socket via server median | bare wine socket echo median, blocking / event-select | added (PyVISA) | 8 direct callers | 8 PyVISA clients | share |")
    print("|---|---|---|---|---|---|---|---|---|")
    met = True
    for i, ((d1, s1), (d8, s8)) in enumerate(zip(one, eight), 1):
        added = s1["median_us"] - d1["median_us"]
        share = s8["rate"] / d8["rate"]
        print("| %d | %.0f / %.0f µs | %.0f / %.0f µs | %.0f µs | %.0f / %.0f µs | %.0f µs | %.0f q/s | %.0f q/s | %.0f %% |" % (
            i, d1["median_us"], d1["p99_us"], s1["median_us"], s1["p99_us"], s1["raw_median_us"], d1["floor_us"],
            d1["select_floor_us"], added,
            d8["rate"], s8["rate"], share * 100))
        met = met and added <= 500 and share >= 0.7
    costs = wineserver_cost(env)
    if costs:
        print("\nwineserver processor time per query: " +
              ", ".join("%s %.0f µs" % (name, cost) for name, cost in costs.items()))
    added = statistics.median(s["median_us"] - d["median_us"] for d, s in one)
    share = statistics.median(s["rate"] / d["rate"] for d, s in eight)
    print("\nmedian over rounds: the server adds %.0f µs to the median round trip (goal <= 500); "
          "8 clients reach %.0f %% of the direct aggregate rate (goal >= 70 %%)" % (added, share * 100))
    return 0 if added <= 500 and share >= 0.7 else 3


if __name__ == "__main__":
    sys.exit(main())
