#!/usr/bin/env python3
"""The ranking server beside its floors, with wrk as the load, on loopback only.

reads    each read of the ranking (the board page, a page after a cursor, the
         JSON listing, the claims' board, an entry's JSON, a game's page, the
         search, /healthz) on a ranking of --games replayed games and
         --claims claims, asked by wrk of the server, then of nginx serving
         the bytes the server answered, with the same headers; then the board
         page while one connection enters games beside it.
entries  one client entering distinct games one at a time, then 16 at once,
         beside a lone durable insert of a row of the same size into the same
         kind of store (bench/insert_floor.c).
mix      bench/ranking_load.py's mix of entries and reads from wrk, on one and
         two servers on PostgreSQL and on one on SQLite; with --before COMMIT
         the server of that commit takes turns with this one.

SQLite lives in a temporary folder; PostgreSQL is a cluster of the run's own
(tests/postgres_cluster start-synced: fsync on). Every ratio is taken within
one run. bench/README.md says what each table means.
"""
import argparse
import base64
import http.client
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "bench"))
import ranking_load as load  # noqa: E402

WRK_SCRIPTS = os.path.join(ROOT, "bench", "wrk")
BUILD = os.path.join(ROOT, "build", "release")
RANKING = "/~hakoniwa/"
ENTER = RANKING + "entries"
NGINX = "/usr/sbin/nginx"
# Headers nginx makes for itself, or that describe one connection.
OWN_HEADERS = {"date", "content-length", "content-type", "connection", "keep-alive",
               "transfer-encoding", "server", "last-modified"}
# A wrk request that waits longer than this counts as timed out.
WRK_TIMEOUT = "10s"


def missing_tools(postgres):
    """What the bench needs and the machine lacks, with the Debian package
    that brings each."""
    missing = []
    for tool, package in (("wrk", "wrk"), ("cc", "gcc"), ("pkg-config", "pkg-config")):
        if not shutil.which(tool):
            missing.append(package)
    if not os.path.exists(NGINX):
        missing.append("nginx")
    if shutil.which("pkg-config"):
        for module, package in (("sqlite3", "libsqlite3-dev"), ("libpq", "libpq-dev")):
            if subprocess.run(["pkg-config", "--exists", module]).returncode:
                missing.append(package)
    if postgres and not any(os.path.exists(os.path.join(folder, "bin", "initdb")) for folder in
                            [os.path.join("/usr/lib/postgresql", name) for name in
                             (os.listdir("/usr/lib/postgresql")
                              if os.path.isdir("/usr/lib/postgresql") else [])]):
        missing.append("postgresql")
    return missing


def build_floor():
    """bench/insert_floor.c, built against libsqlite3 and libpq."""
    binary = os.path.join(BUILD, "bench-insert-floor")
    os.makedirs(BUILD, exist_ok=True)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "sqlite3", "libpq"], check=True,
                           stdout=subprocess.PIPE).stdout.decode().split()
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-Werror", "-DHAVE_LIBPQ", "-o", binary,
                    os.path.join(ROOT, "bench", "insert_floor.c")] + flags, check=True)
    return binary


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def machine_seconds():
    with open("/proc/stat") as file:
        ticks = [int(field) for field in file.readline().split()[1:]]
    return (sum(ticks) - ticks[3] - ticks[4]) / os.sysconf("SC_CLK_TCK")


def children(parent):
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit() and load.process_seconds(int(name))[1] == parent:
            found.append(int(name))
    return found


class Meter:
    """CPU seconds of each kind of process over a stretch of the run:
    `kinds` maps a kind to a function giving its seconds so far. wrk's own
    come from its rusage when it is reaped; "other" is what the rest of the
    machine spent."""

    def __init__(self, kinds):
        self.kinds = kinds
        self.start = {kind: seconds() for kind, seconds in kinds.items()}
        self.machine = machine_seconds()

    def spent(self, wrk_seconds):
        spent = {kind: seconds() - self.start[kind] for kind, seconds in self.kinds.items()}
        spent["wrk"] = wrk_seconds
        spent["other"] = max(0.0, machine_seconds() - self.machine - sum(spent.values()))
        return spent


def pid_seconds(pids):
    """The seconds processes `pids` (a function giving them) spent so far."""
    return lambda: sum(load.process_seconds(pid)[0] or 0.0 for pid in pids())


class Wrk:
    """One wrk process; figures() waits for it and gives what its script's
    done() printed, with its CPU seconds."""

    def __init__(self, options, url, script, seconds, threads, connections, env=None):
        command = ["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds,
                   "--latency", "--timeout", WRK_TIMEOUT, "-s", os.path.join(WRK_SCRIPTS, script)]
        if options.gzip:
            command += ["-H", "Accept-Encoding: gzip"]
        environment = dict(os.environ, BENCH_THREADS=str(threads), BENCH_ENTER=ENTER,
                           BENCH_ROOT=RANKING, **(env or {}))
        self.process = subprocess.Popen(command + [url], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=environment)

    def figures(self):
        out = self.process.stdout.read().decode()
        err = self.process.stderr.read().decode()
        _, status, usage = os.wait4(self.process.pid, 0)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        lines = [line for line in out.splitlines() if line.startswith("bench ")]
        if self.process.returncode or not lines:
            raise RuntimeError("wrk failed (%d): %s%s" % (self.process.returncode, out, err))
        figures = json.loads(lines[-1][len("bench "):])
        figures["cpu"] = usage.ru_utime + usage.ru_stime
        exhausted = figures["exhausted"] and figures["span_s"] > 0
        figures["seconds"] = figures["span_s"] if exhausted else figures["duration_us"] / 1e6
        figures["per second"] = figures["requests"] / figures["seconds"]
        figures["errors"] = sum(figures[kind] for kind in ("connect", "read", "write", "timeout"))
        return figures


def fetch(port, path, options):
    """The server's answer to GET `path`: status, headers and body bytes."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request("GET", path, headers={"Accept-Encoding": "gzip"} if options.gzip else {})
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, response.getheaders(), body


def header_bytes(headers):
    return sum(len(name) + len(value) + 4 for name, value in headers) + len("HTTP/1.1 200 OK\r\n\r\n")


def post_all(port, bodies, clients=8):
    """Posts every body to the server, `clients` at a time; returns the
    answers' statuses counted."""
    statuses = {}
    lock = threading.Lock()
    work = list(bodies)

    def run():
        connection = None
        while True:
            with lock:
                if not work:
                    return
                body = work.pop()
            for attempt in range(3):
                try:
                    if connection is None:
                        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
                    connection.request("POST", ENTER, body, {"Content-Type": "application/json"})
                    response = connection.getresponse()
                    response.read()
                    break
                except (OSError, http.client.HTTPException):
                    connection.close()
                    connection = None
                    if attempt == 2:
                        raise
            with lock:
                statuses[response.status] = statuses.get(response.status, 0) + 1

    threads = [threading.Thread(target=run) for _ in range(clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return statuses


def game_body(number, game):
    return json.dumps({"name": "L%d" % number,
                       "record": base64.b64encode(game.record).decode()})


def claim_body(number, score):
    return json.dumps({"name": "C%d" % number, "score": score,
                       "password": load.rules.password(score)[:8]})


def bodies_file(folder, name, bodies):
    path = os.path.join(folder, name)
    with open(path, "w") as file:
        file.write("".join(body + "\n" for body in bodies))
    return path


class Nginx:
    """nginx with 2 workers on a loopback port, its files and configuration
    in `folder`, serving each answer at /rN: the body as a file, with the
    server's Content-Type and the server's other headers."""

    def __init__(self, folder, answers):
        self.folder = folder
        os.makedirs(os.path.join(folder, "files"))
        os.chmod(folder, 0o755)
        os.chmod(os.path.join(folder, "files"), 0o755)
        self.port = free_port()
        locations = []
        for number, (headers, body) in enumerate(answers):
            path = os.path.join(folder, "files", "r%d" % number)
            with open(path, "wb") as file:
                file.write(body)
            os.chmod(path, 0o644)
            content_type = dict((name.lower(), value) for name, value in headers).get(
                "content-type", "application/octet-stream")
            added = "".join('      add_header %s "%s" always;\n' % (
                name, value.replace("\\", "\\\\").replace('"', '\\"'))
                for name, value in headers
                if name.lower() not in OWN_HEADERS and "$" not in value)
            locations.append("    location = /r%d {\n      alias %s;\n      types { }\n"
                             "      default_type \"%s\";\n%s    }\n" %
                             (number, path, content_type, added))
        temp = "".join("  %s_temp_path %s/%s;\n" % (kind, folder, kind)
                       for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        configuration = os.path.join(folder, "nginx.conf")
        with open(configuration, "w") as file:
            # Under root its workers would run as nobody; as the bench's
            # user they read the bench's temporary folder.
            file.write(("user root;\n" if os.geteuid() == 0 else "") +
                       "daemon off;\nworker_processes 2;\npid %s/nginx.pid;\n"
                       "error_log %s/error.log;\nevents { worker_connections 1024; }\n"
                       "http {\n  access_log %s/access.log;\n%s  etag off;\n"
                       "  server_tokens off;\n  server {\n    listen 127.0.0.1:%d;\n%s  }\n}\n" %
                       (folder, folder, folder, temp, self.port, "".join(locations)))
        self.process = subprocess.Popen([NGINX, "-p", folder, "-e", folder + "/error.log",
                                         "-c", configuration], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        until = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if self.process.poll() is not None or time.monotonic() > until:
                    with open(os.path.join(folder, "error.log")) as log:
                        raise RuntimeError("nginx did not start: " + log.read())
                time.sleep(0.05)

    def pids(self):
        return [self.process.pid] + children(self.process.pid)

    def header_bytes(self, number):
        status, headers, body = fetch(self.port, "/r%d" % number, argparse.Namespace(gzip=False))
        return header_bytes(headers)

    def stop(self):
        self.process.send_signal(signal.SIGQUIT)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Store:
    """Where a run's server keeps its ranking: a SQLite file in a temporary
    folder, or a fresh database of the run's PostgreSQL cluster. `floor`
    names the same kind of store for bench/insert_floor.c."""

    def __init__(self, kind, scratch, cluster=None, name="ranking"):
        self.kind = kind
        self.cluster = cluster
        if kind == "sqlite":
            folder = tempfile.mkdtemp(prefix="store.", dir=scratch)
            self.database = os.path.join(folder, "ranking.db")
            self.floor = os.path.join(folder, "floor.db")
        else:
            self.name = "%s_%d_%d" % (name, os.getpid(), int(time.time() * 1000))
            cluster.psql("CREATE DATABASE " + self.name)
            self.database = cluster.address.rsplit("/", 1)[0] + "/" + self.name
            self.floor = self.database

    def drop(self):
        if self.kind == "postgres":
            self.cluster.psql("DROP DATABASE " + self.name)

    def title(self):
        return "SQLite" if self.kind == "sqlite" else "PostgreSQL"


class Cluster:
    """A PostgreSQL cluster of the run's own, syncing every commit."""

    def __init__(self):
        self.state = tempfile.mkdtemp(prefix="pakupaku-wrk-cluster.")
        subprocess.run([load.CLUSTER, "start-synced", self.state], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(self.state, "address")) as file:
            self.address = file.read().strip()
        with open(os.path.join(self.state, "folder")) as file:
            self.folder = file.read().strip()
        versions = sorted(os.listdir("/usr/lib/postgresql"))
        self.psql_binary = shutil.which("psql") or os.path.join(
            "/usr/lib/postgresql", versions[-1], "bin", "psql")
        self.meter = load.CpuMeter([], self.folder)

    def psql(self, statement, database=None):
        return subprocess.run([self.psql_binary, "-q", "-X", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                               database or self.address, "-c", statement], check=True,
                              stdout=subprocess.PIPE).stdout.decode().strip()

    def seconds(self):
        return self.meter.postgres()

    def stop(self):
        subprocess.run([load.CLUSTER, "stop", self.state], check=True)
        shutil.rmtree(self.state, ignore_errors=True)


def start_server(binary, database):
    server = load.Server(binary, database)
    # Anything more it prints goes nowhere, without filling the pipe.
    threading.Thread(target=server.process.stdout.read, daemon=True).start()
    return server


def kinds_for(servers, cluster, extra=None):
    kinds = {"server": pid_seconds(lambda: [server.process.pid for server in servers])}
    if cluster:
        kinds["postgres"] = cluster.seconds
    kinds.update(extra or {})
    return kinds


def milliseconds(microseconds):
    return "%.2f" % (microseconds / 1000)


def per_request(seconds, requests):
    return "%.3f" % (seconds * 1000 / requests) if requests else ""


def reads_part(options, store, server, cluster, folder, pool_after):
    """The reads table for one store, and the board page beside entries."""
    port = server.port
    entries = load.listed(port, 60)
    games = [entry for entry in entries if entry["proof"] == "replayed"]
    middle = games[len(games) // 2]
    reads = [
        ("board page", RANKING + "index.htm"),
        ("board page after a cursor", RANKING + "index.htm?after=%d-%d" %
         (middle["score"], middle["id"])),
        ("JSON listing, all boards", RANKING + "entries.json?board=all"),
        ("claims' board", RANKING + "claims.htm"),
        ("an entry's JSON", RANKING + "entries/%d.json" % middle["id"]),
        ("a game's page", RANKING + "games/%d" % middle["id"]),
        ("search by name", RANKING + "search?name=" + middle["name"]),
        ("/healthz", "/healthz"),
    ]
    answers = []
    for title, path in reads:
        if "/games/" in path:
            fetch(port, path, options)  # made and kept by the first two asks
            fetch(port, path, options)
        status, headers, body = fetch(port, path, options)
        if status != 200:
            raise RuntimeError("%s answered %d" % (path, status))
        answers.append((headers, body))
    nginx = Nginx(os.path.join(folder, "nginx-" + store.kind), answers)
    rows = []
    try:
        for number, (title, path) in enumerate(reads):
            meter = Meter(kinds_for([server], cluster))
            ours = Wrk(options, "http://127.0.0.1:%d%s" % (port, path), "reads.lua",
                       options.seconds, options.threads, options.connections).figures()
            ours["spent"] = meter.spent(ours["cpu"])
            meter = Meter({"nginx": pid_seconds(nginx.pids)})
            theirs = Wrk(options, "http://127.0.0.1:%d/r%d" % (nginx.port, number), "reads.lua",
                         options.seconds, options.threads, options.connections).figures()
            theirs["spent"] = meter.spent(theirs["cpu"])
            rows.append((title, answers[number], nginx.header_bytes(number), ours, theirs))
            print("  %s: server %.0f/s, nginx %.0f/s" % (title, ours["per second"],
                                                           theirs["per second"]), flush=True)
        # The board page while one connection enters distinct games, paced.
        bodies = bodies_file(folder, "after-%s.txt" % store.kind, pool_after)
        meter = Meter(kinds_for([server], cluster))
        board = Wrk(options, "http://127.0.0.1:%d%s" % (port, reads[0][1]), "reads.lua",
                    options.seconds, options.threads, options.connections)
        entering = Wrk(options, "http://127.0.0.1:%d/" % port, "entries.lua", options.seconds, 1,
                       1, {"BENCH_BODIES": bodies, "BENCH_DELAY_MS": str(options.entry_pause)})
        ours = board.figures()
        beside = entering.figures()
        ours["spent"] = meter.spent(ours["cpu"] + beside["cpu"])
        ours["entries"] = beside
        rows.append(("board page, entries beside (%.0f a second)" % beside["per second"],
                     answers[0], nginx.header_bytes(0), ours, rows[0][4]))
    finally:
        nginx.stop()
    print("\n%s, %d replayed games and %d claims%s; wrk -t%d -c%d -d%ds:\n" % (
        store.title(), options.games, options.claims, ", Accept-Encoding: gzip" if options.gzip
        else "", options.threads, options.connections, options.seconds))
    kinds = ["server", "postgres", "wrk"] if cluster else ["server", "wrk"]
    print("| read | body bytes | header bytes, server / nginx | server req/s | nginx req/s | "
          "nginx / server | server p50 / p99 ms | nginx p50 / p99 ms | " +
          " | ".join("CPU ms/req, %s" % kind for kind in kinds) +
          " | CPU ms/req, nginx / its wrk | errors, server / nginx |")
    print("|---" * (10 + len(kinds)) + "|")
    for title, (headers, body), nginx_headers, ours, theirs in rows:
        print("| %s | %d | %d / %d | %.0f | %.0f | %.2f | %s / %s | %s / %s | %s | %s / %s | %d / %d |" % (
            title, len(body), header_bytes(headers), nginx_headers, ours["per second"],
            theirs["per second"], theirs["per second"] / ours["per second"],
            milliseconds(ours["p50_us"]), milliseconds(ours["p99_us"]),
            milliseconds(theirs["p50_us"]), milliseconds(theirs["p99_us"]),
            " | ".join(per_request(ours["spent"][kind], ours["requests"]) for kind in kinds),
            per_request(theirs["spent"]["nginx"], theirs["requests"]),
            per_request(theirs["spent"]["wrk"], theirs["requests"]),
            ours["errors"] + ours["status"], theirs["errors"] + theirs["status"]))
    beside = rows[-1][3]["entries"]
    print("\nEntries beside the board page: %d requests, %s (one connection, a pause of %d ms "
          "between its requests)" % (beside["requests"], statuses_text(beside),
                                     options.entry_pause))


def statuses_text(figures):
    return ", ".join("%s x%d" % (status, count) for status, count in
                     sorted(figures["statuses"].items())) or "no answers"


def entries_part(options, store, server, cluster, folder, floor_binary, one, many, record_bytes):
    """One client entering, then 16, beside the lone insert."""
    floor = subprocess.run([floor_binary, store.kind, store.floor, str(options.floor_inserts),
                            str(record_bytes)], check=True, stdout=subprocess.PIPE
                           ).stdout.decode().strip()
    # "floor N inserts: median X us, p99 Y us, T s"
    words = floor.replace(",", "").split()
    floor_median = float(words[4]) / 1000
    floor_p99 = float(words[7]) / 1000
    floor_rate = options.floor_inserts / float(words[9])
    runs = []
    for clients, pool in ((1, one), (options.entry_clients, many)):
        bodies = bodies_file(folder, "entries-%s-%d.txt" % (store.kind, clients), pool)
        meter = Meter(kinds_for([server], cluster))
        threads = min(clients, options.threads)
        figures = Wrk(options, "http://127.0.0.1:%d/" % server.port, "entries.lua",
                      options.entry_seconds, threads, clients, {"BENCH_BODIES": bodies}).figures()
        figures["spent"] = meter.spent(figures["cpu"])
        runs.append((clients, figures))
        print("  %d client(s): %.0f entries a second; %s%s" % (
            clients, figures["per second"], statuses_text(figures),
            "; ran out of games (raise --entry-games)" if figures["exhausted"] else ""),
            flush=True)
    print("\n%s entries (records of %d bytes on average; the floor a row of %d bytes, "
          "%d inserts, %s):\n" % (store.title(), record_bytes, record_bytes,
                                  options.floor_inserts, "bench/insert_floor.c through libpq"
                                  if store.kind == "postgres" else
                                  "bench/insert_floor.c, WAL, synchronous = FULL"))
    kinds = ["server", "postgres", "wrk"] if cluster else ["server", "wrk"]
    print("| run | entries/s | median ms | p99 ms | answers | " +
          " | ".join("CPU ms/entry, %s" % kind for kind in kinds) + " |")
    print("|---" * (5 + len(kinds)) + "|")
    print("| lone durable insert (floor) | %.0f | %.2f | %.2f | | %s |" % (
        floor_rate, floor_median, floor_p99, " | ".join("" for _ in kinds)))
    for clients, figures in runs:
        print("| %d client%s | %.0f | %s | %s | %s | %s |" % (
            clients, "" if clients == 1 else "s", figures["per second"],
            milliseconds(figures["p50_us"]), milliseconds(figures["p99_us"]),
            statuses_text(figures),
            " | ".join(per_request(figures["spent"][kind], figures["requests"]) for kind in kinds)))
    single, several = runs[0][1], runs[1][1]
    print("\n%d clients / 1 client, entries a second: %.2f (target at least 4)" % (
        options.entry_clients, several["per second"] / single["per second"]))
    print("lone submission median / lone insert median: %.2f (target at most 1.3)" % (
        single["p50_us"] / 1000 / floor_median))


def mix_part(options, binaries, games, bodies, cluster, folder):
    """The load mix on each kind of run, before and after taking turns."""
    rows = []
    path = bodies_file(folder, "mix.txt", bodies)
    runs = []
    if cluster:
        for count in options.servers:
            for label, binary in binaries:
                runs.append(("PostgreSQL, %s%s" % (label, "one server" if count == 1
                                                    else "%d servers" % count),
                             "postgres", binary, count))
    if options.store != "postgres":
        for label, binary in binaries:
            runs.append(("SQLite, %sone server" % label, "sqlite", binary, 1))
    for title, kind, binary, count in runs:
        store = Store(kind, folder, cluster, "mix")
        servers = [start_server(binary, store.database) for _ in range(count)]
        try:
            meter = Meter(kinds_for(servers, cluster if kind == "postgres" else None))
            figures = Wrk(options, "http://127.0.0.1:%d/" % servers[0].port, "mix.lua",
                          options.mix_seconds, max(options.threads, count), options.mix_clients,
                          {"BENCH_BODIES": path, "BENCH_EVERY": str(options.every),
                           "BENCH_SECONDS": str(options.mix_seconds), "BENCH_QUIET": "1",
                           "BENCH_PORTS": ",".join(str(server.port) for server in servers)}
                          ).figures()
            spent = meter.spent(figures["cpu"])
            entries = load.listed(servers[0].port, 60)
        finally:
            for server in servers:
                server.stop()
            store.drop()
        sent = {"L%d" % number: game for number, game in enumerate(games)}
        strangers = [entry for entry in entries if entry["name"] not in sent or
                     entry["score"] != sent[entry["name"]].score]
        names = [entry["name"] for entry in entries]
        faults = []
        if figures["acknowledged"] != len(entries):
            faults.append("acknowledged %d, stored %d" % (figures["acknowledged"], len(entries)))
        if len(set(names)) != len(names):
            faults.append("%d stored twice" % (len(names) - len(set(names))))
        if strangers:
            faults.append("not as sent: %r" % strangers[:3])
        bad = {status: n for status, n in figures["statuses"].items()
               if status not in ("200", "201")}
        if bad or figures["errors"]:
            faults.append("answers %s, %d socket errors" % (bad, figures["errors"]))
        print("  %s: %.0f requests a second; %s%s%s" % (
            title, figures["per second"], statuses_text(figures),
            "; ran out of games (raise --mix-games)" if figures["exhausted"] else "",
            "".join("; FAULT: " + fault for fault in faults)), flush=True)
        rows.append((title, figures, spent, len(entries)))
    print("\nThe load mix: wrk -t%d -c%d -d%ds, one request in %d an entry%s:\n" % (
        options.threads, options.mix_clients, options.mix_seconds, options.every,
        ", Accept-Encoding: gzip" if options.gzip else ""))
    kinds = ("server", "postgres", "wrk", "other")
    print("| run | requests a second | median | 99th percentile | acknowledged / stored | " +
          " | ".join("CPU s, " + ("servers" if kind == "server" else kind) for kind in kinds) +
          " |")
    print("|---" * (5 + len(kinds)) + "|")
    for title, figures, spent, stored in rows:
        print("| %s | %.0f | %s ms | %s ms | %d / %d | %s |" % (
            title, figures["per second"], milliseconds(figures["p50_us"]),
            milliseconds(figures["p99_us"]), figures["acknowledged"], stored,
            " | ".join("%.1f" % spent[kind] if kind in spent else "" for kind in kinds)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--parts", default="reads,entries,mix",
                        help="which parts to run, apart by commas: reads, entries, mix")
    parser.add_argument("--store", choices=("both", "sqlite", "postgres"), default="both")
    parser.add_argument("--server", help="the pakupaku-ranking to bench (the release build "
                                         "of this tree, built, by default)")
    parser.add_argument("--game", help="the game whose record header the entries carry "
                                       "(pakupaku of the release build, built, by default)")
    parser.add_argument("--before", metavar="COMMIT",
                        help="the mix also runs the server of this commit, taking turns")
    parser.add_argument("--servers", default="1,2",
                        help="how many servers share PostgreSQL in the mix, a run each")
    parser.add_argument("--games", type=int, default=300, help="replayed games in the ranking")
    parser.add_argument("--claims", type=int, default=300, help="claims in the ranking")
    parser.add_argument("--seconds", type=int, default=5, help="seconds of each read run")
    parser.add_argument("--threads", type=int, default=2, help="wrk threads")
    parser.add_argument("--connections", type=int, default=32, help="wrk connections (reads)")
    parser.add_argument("--gzip", action="store_true",
                        help="send Accept-Encoding: gzip (nginx serves the bytes the server "
                             "answered to it)")
    parser.add_argument("--entry-pause", type=int, default=20,
                        help="ms between entries beside the board page")
    parser.add_argument("--entry-seconds", type=int, default=5)
    parser.add_argument("--entry-clients", type=int, default=16)
    parser.add_argument("--entry-games", type=int, default=4000,
                        help="distinct games for the one-client entries (four times as many "
                             "for the many clients')")
    parser.add_argument("--floor-inserts", type=int, default=1000)
    parser.add_argument("--mix-seconds", type=int, default=10)
    parser.add_argument("--mix-clients", type=int, default=16)
    parser.add_argument("--mix-games", type=int, default=3000)
    parser.add_argument("--every", type=int, default=11,
                        help="one request in this many is an entry in the mix")
    options = parser.parse_args()
    parts = set(options.parts.split(","))
    options.servers = [int(count) for count in options.servers.split(",")]
    postgres = options.store != "sqlite"
    missing = missing_tools(postgres)
    if missing:
        print("missing: %s (Debian packages; tools/install-packages %s installs them, as "
              "tools/test does)" % (", ".join(missing), " ".join(missing)))
        return 1
    targets = ([] if options.server else ["pakupaku-ranking"]) + \
        ([] if options.game else ["pakupaku"])
    if targets:
        load.build(ROOT, targets)
    binary = os.path.abspath(options.server or os.path.join(BUILD, "pakupaku-ranking"))
    game = os.path.abspath(options.game or os.path.join(BUILD, "pakupaku"))
    binaries = [("", binary)]
    if options.before and "mix" in parts:
        binaries = [("before, ", load.build_before(options.before)), ("this tree, ", binary)]
    floor_binary = build_floor() if "entries" in parts else None

    header = load.record_header(game)
    after_count = options.seconds * 1000 // max(1, options.entry_pause) + 50
    sizes = [options.games, after_count, options.entry_games, options.entry_games * 4]
    started = time.monotonic()
    games = load.varied_games(max(sum(sizes), options.mix_games), header)
    print("%d distinct games made in %.1f s" % (len(games), time.monotonic() - started),
          flush=True)
    bodies = [game_body(number, made) for number, made in enumerate(games)]
    slices = []
    at = 0
    for size in sizes:
        slices.append(bodies[at:at + size])
        at += size
    record_bytes = sum(len(made.record) for made in games) // len(games)
    chance = random.Random(1)
    claims = [claim_body(number, score) for number, score in
              enumerate(chance.sample(range(0, 2 ** 31), options.claims))]

    scratch = tempfile.mkdtemp(prefix="pakupaku-wrk.")
    cluster = None
    try:
        if postgres:
            cluster = Cluster()
            print("PostgreSQL: " + ", ".join("%s=%s" % (setting, cluster.psql("SHOW " + setting))
                                             for setting in ("fsync", "synchronous_commit",
                                                             "full_page_writes")))
        kinds = (["sqlite"] if options.store != "postgres" else []) + \
            (["postgres"] if postgres else [])
        if parts & {"reads", "entries"}:
            for kind in kinds:
                store = Store(kind, scratch, cluster)
                server = start_server(binary, store.database)
                try:
                    statuses = post_all(server.port, slices[0] + claims)
                    print("%s: %d games and %d claims entered: %s" % (
                        store.title(), options.games, options.claims, statuses), flush=True)
                    on_cluster = cluster if kind == "postgres" else None
                    if "reads" in parts:
                        reads_part(options, store, server, on_cluster, scratch, slices[1])
                    if "entries" in parts:
                        entries_part(options, store, server, on_cluster, scratch, floor_binary,
                                     slices[2], slices[3], record_bytes)
                finally:
                    server.stop()
                    store.drop()
        if "mix" in parts:
            mix_part(options, binaries, games[:options.mix_games], bodies[:options.mix_games],
                     cluster, scratch)
    finally:
        if cluster:
            cluster.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
