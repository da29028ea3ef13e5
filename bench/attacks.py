#!/usr/bin/env python3
"""A normal client's requests to the ranking server while it is attacked, for
two servers in one run: the server of an earlier commit (before) and this
tree's (after), on loopback only.

For each server in turn, each attack runs against a server started for it,
while a normal client on an address of its own (127.0.0.100) asks /healthz,
the board page and, where it says so, enters a game, each on a new connection
with a deadline of 10 s. The attacks' connections and the normal client are
bench/attacks.c (libcurl); this program starts the servers, the PostgreSQL
cluster and fills the stores. At the end one table sets each attack's
figures side by side, before and after. bench/README.md says what each row
means.
"""
import argparse
import base64
import http.client
import json
import os
import pty
import random
import resource
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "bench"))
import ranking_load as load  # noqa: E402

rules = load.rules
CLUSTER = load.CLUSTER
BUILD = os.path.join(ROOT, "build", "release")
ATTACKS = os.path.join(BUILD, "bench-attacks")
# The commit whose server the run compares with by default.
BEFORE = "bb18d1f"
# The largest record a replay takes (kLargestRecord in src/game/replay.h).
LARGEST_RECORD = 64 * 1024
DEADLINE_MS = 10000
NORMAL_ADDRESS = "127.0.0.100"
ENTER = "/~hakoniwa/entries"
BOARD = "/~hakoniwa/index.htm"


def build_before(revision):
    """The release pakupaku-ranking of `revision`, built in a temporary git
    worktree under build/ (so that the compiler cache serves what did not
    change), copied out as build/bench-before-REVISION and the worktree
    removed. Built once."""
    binary = os.path.join(ROOT, "build", "bench-before-" + revision)
    if os.path.exists(binary):
        return binary
    tree = os.path.join(ROOT, "build", "bench-worktree-" + revision)
    subprocess.run(["git", "-C", ROOT, "worktree", "add", "--detach", tree, revision],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        print("building the server of %s in %s" % (revision, tree), flush=True)
        load.build(tree, ["pakupaku-ranking"])
        shutil.copy2(os.path.join(tree, "build", "release", "pakupaku-ranking"), binary)
    finally:
        subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", tree], check=False)
    return binary


def build_attacks():
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-Werror", "-o", ATTACKS,
                    os.path.join(ROOT, "bench", "attacks.c"), "-lcurl", "-pthread"], check=True)


def terminal_header(game):
    """The header of a record made at a terminal: the game run with --record
    on a pseudo-terminal, given the end of input at once."""
    with tempfile.TemporaryDirectory(prefix="pakupaku-attacks-header.") as scratch:
        path = os.path.join(scratch, "header.rec")
        master, slave = os.openpty()
        process = subprocess.Popen([game, "--record", path], cwd=scratch, stdin=slave,
                                   stdout=slave, stderr=slave)
        os.close(slave)
        time.sleep(0.3)
        os.write(master, b"\x04")
        end = time.monotonic() + 10
        while process.poll() is None and time.monotonic() < end:
            if select.select([master], [], [], 0.1)[0]:
                try:
                    os.read(master, 65536)
                except OSError:
                    break
        if process.poll() is None:
            process.kill()
        process.wait()
        os.close(master)
        with open(path, "rb") as file:
            header = file.readline()
    if b"terminal" not in header:
        raise RuntimeError("the game at a terminal wrote %r" % header)
    return header


def won_variant(number):
    """The scripted won game with one fewer added in week k wherever bit k of
    `number` is set (ranking_load's games that all score 13)."""
    weeks = load.scripted_weeks("won.txt")
    game = [(choice, amount - (number >> week & 1)) for week, (choice, amount) in enumerate(weeks)]
    assert load.played(game), "game %d does not clear" % number
    return load.answers(game)


def long_record(header, number):
    """A game of the largest record a replay takes, whose pages are the
    longest: won game `number`, played on, then going from the menu to an
    amount prompt and back a line at a time, each line a screen of its own
    (the largest game of tests/ranking_game_pages_test.cc)."""
    record = header + won_variant(number) + b"0\n"
    record += b"1\n0\n" * ((LARGEST_RECORD - len(record)) // 4)
    return record + b"\n" * (LARGEST_RECORD - len(record))


def entry_body(name, record):
    return json.dumps({"name": name, "record": base64.b64encode(record).decode()})


def claim_body(name, score):
    return json.dumps({"name": name, "score": score, "password": rules.password(score)[:8]})


def line(label, path, body=None):
    if body is None:
        return "%s\tGET\t%s\n" % (label, path)
    return "%s\tPOST\t%s\tapplication/json\t%s\n" % (label, path, body)


class Server:
    """pakupaku-ranking on a free loopback port; `limit` is a file size limit
    in bytes (RLIMIT_FSIZE) for the process."""

    def __init__(self, binary, database, limit=None):
        def prepare():
            if limit:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                # A file past its limit fails with EFBIG, as a full disk
                # fails with ENOSPC, rather than ending the process.
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        self.process = subprocess.Popen(
            [binary, "--listen", "127.0.0.1:0", "--database", database, "--per-minute",
             "1000000"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=prepare)
        ready = select.select([self.process.stdout], [], [], 30)[0]
        first = self.process.stdout.readline().decode() if ready else ""
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
        if not found:
            self.stop()
            raise RuntimeError("the server did not start: %r" % first)
        self.port = int(found.group(1))
        # Anything more it prints goes nowhere, without filling the pipe.
        threading.Thread(target=self.process.stdout.read, daemon=True).start()

    def peak(self):
        """The peak resident memory so far, in MiB (VmHWM)."""
        try:
            with open("/proc/%d/status" % self.process.pid) as file:
                for text in file:
                    if text.startswith("VmHWM:"):
                        return int(text.split()[1]) / 1024
        except OSError:
            pass
        return 0.0

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def ask(port, method, path, body=None, timeout=10.0, source=NORMAL_ADDRESS):
    """One request on a new connection: its status and body, or None when it
    had no whole answer in `timeout` seconds."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout,
                                            source_address=(source, 0))
    try:
        headers = {"Content-Type": "application/json", "Accept": "application/json"} \
            if body is not None else {}
        connection.request(method, path, body, headers)
        response = connection.getresponse()
        return response.status, response.read()
    except (OSError, http.client.HTTPException):
        return None
    finally:
        connection.close()


class Bench:
    def __init__(self, options, scratch, games, long_games, largest, psql, cluster):
        self.options = options
        self.scratch = scratch
        self.games = games          # distinct won games for the normal client's entries
        self.long_games = long_games
        self.largest = largest
        self.psql = psql
        self.cluster = cluster      # the state folder of tests/postgres_cluster, or None
        self.files = 0
        self.used = 0               # games of self.games entered so far on this server

    def file(self, lines):
        self.files += 1
        path = os.path.join(self.scratch, "requests-%d" % self.files)
        with open(path, "w") as out:
            out.writelines(lines)
        return path

    def measure_file(self, enter=True):
        """The normal client's requests: /healthz, the board page and, with
        `enter`, a game of its own, in turn."""
        lines = []
        for at in range(len(self.games)):
            lines.append(line("/healthz", "/healthz"))
            lines.append(line("board page", BOARD))
            if enter:
                lines.append(line("entry", ENTER, entry_body("n%d" % at, self.games[at])))
        return self.file(lines)

    def run(self, port, seconds, delay=1.0, measure=True, enter=True, drip=None, flood=None,
            timeout=None):
        """bench/attacks.c against `port`: `drip` is (count, addresses,
        interval); `flood` is (clients, requests file, rounds, pause ms).
        Returns what it printed: {"measure": {label: figures}, "flood": ...,
        "drip": ...}."""
        command = [ATTACKS, "-p", str(port), "-t", str(seconds), "-D", str(delay),
                   "-T", str(DEADLINE_MS)]
        if measure:
            command += ["-m", self.measure_file(enter), "-W", "100", "-s", NORMAL_ADDRESS]
        if drip:
            request = os.path.join(self.scratch, "drip-request")
            with open(request, "wb") as out:
                out.write(b"GET " + BOARD.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            command += ["-d", str(drip[0]), "-a", str(drip[1]), "-i", str(drip[2]),
                        "-r", request]
        if flood:
            command += ["-f", str(flood[0]), "-F", flood[1], "-o", str(flood[2]),
                        "-w", str(flood[3])]
        return self.start(command).finish(timeout or seconds + delay + 60)

    def start(self, command):
        return Running(command)

    # ---- the attacks; each returns {row: figure} ----

    def quiet(self, binary):
        with Store(self, "sqlite") as store:
            server = store.serve(binary)
            result = self.run(server.port, 10)
            server.stop()
        return measured(result)

    def drip(self, binary, count, addresses, interval):
        with Store(self, "sqlite") as store:
            server = store.serve(binary)
            result = self.run(server.port, 20, delay=2, drip=(count, addresses, interval))
            server.stop()
        figures = measured(result)
        held, reopened, unopened = result["drip"]
        figures["drip connections open at the end / closed by the server / not opened"] = \
            "%s / %s / %s" % (held, reopened, unopened)
        return figures

    def long_posts(self, binary):
        with Store(self, "sqlite") as store:
            server = store.serve(binary)
            flood = self.file([line("long", ENTER, entry_body("long", self.largest))])
            start = server.peak()
            result = self.run(server.port, 60, flood=(64, flood, 2, 0))
            figures = measured(result)
            figures["peak memory (VmHWM), before the attack -> after"] = \
                "%.0f -> %.0f MiB" % (start, server.peak())
            figures["the 128 posts: answers"] = flood_statuses(result)
            server.stop()
        return figures

    def long_pages(self, binary):
        with Store(self, "sqlite") as store:
            server = store.serve(binary)
            fill = self.file([line("long", ENTER, entry_body("g%d" % at, record))
                              for at, record in enumerate(self.long_games)])
            began = time.monotonic()
            filled = self.run(server.port, 600, measure=False, flood=(2, fill, 1, 0))
            took = time.monotonic() - began
            ids = entry_ids(server.port, "all")
            pages = self.file([line("page", "/~hakoniwa/games/%d" % entry) for entry in ids])
            start = server.peak()
            result = self.run(server.port, 20, flood=(32, pages, 0, 0))
            figures = measured(result)
            figures["peak memory (VmHWM), before the attack -> after"] = \
                "%.0f -> %.0f MiB" % (start, server.peak())
            figures["game pages asked for: answers (median / worst ms)"] = \
                flood_statuses(result, times=True)
            print("  %d long games entered in %.1f s (%s)" % (len(ids), took,
                                                              flood_statuses(filled)))
            server.stop()
        return figures

    def stalled_database(self, binary):
        if not self.cluster:
            return {"skipped": "PostgreSQL is not installed"}
        figures = {}
        with Store(self, "postgres") as store:
            server = store.serve(binary)
            light = self.file([line("/healthz", "/healthz"), line("board", BOARD)])
            # A few entries first, so that the board has something to show.
            for at in range(20):
                ask(server.port, "POST", ENTER, entry_body("p%d" % at, self.games[-1 - at]))
            running = self.start(self.command(server.port, 20, light, enter=False))
            time.sleep(1)
            frozen = freeze(self.cluster, 20)
            print("  stopped %d processes of PostgreSQL; SIGCONT" % len(frozen), flush=True)
            back = recovery(server.port)
            result = running.finish(90)
            for label, figure in measured(result).items():
                figures["PostgreSQL stopped (SIGSTOP) 20 s: " + label] = figure
            figures["PostgreSQL stopped: the board answered 200 again after SIGCONT in"] = back
            lock = TableLock(self.psql, store.address)
            running = self.start(self.command(server.port, 20, light, enter=False))
            try:
                time.sleep(21)
            finally:
                lock.release()
            back = recovery(server.port)
            result = running.finish(90)
            for label, figure in measured(result).items():
                figures["table locked 20 s: " + label] = figure
            figures["table locked: the board answered 200 again after the release in"] = back
            server.stop()
        return figures

    def command(self, port, seconds, light, enter=True):
        """The normal client beside a light load: 2 clients asking /healthz
        and the board page, 200 ms apart."""
        return [ATTACKS, "-p", str(port), "-t", str(seconds), "-D", "1", "-T", str(DEADLINE_MS),
                "-m", self.measure_file(enter), "-W", "100", "-s", NORMAL_ADDRESS,
                "-f", "2", "-F", light, "-o", "0", "-w", "200"]

    def deep_pages(self, binary):
        figures = {}
        with Store(self, "sqlite", memory=True) as store:
            server = store.serve(binary)
            chance = random.Random(6)
            scores = sorted(chance.sample(range(0, 2**31), self.options.claims), reverse=True)
            order = list(range(len(scores)))
            chance.shuffle(order)
            fill = self.file([line("claim", ENTER, claim_body("c%d" % at, scores[at]))
                              for at in order])
            began = time.monotonic()
            filled = self.run(server.port, 600, measure=False, flood=(4, fill, 1, 0))
            took = time.monotonic() - began
            # Cursors among the lowest tenth of the board.
            low = scores[len(scores) * 9 // 10:]
            deep = self.file([line("deep", "/~hakoniwa/claims.htm?after=%d-%d" %
                                   (chance.choice(low), 1 << 40)) for _ in range(200)])
            result = self.run(server.port, 20, enter=False, flood=(8, deep, 0, 0))
            figures.update(measured(result))
            figures["deep claims pages asked for: answers (median / worst ms)"] = \
                flood_statuses(result, times=True)
            figures["claims on the board (filled in)"] = "%d (%.0f s)" % (
                int(statuses(filled).get("201", 0)), took)
            server.stop()
        return figures

    def stop(self, binary):
        if not self.cluster:
            return {"skipped": "PostgreSQL is not installed"}
        with Store(self, "postgres") as store:
            server = store.serve(binary)
            lock = TableLock(self.psql, store.address)
            held = self.file([line("held", BOARD)])
            running = self.start([ATTACKS, "-p", str(server.port), "-t", "30", "-D", "0",
                                  "-T", "30000", "-f", "12", "-F", held, "-o", "1"])
            try:
                # Once the store's connections wait on the lock, the rest
                # of the 12 wait for a connection of the store.
                lock.waiting(1, 10)
                time.sleep(0.5)
                waited = lock.waiting(0, 0)
                server.process.send_signal(signal.SIGTERM)
                signalled = time.monotonic()
                time.sleep(0.3)
                late = ask(server.port, "GET", "/healthz", timeout=3)
                time.sleep(0.7)
            finally:
                lock.release()
            result = running.finish(60)
            try:
                server.process.wait(timeout=30)
                ended = "%.1f s" % (time.monotonic() - signalled)
            except subprocess.TimeoutExpired:
                ended = "not within 30 s"
            server.stop()
        return {"requests held by the lock (of 12): whole answers": "%s (%s); %d waited on the "
                "lock" % (result["flood"][1], flood_statuses(result), waited),
                "a connection 0.3 s after SIGTERM": "answered %d" % late[0] if late else
                "no answer",
                "the server ended after SIGTERM in": ended}

    def full_disk(self, binary):
        with Store(self, "sqlite", limit=self.options.disk_kib * 1024) as store:
            server = store.serve(binary)
            taken = 0
            refusal = None
            for at in range(len(self.games)):
                answer = ask(server.port, "POST", ENTER, entry_body("d%d" % at, self.games[at]))
                if answer and answer[0] == 201:
                    taken += 1
                    continue
                refusal = answer
                break
            health = ask(server.port, "GET", "/healthz")
            board = ask(server.port, "GET", BOARD)
            alive = server.process.poll() is None
            server.stop()

        def shown(answer):
            if not answer:
                return "no answer"
            words = answer[1][:120].decode("utf-8", "replace").replace("\n", " ")
            return ("%d %s" % (answer[0], words if answer[0] != 200 else "")).strip()
        return {"entries taken before the first refusal": str(taken),
                "the first refused entry's answer": shown(refusal),
                "/healthz once entries are refused": shown(health) if alive else
                "the server ended",
                "the board page then": shown(board)}


class Running:
    """bench/attacks.c running; finish() waits for it and reads its lines."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def finish(self, timeout):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
        if self.process.returncode != 0:
            raise RuntimeError("attacks failed: " + err.decode())
        result = {"measure": {}}
        for text in out.decode().splitlines():
            fields = text.split("\t")
            if fields[0] == "measure":
                result["measure"][fields[1]] = fields[2:]
            else:
                result[fields[0]] = fields[1:]
        return result


class Store:
    """A fresh store for one attack: a SQLite file in a temporary folder (in
    memory, /dev/shm, with `memory`, where a commit's sync costs nothing), or
    a fresh database of the run's PostgreSQL cluster."""

    def __init__(self, bench, kind, memory=False, limit=None):
        self.bench = bench
        self.kind = kind
        self.limit = limit
        self.folder = tempfile.mkdtemp(prefix="pakupaku-attacks.",
                                       dir="/dev/shm" if memory else None)
        self.name = None
        if kind == "sqlite":
            self.address = os.path.join(self.folder, "ranking.db")
        else:
            with open(os.path.join(bench.cluster, "address")) as file:
                cluster = file.read().strip()
            self.name = "attacks_%d_%d" % (os.getpid(), int(time.time() * 1000))
            load.psql(bench, cluster, "CREATE DATABASE " + self.name)
            self.cluster_address = cluster
            self.address = cluster.rsplit("/", 1)[0] + "/" + self.name
        self.servers = []

    def serve(self, binary):
        self.servers.append(Server(binary, self.address, self.limit))
        return self.servers[-1]

    def __enter__(self):
        return self

    def __exit__(self, *unused):
        for server in self.servers:
            server.stop()
        if self.name:
            load.psql(self.bench, self.cluster_address, "DROP DATABASE " + self.name)
        shutil.rmtree(self.folder, ignore_errors=True)


class TableLock:
    """A psql session of the bench's own holding the ranking's entries table
    locked until release()."""

    def __init__(self, psql, address):
        self.address = address
        self.psql = psql
        self.session = subprocess.Popen(
            [psql, "-q", "-X", "-A", "-t", "-v", "ON_ERROR_STOP=1", address],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.session.stdin.write(b"BEGIN;\nLOCK TABLE entries IN ACCESS EXCLUSIVE MODE;\n"
                                 b"SELECT 'locked';\n")
        self.session.stdin.flush()
        if not select.select([self.session.stdout], [], [], 30)[0] or \
                b"locked" not in self.session.stdout.readline():
            self.release()
            raise RuntimeError("the table could not be locked")

    def waiting(self, count, patience):
        """Waits until `count` sessions wait for a lock, or `patience`
        seconds; returns how many wait."""
        end = time.monotonic() + patience
        while True:
            waiting = int(subprocess.run(
                [self.psql, "-X", "-A", "-t", self.address, "-c",
                 "SELECT count(*) FROM pg_locks WHERE NOT granted"], check=True,
                stdout=subprocess.PIPE).stdout.decode().strip() or 0)
            if waiting >= count or time.monotonic() > end:
                return waiting
            time.sleep(0.1)

    def release(self):
        if self.session.poll() is None:
            try:
                self.session.stdin.write(b"COMMIT;\n")
                self.session.stdin.close()
                self.session.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.session.kill()
                self.session.wait()


def cluster_processes(state):
    """The PostgreSQL cluster's server and every process it started."""
    with open(os.path.join(state, "folder")) as file:
        folder = file.read().strip()
    with open(os.path.join(folder, "cluster", "postmaster.pid")) as file:
        postmaster = int(file.readline())
    found = [postmaster]
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as file:
                    parent = int(file.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            if parent == postmaster:
                found.append(int(name))
    return found


def freeze(state, seconds):
    """Stops the cluster's processes with SIGSTOP for `seconds`, stopping
    them again every 0.2 s (a process stopped in an orphaned process group
    may be sent SIGCONT by the kernel when another member ends), then sends
    each SIGCONT. Returns their pids."""
    frozen = set()
    end = time.monotonic() + seconds
    try:
        while time.monotonic() < end:
            for pid in cluster_processes(state):
                os.kill(pid, signal.SIGSTOP)
                frozen.add(pid)
            time.sleep(0.2)
            running = [pid for pid in frozen if state_of(pid) not in ("T", "gone")]
            if running:
                print("  running again while stopped: %s" % running, flush=True)
    finally:
        for pid in frozen:
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
    return frozen


def state_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as file:
            return file.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "gone"


def recovery(port, patience=60):
    """Seconds until the board page answers 200, asked every 50 ms."""
    began = time.monotonic()
    while time.monotonic() - began < patience:
        answer = ask(port, "GET", BOARD, timeout=10)
        if answer and answer[0] == 200:
            return "%.2f s" % (time.monotonic() - began)
        time.sleep(0.05)
    return "not within %d s" % patience


def entry_ids(port, board):
    ids = []
    after = None
    while True:
        path = "/~hakoniwa/entries.json?board=%s%s" % (board, "&after=" + after if after else "")
        answer = ask(port, "GET", path)
        page = json.loads(answer[1])
        ids += [entry["id"] for entry in page["entries"]]
        after = page["next"]
        if not after:
            return ids


def statuses(result):
    text = result.get("flood", ["0", "0", "0", "0", "-"])[4]
    return dict(part.split(":") for part in text.split(",") if ":" in part)


def flood_statuses(result, times=False):
    figures = result.get("flood")
    if not figures:
        return "-"
    shown = ", ".join("%s x%s" % pair for pair in sorted(statuses(result).items()))
    if times:
        shown += " (%.0f / %.0f ms)" % (float(figures[2]), float(figures[3]))
    return shown


def measured(result):
    """The normal client's figures by label: median / 99th percentile /
    worst in ms, and how many failed of how many."""
    figures = {}
    for label, fields in result["measure"].items():
        count, median, p99, worst, failed, timeouts, seen = fields
        figures[label] = "%.1f / %.1f / %.1f ms; %s of %s failed%s" % (
            float(median), float(p99), float(worst), failed, count,
            " (%s timed out)" % timeouts if timeouts != "0" else "")
        if failed != "0":
            figures[label] += " [%s]" % seen
    return figures


ATTACK_NAMES = {
    "0": "no attack",
    "1": "1. slow drip, 530 connections from one address, a byte every 4 s",
    "2": "2. slow drip, 1,000 connections from 50 addresses, a byte every 2 s",
    "3": "3. 64 clients each posting one 64 KiB record twice",
    "4": "4. 32 clients asking long games' pages, more games than the page cache keeps",
    "5": "5. PostgreSQL stalled: stopped 20 s, then its table locked 20 s",
    "6": "6. 8 clients asking deep pages of the claims board",
    "7": "7. a stop (SIGTERM) with 12 requests held by a table lock",
    "8": "8. a full disk (SQLite under a file size limit)",
}


def attack(bench, key, binary):
    if key == "0":
        return bench.quiet(binary)
    if key == "1":
        return bench.drip(binary, 530, 1, 4)
    if key == "2":
        return bench.drip(binary, 1000, 50, 2)
    if key == "3":
        return bench.long_posts(binary)
    if key == "4":
        return bench.long_pages(binary)
    if key == "5":
        return bench.stalled_database(binary)
    if key == "6":
        return bench.deep_pages(binary)
    if key == "7":
        return bench.stop(binary)
    return bench.full_disk(binary)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--before", default=BEFORE, metavar="REVISION",
                        help="the commit whose server is 'before' (%s)" % BEFORE)
    parser.add_argument("--before-binary", help="a pakupaku-ranking to use as 'before'")
    parser.add_argument("--after-binary", help="a pakupaku-ranking to use as 'after' (this "
                                               "tree's release build by default)")
    parser.add_argument("--attacks", default="0,1,2,3,4,5,6,7,8",
                        help="which attacks, by number (0 is no attack)")
    parser.add_argument("--claims", type=int, default=50000,
                        help="claims on the board for the deep pages")
    parser.add_argument("--long-games", type=int, default=40,
                        help="distinct long games for their pages")
    parser.add_argument("--disk-kib", type=int, default=256,
                        help="the file size limit of the full disk, in KiB")
    parser.add_argument("--after-only", action="store_true",
                        help="run the after server alone (to try the bench)")
    options = parser.parse_args()
    began = time.monotonic()
    tools = os.path.join(ROOT, "tools", "install-packages")
    subprocess.run([tools, "libcurl4-openssl-dev"], check=True)
    load.build(ROOT, ["pakupaku", "pakupaku-ranking"])
    build_attacks()
    servers = [] if options.after_only else [
        ("before", os.path.abspath(options.before_binary) if options.before_binary
         else build_before(options.before))]
    servers += [("after", os.path.abspath(options.after_binary) if options.after_binary
                else os.path.join(BUILD, "pakupaku-ranking"))]
    game = os.path.join(BUILD, "pakupaku")
    header = load.record_header(game)
    games = [header + won_variant(number) + b"5\n" for number in range(600)]
    terminal = terminal_header(game)
    long_games = [long_record(terminal, 100000 + number) for number in range(options.long_games)]
    largest = long_record(terminal, 200000)
    keys = options.attacks.split(",")
    found = sorted(os.listdir("/usr/lib/postgresql")) if os.path.isdir("/usr/lib/postgresql") \
        else []
    psql = shutil.which("psql") or (
        os.path.join("/usr/lib/postgresql", found[-1], "bin", "psql") if found else "")
    state = tempfile.mkdtemp(prefix="pakupaku-attacks-cluster.")
    cluster = None
    results = {}
    try:
        if set(keys) & {"5", "7"}:
            subprocess.run([CLUSTER, "start-synced", state], check=True, stdout=subprocess.DEVNULL)
            cluster = state if os.path.exists(os.path.join(state, "address")) else None
        with tempfile.TemporaryDirectory(prefix="pakupaku-attacks.") as scratch:
            bench = Bench(options, scratch, games, long_games, largest, psql, cluster)
            for name, binary in servers:
                for key in keys:
                    print("%s: %s" % (name, ATTACK_NAMES[key]), flush=True)
                    figures = attack(bench, key, binary)
                    for row, figure in figures.items():
                        print("  %s: %s" % (row, figure), flush=True)
                    results[(name, key)] = figures
    finally:
        if cluster or os.path.exists(os.path.join(state, "folder")):
            subprocess.run([CLUSTER, "stop", state], check=False)
        shutil.rmtree(state, ignore_errors=True)
    print()
    for name, binary in servers:
        print("%s: %s" % (name, binary))
    print("\n| attack | measured | " + " | ".join(name for name, _ in servers) + " |")
    print("|---|---" + "|---" * len(servers) + "|")
    for key in keys:
        rows = []
        for name, _ in servers:
            rows += [row for row in results[(name, key)] if row not in rows]
        for at, row in enumerate(rows):
            print("| %s | %s | %s |" % (ATTACK_NAMES[key] if at == 0 else "", row, " | ".join(
                results[(name, key)].get(row, "") for name, _ in servers)))
    print("\nthe whole run took %.0f s" % (time.monotonic() - began))
    return 0


if __name__ == "__main__":
    sys.exit(main())
