#!/usr/bin/env python3
"""The ranking server under load, and under faults, on loopback only.

Two pakupaku-ranking servers share one PostgreSQL cluster (made for the run
by tests/postgres_cluster, syncing every commit to the disk), then one server
runs on SQLite (which syncs every commit too) for comparison. Client threads
send submissions of distinct cleared games with many different scores, mixed
with ten times as many reads by default: the ranking's first page and pages
further down by cursor, in HTML and JSON, entries' own pages and searches by
name. Afterwards the store is listed through the JSON listing: every entry
acknowledged with 201 must be there, with the score the game's rules give
it, nothing else, and no game twice.

With --before COMMIT, the server of that commit is built too, and the runs
take turns between it and this one, on one and on two servers, then on
SQLite; a table at the end sets them side by side, with the CPU seconds the
servers, PostgreSQL, the clients and the rest of the machine spent.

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
import resource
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
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The modules taken from tests/ leave no compiled copy in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests"))
import nginx_proxy  # noqa: E402
CLUSTER = os.path.join(ROOT, "tests", "postgres_cluster")
GAMES = os.path.join(ROOT, "tests", "games")
# The scripted games' own check plays them by the game's rules, with no code
# of the game: the load takes the scores it expects from there.
sys.path.insert(0, GAMES)
import recompute as rules  # noqa: E402

# What a read asks, in proportion: the ranking's first page and a page
# further down (by a cursor of an entry entered so far), in HTML and in JSON,
# an entry's own page by its number, and a search by name.
READ_KINDS = ("page", "page", "page after", "page after", "json", "json", "json after",
              "json after", "game", "search")


class Game:
    """A cleared game as the load sends it: its record, and the score and the
    password's eight significant characters the rules give it."""

    def __init__(self, record, score):
        self.record = record
        self.score = score
        self.password = rules.password(score)[:8]


def record_header(game):
    """The header the game writes before the bytes of a record: the game is
    run with `--record` on an empty input (it stops at its first read) in a
    folder of its own, and its record's first line is taken."""
    with tempfile.TemporaryDirectory(prefix="pakupaku-load-header.") as scratch:
        path = os.path.join(scratch, "header.rec")
        subprocess.run([game, "--record", path], cwd=scratch, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path, "rb") as file:
            header = file.readline()
    if not header.endswith(b"\n"):
        raise RuntimeError("%s --record wrote no header: %r" % (game, header))
    return header


def scripted_weeks(name):
    with open(os.path.join(GAMES, name)) as file:
        return list(rules.weeks(file.read()))


def answers(weeks):
    """The lines a game reads for its weeks: the choice, and the amount after
    a choice that adds."""
    return b"".join(b"%d\n%d\n" % (choice, amount) if choice else b"%d\n" % choice
                    for choice, amount in weeks)


def played(weeks):
    """Plays `weeks` by the rules. Returns the week the goal was reached at
    (counted from 1), its score, and the week and score of the ending after
    the goal when a population fell below zero later; None for a game lost
    or never cleared."""
    world = rules.World()
    cleared = None
    for week, (choice, amount) in enumerate(weeks, 1):
        world.add(choice, amount)
        world.advance()
        if world.negative():
            return (cleared[0], cleared[1], week, world.score()) if cleared else None
        if not cleared and world.pop[3] > 200:
            cleared = (week, world.score())
    return (cleared[0], cleared[1], None, None) if cleared else None


def one_score_games(count, header):
    """`count` distinct games that all score 13: the scripted won game with
    one fewer added in week k wherever bit k of the game's number is set,
    stopped at the continue prompt. Games that differ only in bytes the game
    passes over, or in the answer that stops them, are one game to the
    ranking."""
    weeks = scripted_weeks("won.txt")
    assert count <= 1 << len(weeks)
    made = []
    for number in range(count):
        game = [(choice, amount - (number >> week & 1))
                for week, (choice, amount) in enumerate(weeks)]
        outcome = played(game)
        assert outcome and outcome[0] == len(game), "game %d does not clear" % number
        made.append(Game(header + answers(game) + b"5\n", outcome[1]))
    return made


def varied_games(count, header):
    """`count` distinct games with many different scores, as players make
    them: the scripted game that clears late, with some weeks' amounts
    lowered at random, played on after the goal for a random number of weeks
    of random additions (each week's chosen so that no population falls below
    zero, when a few tries find one), until the input ends or the game does.
    A game keeps the best score it showed: the one at the goal, or a higher
    one when the game ended later. Those that do not clear are left out; each
    game's number seeds its choices."""
    base = scripted_weeks("won-later.txt")
    made = []
    seen = set()
    seed = 0
    while len(made) < count:
        rng = random.Random(seed)
        seed += 1
        game = [(choice, amount - rng.randrange(0, amount // 6 + 1))
                if choice and rng.random() < 0.5 else (choice, amount)
                for choice, amount in base]
        outcome = played(game)
        if not outcome:
            continue
        game = game[:outcome[0]]
        world = rules.World()
        for choice, amount in game:
            world.add(choice, amount)
            world.advance()
        later = []
        for _ in range(rng.randrange(0, 40)):
            for _ in range(12):
                choice = rng.choice(tuple(rules.LIMITS))
                amount = rng.randint(rules.LIMITS[choice] // 2, rules.LIMITS[choice])
                trial = rules.World()
                trial.pop, trial.turn = list(world.pop), world.turn
                trial.add(choice, amount)
                trial.advance()
                if not trial.negative():
                    break
            world = trial
            later.append((choice, amount))
            if world.negative():
                break
        key = (tuple(game), tuple(later))
        if key in seen:
            continue
        seen.add(key)
        score = outcome[1]
        if not later:
            made.append(Game(header + answers(game) + b"5\n", score))
            continue
        ending = played(game + later)
        if ending[2] is not None:
            score = max(score, ending[3])
        # Played on with 0; a game that ends after the goal waits for a key.
        made.append(Game(header + answers(game) + b"0\n" + answers(later) +
                         (b"x\n" if ending[2] is not None else b""), score))
    return made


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
        self.by_kind = {"submit": [], "read": []}
        self.acknowledged = {}     # game number -> entry id of its 201
        self.known = []            # (score, id, name) of each entry acknowledged, for reads
        self.scores = set()        # the scores the 201 answers gave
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


def submit(client, tally, number, body, game, patience, final_503):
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
            entry = json.loads(answer)
            with tally.lock:
                tally.acknowledged[number] = entry["id"]
                tally.known.append((entry["score"], entry["id"], entry["name"]))
                tally.scores.add(entry["score"])
            if entry["score"] != game.score:
                tally.fault("game %d was entered with %d, its rules give %d" %
                            (number, entry["score"], game.score))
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


def read_path(tally, kind, rng):
    """The address of a read of `kind`, about an entry acknowledged so far
    (the first page while there is none)."""
    with tally.lock:
        known = tally.known[rng.randrange(len(tally.known))] if tally.known else None
    if kind == "page after" and known:
        return "/~hakoniwa/index.htm?after=%d-%d" % (known[0], known[1])
    if kind == "json after" and known:
        return "/~hakoniwa/entries.json?after=%d-%d" % (known[0], known[1])
    if kind == "game" and known:
        return "/~hakoniwa/games/%d" % known[1]
    if kind == "search" and known:
        return "/~hakoniwa/search?name=" + urllib.parse.quote(known[2])
    return "/~hakoniwa/entries.json" if kind.startswith("json") else "/~hakoniwa/index.htm"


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


def load(ports, games, reads, clients, options, final_503=False, midway=None, proxy=None):
    """Runs the mixed load and returns the tally and the wall time. `midway`,
    if given, runs once half the work has been taken, while the clients wait;
    what it returns, if anything, then runs on a thread of its own beside the
    rest of the load, which ends when both have."""
    work = [("submit", at) for at in range(len(games))] + \
        [("read", READ_KINDS[at % len(READ_KINDS)]) for at in range(reads)]
    random.Random(len(work)).shuffle(work)
    jobs = queue.Queue()
    for job in work:
        jobs.put(job)
    bodies = [json.dumps({"name": "L%d" % at, "record": base64.b64encode(game.record).decode()})
              .encode() for at, game in enumerate(games)]
    tally = Tally()
    half = len(work) // 2
    fired = threading.Event()
    gate = threading.Event()
    gate.set()
    background = []

    def run(first):
        client = Client(ports, first, options.timeout, proxy)
        rng = random.Random(first)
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
            if kind == "read":
                what = read_path(tally, what, rng)
            start = time.perf_counter()
            if kind == "submit":
                submit(client, tally, what, bodies[what], games[what], options.patience,
                       final_503)
            else:
                read(client, tally, what, options.patience)
            took = time.perf_counter() - start
            with tally.lock:
                tally.latencies.append(took)
                tally.by_kind[kind].append(took)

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


def percentile(latencies, fraction):
    """The latency below which `fraction` of them fall, in milliseconds."""
    ordered = sorted(latencies)
    return ordered[min(len(ordered) - 1, int(len(ordered) * fraction))] * 1000 if ordered else 0


def report(title, tally, wall, entries, games, checks, cpu=None):
    """Prints the figures and appends what does not hold to `checks`.
    Returns the run's row of the table."""
    operations = len(tally.latencies)
    ordered = sorted(tally.latencies)
    p99 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))] if ordered else 0
    acknowledged = len(tally.acknowledged)
    confirmed = len(tally.confirmed)
    names = {}
    for entry in entries:
        names.setdefault(entry["name"], []).append(entry["id"])
    duplicates = sum(len(ids) - 1 for ids in names.values())
    sent = {"L%d" % at: game for at, game in enumerate(games)}
    strangers = [entry for entry in entries
                 if entry["name"] not in sent or entry["score"] != sent[entry["name"]].score
                 or entry["proof"] != "replayed"
                 or entry["password"] != sent[entry["name"]].password]
    print("%s: %d requests in %.1f s, %.0f a second; latency median %.1f ms, 99th "
          "percentile %.1f ms" % (title, operations, wall, operations / wall if wall else 0,
                                 statistics.median(ordered) * 1000 if ordered else 0,
                                 p99 * 1000))
    print("  entries acknowledged (201): %d; stored after an unanswered try (409 on the retry): "
          "%d; stored: %d; duplicates: %d; not as sent: %d" %
          (acknowledged, confirmed, len(entries), duplicates, len(strangers)))
    print("  submissions: median %.1f ms, 99th percentile %.1f ms; reads: median %.1f ms, 99th "
          "percentile %.1f ms; %d different scores entered" %
          (percentile(tally.by_kind["submit"], 0.5), percentile(tally.by_kind["submit"], 0.99),
           percentile(tally.by_kind["read"], 0.5), percentile(tally.by_kind["read"], 0.99),
           len(tally.scores)))
    if cpu:
        print("  CPU seconds: " + "; ".join("%s %.1f" % (kind, seconds)
                                            for kind, seconds in cpu.items()))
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
    return {"run": title, "per second": operations / wall if wall else 0,
            "median": statistics.median(ordered) * 1000 if ordered else 0, "p99": p99 * 1000,
            "acknowledged": acknowledged, "stored": len(entries), "cpu": cpu or {}}


def psql(options, address, statement):
    subprocess.run([options.psql, "-q", "-X", "-v", "ON_ERROR_STOP=1", address, "-c",
                    statement], check=True, stdout=subprocess.DEVNULL)


def process_seconds(pid, children=False):
    """The CPU seconds process `pid` spent, all its threads together, and
    with `children` those of its children it has waited for; None once it
    is gone. Also its parent's pid."""
    try:
        with open("/proc/%d/stat" % pid) as file:
            fields = file.read().rsplit(")", 1)[1].split()
    except OSError:
        return None, None
    ticks = sum(int(field) for field in fields[11:15 if children else 13])
    return ticks / os.sysconf("SC_CLK_TCK"), int(fields[1])


class CpuMeter:
    """The CPU seconds each kind of process spends over a run: the servers,
    PostgreSQL (its server and every backend, those that ended included),
    this program's client threads, and the machine's other work, which on a
    shared machine is what else runs beside the bench."""

    def __init__(self, servers, cluster_folder=None):
        self.servers = servers
        self.cluster_folder = cluster_folder
        self.last = {}  # a server's pid -> its seconds when last seen
        self.start = self.sample()

    def postgres(self):
        if not self.cluster_folder:
            return 0.0
        try:
            with open(os.path.join(self.cluster_folder, "cluster", "postmaster.pid")) as file:
                postmaster = int(file.readline())
        except (OSError, ValueError):
            return 0.0
        total = process_seconds(postmaster, children=True)[0] or 0.0
        for name in os.listdir("/proc"):
            if name.isdigit():
                seconds, parent = process_seconds(int(name))
                if parent == postmaster:
                    total += seconds
        return total

    def sample(self):
        for server in self.servers:
            seconds = process_seconds(server.process.pid)[0]
            if seconds is not None:
                self.last[server.process.pid] = seconds
        usage = resource.getrusage(resource.RUSAGE_SELF)
        with open("/proc/stat") as file:
            ticks = [int(field) for field in file.readline().split()[1:]]
        busy = (sum(ticks) - ticks[3] - ticks[4]) / os.sysconf("SC_CLK_TCK")
        return {"servers": sum(self.last.values()), "postgres": self.postgres(),
                "clients": usage.ru_utime + usage.ru_stime, "machine": busy}

    def spent(self):
        """The seconds each kind spent since the meter was made."""
        end = self.sample()
        spent = {kind: end[kind] - self.start[kind] for kind in end}
        machine = spent.pop("machine")
        spent["other"] = max(0.0, machine - sum(spent.values()))
        if not self.cluster_folder:
            del spent["postgres"]
        return spent


def postgres_run(options, state, games, checks, binary, count=2, title=None):
    """`count` servers on a fresh database of the cluster whose address
    `state` holds. Returns the run's row of the table."""
    with open(os.path.join(state, "address")) as file:
        cluster = file.read().strip()
    with open(os.path.join(state, "folder")) as file:
        folder = file.read().strip()
    name = "load_%d_%d" % (os.getpid(), int(time.time() * 1000))
    psql(options, cluster, "CREATE DATABASE " + name)
    address = cluster.rsplit("/", 1)[0] + "/" + name
    servers = [Server(binary, address) for _ in range(count)]
    proxy = None
    try:
        midway = None
        title = title or "PostgreSQL, %s" % ("one server" if count == 1 else "%d servers" % count)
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
        meter = CpuMeter(servers, folder)
        tally, wall = load([server.port for server in servers], games, options.reads,
                           options.clients, options, midway=midway, proxy=proxy)
        cpu = meter.spent()
        survivor = servers[-1]
        entries = listed(survivor.port, options.timeout)
        row = report(title, tally, wall, entries, games, checks, cpu)
        if options.fault == "postgres" and not tally.unavailable:
            checks.append(title + ": no 503 was seen while PostgreSQL was down")
        for server in servers:
            if server.process.poll() is None:
                status = settled_health(server.port, options.timeout)
                if status != 200:
                    checks.append("%s: /healthz answered %d after the run" % (title, status))
        return row
    finally:
        if proxy:
            proxy.stop()
        for server in servers:
            server.stop()
        psql(options, cluster, "DROP DATABASE " + name)


# /healthz answers from a probe of the store made every second, and a lost
# database is reached again at most once a second: after a fault, it says
# 200 again within a few seconds, not at once.
HEALTH_PATIENCE = 10.0


def settled_health(port, timeout):
    """/healthz's status once it says 200, or its last one when it has not
    within HEALTH_PATIENCE seconds."""
    until = time.monotonic() + HEALTH_PATIENCE
    while True:
        status = health(port, timeout)
        if status == 200 or time.monotonic() >= until:
            return status
        time.sleep(0.2)


def health(port, timeout):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    connection.request("GET", "/healthz")
    response = connection.getresponse()
    response.read()
    connection.close()
    return response.status


def sqlite_run(options, games, checks, binary, title="SQLite, one server"):
    """One server on a SQLite file in a temporary folder. Returns the run's
    row of the table."""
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
            server = Server(binary, path)
            try:
                if mounted:
                    title += ", on a full %d KiB file system" % options.disk_kib
                    fill(folder)
                meter = CpuMeter([server])
                tally, wall = load([server.port], games, options.reads, options.clients,
                                   options, final_503=mounted)
                cpu = meter.spent()
                entries = listed(server.port, options.timeout)
                row = report(title, tally, wall, entries, games, checks, cpu)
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
            return row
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


def build(source, targets):
    """Configures the release build of the checkout at `source` and builds
    only `targets`, through ccache when it is there."""
    environment = dict(os.environ)
    if shutil.which("ccache"):
        environment.setdefault("CMAKE_CXX_COMPILER_LAUNCHER", "ccache")
    subprocess.run(["cmake", "--preset", "release"], cwd=source, check=True, env=environment,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release", "--target"] + targets,
                   cwd=source, check=True, env=environment, stdout=subprocess.DEVNULL)


def build_before(commit):
    """The server of an earlier commit: its files, taken from git into
    build/before-COMMIT/src (once), built there in release."""
    source = os.path.join(ROOT, "build", "before-" + commit, "src")
    if not os.path.exists(os.path.join(source, "CMakeLists.txt")):
        os.makedirs(source, exist_ok=True)
        archive = subprocess.run(["git", "-C", ROOT, "archive", commit], check=True,
                                 stdout=subprocess.PIPE).stdout
        subprocess.run(["tar", "-x", "-C", source], input=archive, check=True)
    build(source, ["pakupaku-ranking"])
    return os.path.join(source, "build", "release", "pakupaku-ranking")


def durability(options, state):
    """What the cluster does at a commit, in its own words."""
    with open(os.path.join(state, "address")) as file:
        cluster = file.read().strip()
    settings = []
    for setting in ("fsync", "synchronous_commit", "full_page_writes"):
        shown = subprocess.run([options.psql, "-X", "-A", "-t", cluster, "-c", "SHOW " + setting],
                               check=True, stdout=subprocess.PIPE).stdout.decode().strip()
        settings.append("%s=%s" % (setting, shown))
    return ", ".join(settings)


def table(rows):
    """The runs side by side, with the CPU seconds each kind of process
    spent."""
    kinds = ("servers", "postgres", "clients", "other")
    print("\n| run | requests a second | median | 99th percentile | acknowledged / stored | " +
          " | ".join("CPU s, " + kind for kind in kinds) + " |")
    print("|---" * (5 + len(kinds)) + "|")
    for row in rows:
        print("| %s | %.0f | %.1f ms | %.1f ms | %d / %d | %s |" % (
            row["run"], row["per second"], row["median"], row["p99"], row["acknowledged"],
            row["stored"], " | ".join("%.1f" % row["cpu"][kind] if kind in row["cpu"] else ""
                                      for kind in kinds)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--submissions", type=int, default=2000)
    parser.add_argument("--reads", type=int, default=20000)
    parser.add_argument("--clients", type=int, default=16)
    parser.add_argument("--scores", choices=("many", "one"), default="many",
                        help="games with many different scores, or every game scoring 13")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"),
                        help="the build folder holding pakupaku-ranking and pakupaku (built if "
                             "it is the release build)")
    parser.add_argument("--game", help="the game whose record header the submissions carry "
                                       "(pakupaku of the build folder by default)")
    parser.add_argument("--before", metavar="COMMIT",
                        help="also run the server of this commit, built in release beside "
                             "this one, before this one's runs")
    parser.add_argument("--servers", help="how many servers share PostgreSQL, one run for "
                                          "each count (1,2 with --before, else 2)")
    parser.add_argument("--postgres-state",
                        help="a folder where tests/postgres_cluster started a cluster; without "
                             "it a cluster that syncs its commits is made for the run")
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
    # The game makes its record in a folder of its own: every path whole.
    options.build = os.path.abspath(options.build)
    options.binary = os.path.join(options.build, "pakupaku-ranking")
    if options.build == os.path.join(ROOT, "build", "release"):
        build(ROOT, ["pakupaku", "pakupaku-ranking"])
    if options.proxy and not nginx_proxy.installed():
        print("nginx is not installed (no %s): skipped" % nginx_proxy.NGINX)
        return nginx_proxy.SKIPPED
    binaries = [("", options.binary)]
    if options.before:
        binaries = [("before the pool, ", build_before(options.before)),
                    ("with the pool, ", options.binary)]
    counts = [int(count) for count in (options.servers or ("1,2" if options.before else "2"))
              .split(",")]
    header = record_header(os.path.abspath(options.game or os.path.join(options.build,
                                                                         "pakupaku")))
    games = (varied_games if options.scores == "many" else one_score_games)(
        options.submissions, header)
    scores = sorted({game.score for game in games})
    print("%d games, %d different scores from %d to %d; %d reads" %
          (len(games), len(scores), scores[0], scores[-1], options.reads))
    checks = []
    rows = []
    postgres = options.store != "sqlite" and options.fault != "full-disk"
    sqlite = options.store != "postgres" and options.fault in ("none", "full-disk")
    if postgres:
        state = options.postgres_state
        made = None
        if not state:
            made = tempfile.mkdtemp(prefix="pakupaku-load-cluster.")
            state = made
            subprocess.run([CLUSTER, "start-synced", state], check=True, stdout=subprocess.DEVNULL)
        try:
            found = sorted(d for d in os.listdir("/usr/lib/postgresql")) \
                if os.path.isdir("/usr/lib/postgresql") else []
            options.psql = shutil.which("psql") or (
                os.path.join("/usr/lib/postgresql", found[-1], "bin", "psql") if found else "")
            if not os.path.exists(os.path.join(state, "address")):
                print("PostgreSQL: no cluster (PostgreSQL is not installed); skipped")
            else:
                print("PostgreSQL: " + durability(options, state))
                # Before and after take turns, so that both meet the same
                # drift in what else the machine is doing.
                for count in counts:
                    for label, binary in binaries:
                        title = "PostgreSQL, %s%s" % (
                            label, "one server" if count == 1 else "%d servers" % count)
                        rows.append(postgres_run(options, state, games, checks, binary, count,
                                                 title))
        finally:
            if made:
                subprocess.run([CLUSTER, "stop", made], check=True)
                shutil.rmtree(made, ignore_errors=True)
    if sqlite:
        for label, binary in binaries:
            rows.append(sqlite_run(options, games, checks, binary,
                                   "SQLite, %sone server" % label))
    table(rows)
    if options.check and checks:
        print("FAILED:\n  " + "\n  ".join(checks))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
