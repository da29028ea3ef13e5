#!/usr/bin/env python3
"""The ranking server under load, and under faults, on loopback only.

Two pakupaku-ranking servers share one PostgreSQL cluster (made for the run
by tests/postgres_cluster), then one server runs on SQLite for comparison.
Client threads replay submissions of distinct cleared games mixed with reads
of the ranking page and of the JSON listing. Afterwards the store is listed
through the JSON listing: every entry acknowledged with 201 must be there,
nothing else, and no game twice.

Faults (--fault):
  kill      SIGKILL of one PostgreSQL server half-way; clients move to the other.
  postgres  the PostgreSQL cluster stopped half-way, started again a few seconds
            later: the servers answer 503 with words meanwhile, then recover.
  full-disk SQLite on a small file system made for the run (tmpfs, as root),
            filled up: 503 with words, the file stays intact and readable.

With --proxy, the PostgreSQL run goes through nginx over HTTPS, with the
configuration the README shows (doc/nginx.conf, run by tests/nginx_proxy.py),
its rate of entries per address lifted: the whole load comes from one address.

Prints its figures; with --check, exits 1 when a count does not hold (the
test suite runs a small load this way). Every run is bounded: a request waits
at most --timeout seconds, and a refused submission is tried again for at
most --patience seconds.
"""
import argparse
import base64
import http.client
import json
import os
import queue
import random
import re
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import nginx_proxy  # noqa: E402
CLUSTER = os.path.join(ROOT, "tests", "postgres_cluster")
RECORD_HEADER = b"pakupaku record 1 redirected\n"
READS = ("/~hakoniwa/index.htm", "/~hakoniwa/entries.json")


def games(count):
    """`count` distinct games: the scripted won game with one fewer added in
    week k wherever bit k of the game's number is set (won.txt holds 18
    weeks, two lines each), each of which still clears the game with 13 and
    the password KN848880, stopped at the continue prompt. Games that differ
    only in bytes the game passes over, or in the answer that stops them, are
    one game to the ranking. A record is its header and the bytes the game
    read, which from a file are the whole file."""
    with open(os.path.join(ROOT, "tests", "games", "won.txt"), "rb") as source:
        lines = source.read().split(b"\n")[:-1]
    weeks = [(lines[at], int(lines[at + 1])) for at in range(0, len(lines), 2)]
    assert count <= 1 << len(weeks)

    def game(number):
        return b"".join(b"%s\n%d\n" % (population, amount - (number >> week & 1))
                        for week, (population, amount) in enumerate(weeks))
    return [RECORD_HEADER + game(at) + b"5\n" for at in range(count)]


class Server:
    """pakupaku-ranking on a free loopback port."""

    def __init__(self, binary, database):
        self.process = subprocess.Popen(
            [binary, "--listen", "127.0.0.1:0", "--database", database, "--per-minute",
             "1000000"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.process.stdout.readline().decode()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.process.kill()
            self.process.wait()
            raise RuntimeError("the server did not start: " + line)
        self.port = int(found.group(1))

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.kill()


class Tally:
    """What the clients saw, shared between their threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.latencies = []
        self.acknowledged = {}     # game number -> entry id of its 201
        self.confirmed = {}        # game number -> entry id of a 409 after an unanswered try
        self.refused = 0           # submissions given up after 503s
        self.unavailable = 0       # 503 answers
        self.wordless = 0          # 503 answers without words
        self.switches = 0          # requests moved to another server
        self.faults = []           # anything that must not happen
        self.words = ""            # the words of a 503 answer

    def fault(self, words):
        with self.lock:
            if len(self.faults) < 20:
                self.faults.append(words)


class Client:
    """One thread's connection, moving to the next server when its own stops
    answering; or, through a proxy, the proxy's connection."""

    def __init__(self, ports, first, timeout, proxy=None):
        self.ports = ports
        self.at = first
        self.timeout = timeout
        self.proxy = proxy
        self.connection = None

    def request(self, method, path, body=None):
        if self.connection is None and self.proxy:
            self.connection = self.proxy.connection(self.timeout)
        if self.connection is None:
            self.connection = http.client.HTTPConnection(
                "127.0.0.1", self.ports[self.at % len(self.ports)], timeout=self.timeout)
        headers = {"Content-Type": "application/json", "Accept": "application/json"} if body \
            else {}
        try:
            self.connection.request(method, path, body, headers)
            response = self.connection.getresponse()
            return response.status, response.read()
        except (OSError, http.client.HTTPException):
            self.connection.close()
            self.connection = None
            raise

    def switch(self):
        self.at += 1
        if self.connection:
            self.connection.close()
        self.connection = None


def submit(client, tally, number, body, patience, final_503):
    """Sends game `number` until it is answered 201, or 409 after a try that
    had no answer (the entry was stored then), or `patience` runs out."""
    unanswered = False
    refused = False
    reconnects = 0
    deadline = time.monotonic() + patience
    while True:
        try:
            status, answer = client.request("POST", "/~hakoniwa/entries", body)
        except (OSError, http.client.HTTPException):
            # The server closes a connection after a while; a fresh connection
            # to the same server first, then the next server.
            unanswered = True
            reconnects += 1
            if reconnects > 1:
                client.switch()
                with tally.lock:
                    tally.switches += 1
            if time.monotonic() > deadline:
                tally.fault("game %d: no server answered" % number)
                return
            time.sleep(0.05 if reconnects > 1 else 0)
            continue
        reconnects = 0
        if status == 201:
            with tally.lock:
                tally.acknowledged[number] = json.loads(answer)["id"]
            return
        if status == 409 and unanswered:
            with tally.lock:
                tally.confirmed[number] = json.loads(answer)["entry"]["id"]
            return
        if status == 409 and refused:
            # Answered 503 before, yet stored: the player was told a kept
            # entry was not kept.
            with tally.lock:
                tally.confirmed[number] = json.loads(answer)["entry"]["id"]
            tally.fault("game %d: answered 503, yet stored" % number)
            return
        if status == 503:
            refused = True
            words = json.loads(answer).get("error", "") if answer.startswith(b"{") else ""
            with tally.lock:
                tally.unavailable += 1
                tally.wordless += not words.strip()
                tally.words = tally.words or words
            if final_503 or time.monotonic() > deadline:
                with tally.lock:
                    tally.refused += 1
                return
            time.sleep(0.1)
            continue
        tally.fault("game %d answered %d: %r" % (number, status, answer[:200]))
        return


def read(client, tally, path, patience):
    deadline = time.monotonic() + patience
    reconnects = 0
    while True:
        try:
            status, answer = client.request("GET", path)
        except (OSError, http.client.HTTPException):
            reconnects += 1
            if reconnects > 1:
                client.switch()
            if time.monotonic() > deadline:
                tally.fault("%s: no server answered" % path)
                return
            continue
        if status == 200:
            return
        if status == 503:
            with tally.lock:
                tally.unavailable += 1
                tally.wordless += len(answer.strip()) == 0
            return
        tally.fault("%s answered %d" % (path, status))
        return


def load(ports, records, reads, clients, options, final_503=False, midway=None, proxy=None):
    """Runs the mixed load and returns the tally and the wall time. `midway`,
    if given, runs once half the work has been taken, while the clients wait;
    what it returns, if anything, then runs on a thread of its own beside the
    rest of the load, which ends when both have."""
    work = [("submit", at) for at in range(len(records))] + \
        [("read", READS[at % 2]) for at in range(reads)]
    random.Random(len(work)).shuffle(work)
    jobs = queue.Queue()
    for job in work:
        jobs.put(job)
    bodies = [json.dumps({"name": "L%d" % at, "record": base64.b64encode(record).decode()})
              .encode() for at, record in enumerate(records)]
    tally = Tally()
    half = len(work) // 2
    fired = threading.Event()
    gate = threading.Event()
    gate.set()
    background = []

    def run(first):
        client = Client(ports, first, options.timeout, proxy)
        while True:
            try:
                kind, what = jobs.get_nowait()
            except queue.Empty:
                return
            gate.wait()
            with tally.lock:
                trigger = midway and not fired.is_set() and jobs.qsize() <= half
                if trigger:
                    fired.set()
                    gate.clear()
            if trigger:
                after = midway()
                if after:
                    background.append(threading.Thread(target=after))
                    background[-1].start()
                gate.set()
            start = time.perf_counter()
            if kind == "submit":
                submit(client, tally, what, bodies[what], options.patience, final_503)
            else:
                read(client, tally, what, options.patience)
            took = time.perf_counter() - start
            with tally.lock:
                tally.latencies.append(took)

    threads = [threading.Thread(target=run, args=(at,)) for at in range(clients)]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for thread in background:
        thread.join()
    return tally, time.perf_counter() - start


def listed(port, timeout):
    """Every entry of the store, from its JSON listing."""
    entries = []
    after = None
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    while True:
        path = "/~hakoniwa/entries.json" + ("?after=" + after if after else "")
        for attempt in range(3):
            try:
                connection.request("GET", path)
                response = connection.getresponse()
                body = response.read()
                break
            except (OSError, http.client.HTTPException):
                connection.close()
                if attempt == 2:
                    raise
        if response.status != 200:
            raise RuntimeError("%s answered %d: %r" % (path, response.status, body[:200]))
        page = json.loads(body)
        entries += page["entries"]
        after = page["next"]
        if not after:
            return entries


def report(title, tally, wall, entries, records, checks):
    """Prints the figures and appends what does not hold to `checks`."""
    operations = len(tally.latencies)
    ordered = sorted(tally.latencies)
    p99 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))] if ordered else 0
    acknowledged = len(tally.acknowledged)
    confirmed = len(tally.confirmed)
    names = {}
    for entry in entries:
        names.setdefault(entry["name"], []).append(entry["id"])
    duplicates = sum(len(ids) - 1 for ids in names.values())
    sent = {"L%d" % at for at in range(len(records))}
    strangers = [entry for entry in entries
                 if entry["name"] not in sent or entry["score"] != 13
                 or entry["proof"] != "replayed" or entry["password"] != "KN848880"]
    print("%s: %d requests in %.1f s, %.0f a second; latency median %.1f ms, 99th "
          "percentile %.1f ms" % (title, operations, wall, operations / wall if wall else 0,
                                 statistics.median(ordered) * 1000 if ordered else 0,
                                 p99 * 1000))
    print("  entries acknowledged (201): %d; stored after an unanswered try (409 on the retry): "
          "%d; stored: %d; duplicates: %d; not as sent: %d" %
          (acknowledged, confirmed, len(entries), duplicates, len(strangers)))
    if tally.unavailable or tally.refused or tally.switches:
        print("  503 answers: %d (without words: %d); submissions given up: %d; moved to "
              "another server: %d" % (tally.unavailable, tally.wordless, tally.refused,
                                      tally.switches))
        if tally.words:
            print("  a 503's words: " + tally.words)
    stored_ids = {entry["id"] for entry in entries}
    missing = [number for number, entry in tally.acknowledged.items()
               if entry not in stored_ids]
    failed = list(tally.faults)
    if missing:
        failed.append("acknowledged entries missing: %s" % missing[:10])
    if acknowledged + confirmed != len(entries):
        failed.append("acknowledged %d (+%d on a retry) but stored %d" %
                      (acknowledged, confirmed, len(entries)))
    if duplicates:
        failed.append("%d duplicates" % duplicates)
    if strangers:
        failed.append("entries not as sent: %r" % strangers[:3])
    if tally.wordless:
        failed.append("%d answers of 503 without words" % tally.wordless)
    for words in failed:
        print("  FAULT: " + words)
    checks += ["%s: %s" % (title, words) for words in failed]
    return acknowledged


def psql(options, address, statement):
    subprocess.run([options.psql, "-q", "-X", "-v", "ON_ERROR_STOP=1", address, "-c",
                    statement], check=True, stdout=subprocess.DEVNULL)


def postgres_run(options, state, records, checks):
    """Two servers on a fresh database of the cluster whose address `state`
    holds."""
    with open(os.path.join(state, "address")) as file:
        cluster = file.read().strip()
    name = "load_%d_%d" % (os.getpid(), int(time.time() * 1000))
    psql(options, cluster, "CREATE DATABASE " + name)
    address = cluster.rsplit("/", 1)[0] + "/" + name
    servers = [Server(options.binary, address) for _ in range(2)]
    proxy = None
    try:
        midway = None
        title = "PostgreSQL, two servers"
        if options.proxy:
            title += ", through nginx"
            proxy = nginx_proxy.Proxy([server.port for server in servers],
                                      entries_per_second=1000000)
        if options.fault == "kill":
            title += ", one killed half-way"

            def midway():
                servers[0].kill()
        elif options.fault == "postgres":
            title += ", PostgreSQL stopped half-way for %g s" % options.outage

            def midway():
                subprocess.run([CLUSTER, "halt", state], check=True)

                def resume():
                    time.sleep(options.outage)
                    subprocess.run([CLUSTER, "resume", state], check=True)
                return resume
        tally, wall = load([server.port for server in servers], records, options.reads,
                           options.clients, options, midway=midway, proxy=proxy)
        survivor = servers[-1]
        entries = listed(survivor.port, options.timeout)
        report(title, tally, wall, entries, records, checks)
        if options.fault == "postgres" and not tally.unavailable:
            checks.append(title + ": no 503 was seen while PostgreSQL was down")
        for server in servers:
            if server.process.poll() is None:
                status = health(server.port, options.timeout)
                if status != 200:
                    checks.append("%s: /healthz answered %d after the run" % (title, status))
    finally:
        if proxy:
            proxy.stop()
        for server in servers:
            server.stop()
        psql(options, cluster, "DROP DATABASE " + name)


def health(port, timeout):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    connection.request("GET", "/healthz")
    response = connection.getresponse()
    response.read()
    connection.close()
    return response.status


def sqlite_run(options, records, checks):
    with tempfile.TemporaryDirectory(prefix="pakupaku-load.") as scratch:
        folder = os.path.join(scratch, "store")
        os.mkdir(folder)
        mounted = False
        if options.fault == "full-disk":
            # A file system of its own, small enough to fill.
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % options.disk_kib,
                            "pakupaku-load", folder], check=True)
            mounted = True
        try:
            path = os.path.join(folder, "ranking.db")
            server = Server(options.binary, path)
            title = "SQLite, one server"
            try:
                if mounted:
                    title += ", on a full %d KiB file system" % options.disk_kib
                    fill(folder)
                tally, wall = load([server.port], records, options.reads, options.clients,
                                   options, final_503=mounted)
                entries = listed(server.port, options.timeout)
                report(title, tally, wall, entries, records, checks)
                if mounted and not tally.refused:
                    checks.append(title + ": no submission was refused on the full disk")
            finally:
                server.stop()
            database = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
            integrity = database.execute("PRAGMA integrity_check").fetchone()[0]
            rows, games_stored = database.execute(
                "SELECT count(*), count(DISTINCT record) FROM entries").fetchone()
            database.close()
            print("  the file afterwards: integrity_check %s; %d rows, %d distinct records" %
                  (integrity, rows, games_stored))
            if integrity != "ok" or rows != games_stored or rows != len(entries):
                checks.append("%s: the file holds %d rows (%d distinct), integrity %s" %
                              (title, rows, games_stored, integrity))
        finally:
            if mounted:
                subprocess.run(["umount", folder], check=True)


def fill(folder):
    """Fills the file system of `folder` but for 256 KiB, so that
    the first few entries fit and the rest do not."""
    with open(os.path.join(folder, "filler"), "wb") as filler:
        try:
            while True:
                free = shutil.disk_usage(folder).free
                if free <= 256 * 1024:
                    break
                filler.write(b"\0" * min(64 * 1024, free - 256 * 1024))
                filler.flush()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--submissions", type=int, default=20000)
    parser.add_argument("--reads", type=int, default=20000)
    parser.add_argument("--clients", type=int, default=16)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"),
                        help="the build folder holding pakupaku-ranking (built if it is the "
                             "release build)")
    parser.add_argument("--postgres-state",
                        help="a folder where tests/postgres_cluster started a cluster; without "
                             "it a cluster is made for the run")
    parser.add_argument("--store", choices=("both", "postgres", "sqlite"), default="both")
    parser.add_argument("--fault", choices=("none", "kill", "postgres", "full-disk"),
                        default="none")
    parser.add_argument("--outage", type=float, default=3, help="seconds PostgreSQL is down")
    parser.add_argument("--disk-kib", type=int, default=1024)
    parser.add_argument("--timeout", type=float, default=30, help="seconds a request may take")
    parser.add_argument("--patience", type=float, default=60,
                        help="seconds a submission is tried again")
    parser.add_argument("--proxy", action="store_true",
                        help="send the PostgreSQL run's load through nginx with doc/nginx.conf "
                             "(tests/nginx_proxy.py), its rate of entries lifted")
    parser.add_argument("--check", action="store_true",
                        help="exit 1 when a count does not hold")
    options = parser.parse_args()
    options.binary = os.path.join(options.build, "pakupaku-ranking")
    if options.build == os.path.join(ROOT, "build", "release"):
        subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "release", "--target",
                        "pakupaku-ranking"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    if options.proxy and not nginx_proxy.installed():
        print("nginx is not installed (no %s): skipped" % nginx_proxy.NGINX)
        return nginx_proxy.SKIPPED
    records = games(options.submissions)
    checks = []
    postgres = options.store != "sqlite" and options.fault != "full-disk"
    sqlite = options.store != "postgres" and options.fault in ("none", "full-disk")
    if postgres:
        state = options.postgres_state
        made = None
        if not state:
            made = tempfile.mkdtemp(prefix="pakupaku-load-cluster.")
            state = made
            subprocess.run([CLUSTER, "start", state], check=True, stdout=subprocess.DEVNULL)
        try:
            found = sorted(d for d in os.listdir("/usr/lib/postgresql")) \
                if os.path.isdir("/usr/lib/postgresql") else []
            options.psql = shutil.which("psql") or (
                os.path.join("/usr/lib/postgresql", found[-1], "bin", "psql") if found else "")
            if not os.path.exists(os.path.join(state, "address")):
                print("PostgreSQL: no cluster (PostgreSQL is not installed); skipped")
            else:
                postgres_run(options, state, records, checks)
        finally:
            if made:
                subprocess.run([CLUSTER, "stop", made], check=True)
                shutil.rmtree(made, ignore_errors=True)
    if sqlite:
        sqlite_run(options, records, checks)
    if options.check and checks:
        print("FAILED:\n  " + "\n  ".join(checks))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
