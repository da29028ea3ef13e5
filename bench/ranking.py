#!/usr/bin/env python3
"""Figures for the ranking server (pakupaku-ranking) of the release build.

1. Replayed-record submissions per second, over HTTP, one client after the
   other, beside a floor: the same durable SQLite inserts (write-ahead log,
   synchronous=FULL, one transaction an entry) without HTTP or replay.
   Target: a submission costs at most 1.5 times the floor's insert.
2. The ranking page's time (/~hakoniwa/index.htm, first and a deep page) with
   10,000 and 1,000,000 entries, beside the same queries alone, and the query
   plan of the page's query, which must read an index rather than scan.

Timing is a median of many runs; nothing here is a pass/fail test.
"""
import base64
import http.client
import json
import os
import random
import re
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAMES = os.path.join(ROOT, "tests", "games")
BUILD = os.path.join(ROOT, "build", "release")
GAME = os.path.join(BUILD, "pakupaku")
SERVER = os.path.join(BUILD, "pakupaku-ranking")
SUBMISSIONS = int(os.environ.get("BENCH_SUBMISSIONS", "300"))
PAGE_RUNS = int(os.environ.get("BENCH_RUNS", "200"))
SIZES = [int(size) for size in os.environ.get("BENCH_SIZES", "10000,1000000").split(",")]

# The page's queries, as the store asks them for a page of the all-time
# board: 51 entries (one more tells whether a next page exists), first and
# after a cursor (the rest of the cursor's ties, then the lower scores), and
# their ranks, summed from the table of how many entries hold each score: the
# first entry's from every score above it, each next score's from the scores
# between it and the one above.
COLUMNS = ("SELECT id, name, score, year, month, week, password, proof, entered, board "
           "FROM entries WHERE board = 'proved' AND")
TOP = COLUMNS + " score >= 0 ORDER BY score DESC, id LIMIT 51"
TIES_AFTER = COLUMNS + " score = ? AND id > ? AND score >= 0 ORDER BY id LIMIT 51"
BELOW = COLUMNS + " score < ? AND score >= 0 ORDER BY score DESC, id LIMIT 51"
HIGHER = ("SELECT coalesce(sum(entries), 0) FROM score_counts WHERE board = 'proved' AND "
          "board_month = 0 AND score > ?")
BETWEEN = (HIGHER + " AND score <= ?")
# The floor keys each row by its record (a game's identity is the server's to
# make; its replay is the submission's own work).
INSERT = ("INSERT INTO entries (name, score, year, month, week, password, proof, entered, "
          "entered_month, record, board, game_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
          "'proved', ?) ON CONFLICT (board, game_key) WHERE board <> 'none' DO NOTHING")


def build():
    subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release", "--target", "pakupaku",
                    "pakupaku-ranking"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


class Server:
    """pakupaku-ranking on a free loopback port, stopped at the end."""

    def __init__(self, database):
        self.process = subprocess.Popen(
            [SERVER, "--listen", "127.0.0.1:0", "--database", database,
             "--per-minute", "1000000"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.process.kill()
            raise RuntimeError("the server did not start: " + line +
                               self.process.stderr.read().decode())
        self.connection = http.client.HTTPConnection("127.0.0.1", int(found.group(1)))

    def request(self, method, path, body=None):
        # The server closes a connection after a few requests; open another.
        for attempt in range(2):
            try:
                self.connection.request(method, path, body,
                                        {"Content-Type": "application/json"} if body else {})
                response = self.connection.getresponse()
                return response.status, response.read()
            except (http.client.HTTPException, ConnectionError):
                self.connection.close()
                if attempt:
                    raise

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=20)


def records(count, scratch):
    """`count` records of different games, made by the game's own --record:
    the scripted won game with one fewer added in week k wherever bit k of the
    game's number is set, each of which still clears with 13 (the ranking
    keeps one entry a game, whatever bytes it comes in)."""
    with open(os.path.join(GAMES, "won.txt"), "rb") as source:
        lines = source.read().split(b"\n")[:-1]
    weeks = [(lines[at], int(lines[at + 1])) for at in range(0, len(lines), 2)]
    assert count <= 1 << len(weeks)
    made = []
    for at in range(count):
        path = os.path.join(scratch, "game.rec")
        game = b"".join(b"%s\n%d\n" % (population, amount - (at >> week & 1))
                        for week, (population, amount) in enumerate(weeks))
        subprocess.run([GAME, "--record", path], input=game + b"5\n", cwd=scratch,
                       stdout=subprocess.DEVNULL, check=True)
        with open(path, "rb") as record:
            made.append(record.read())
        for name in os.listdir(scratch):
            os.remove(os.path.join(scratch, name))
    return made


def submissions(scratch):
    """Each replayed submission over HTTP, and beside it, in turn, the floor's
    insert of the same row into the same schema (made by the server itself)
    as its own durable transaction on the same disk, so that both meet the
    same drift in the disk's pace."""
    games = os.path.join(scratch, "games")
    os.mkdir(games)
    made = records(SUBMISSIONS, games)
    floor_path = os.path.join(scratch, "floor.db")
    Server(floor_path).stop()
    floor = sqlite3.connect(floor_path, isolation_level=None)
    floor.execute("PRAGMA journal_mode = WAL")
    floor.execute("PRAGMA synchronous = FULL")
    server = Server(os.path.join(scratch, "submit.db"))
    served = []
    inserted = []
    now = int(time.time())
    try:
        for record in made:
            body = json.dumps({"name": "bench", "record": base64.b64encode(record).decode()})
            start = time.perf_counter()
            status, answer = server.request("POST", "/~hakoniwa/entries", body.encode())
            served.append(time.perf_counter() - start)
            if status != 201:
                raise RuntimeError("submission answered %d: %s" % (status, answer))
            start = time.perf_counter()
            floor.execute(INSERT, ("bench", 13, 1, 5, 3, "KN848880", "replayed", now, 202612,
                                   record, record))
            inserted.append(time.perf_counter() - start)
    finally:
        server.stop()
        floor.close()

    per_submission = statistics.median(served)
    per_insert = statistics.median(inserted)
    ratio = per_submission / per_insert
    print("replayed submissions: %d, %.0f a second (median %.2f ms each); floor: durable "
          "inserts %.0f a second (median %.2f ms each); %.2f times the floor (target at most "
          "1.5: %s)" % (len(made), 1 / per_submission, per_submission * 1000, 1 / per_insert,
                        per_insert * 1000, ratio, "holds" if ratio <= 1.5 else "MISSED"))


def fill(path, count):
    """A ranking of `count` replayed entries (each of a game of its own, whose
    record the pages never read) with scores spread from 0 to 2000, made by
    the server's schema and filled in one transaction."""
    Server(path).stop()
    database = sqlite3.connect(path, isolation_level=None)
    random.seed(count)
    now = int(time.time())
    database.execute("BEGIN")
    database.executemany(
        "INSERT INTO entries (name, score, year, month, week, password, proof, entered, "
        "entered_month, record, board, game_key) VALUES (?, ?, 1, 5, 3, 'PPPPPPPP', 'replayed', "
        "?, ?, NULL, 'proved', ?)",
        (("n%d" % at, random.randint(0, 2000), now - at, 202612, b"game %d" % at)
         for at in range(count)))
    database.execute("COMMIT")
    database.close()


def median_ms(step, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        step()
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000


def pages(scratch):
    for count in SIZES:
        path = os.path.join(scratch, "page-%d.db" % count)
        fill(path, count)
        database = sqlite3.connect(path)
        # A cursor half-way down the board, for a deep page.
        middle = database.execute(
            "SELECT score, id FROM entries ORDER BY score DESC, id LIMIT 1 OFFSET ?",
            (count // 2,)).fetchone()

        def ranks(rows):
            database.execute(HIGHER, (rows[0][2],)).fetchone()
            for above, row in zip(rows, rows[1:]):
                if row[2] != above[2]:
                    database.execute(BETWEEN, (row[2], above[2])).fetchone()

        def query_top():
            ranks(database.execute(TOP).fetchall())

        def query_deep():
            rows = database.execute(TIES_AFTER, middle).fetchall()
            rows += database.execute(BELOW, middle[:1]).fetchall()[:51 - len(rows)]
            ranks(rows)

        plan = "; ".join(row[3] for row in database.execute("EXPLAIN QUERY PLAN " + TOP))
        rank_plan = "; ".join(row[3] for row in database.execute("EXPLAIN QUERY PLAN " + HIGHER,
                                                                  (1000,)))
        deep_plan = "; ".join(row[3] for row in database.execute("EXPLAIN QUERY PLAN " + BELOW,
                                                                  middle[:1]))
        top_query = median_ms(query_top, PAGE_RUNS)
        deep_query = median_ms(query_deep, PAGE_RUNS)
        server = Server(path)
        try:
            deep_path = "/~hakoniwa/index.htm?after=%d-%d" % middle

            def get(address):
                status, _ = server.request("GET", address)
                if status != 200:
                    raise RuntimeError("%s answered %d" % (address, status))

            top_page = median_ms(lambda: get("/~hakoniwa/index.htm"), PAGE_RUNS)
            deep_page = median_ms(lambda: get(deep_path), PAGE_RUNS)
        finally:
            server.stop()
        database.close()
        print("%d entries: first page %.2f ms (query alone %.2f ms); page half-way down "
              "%.2f ms (query alone %.2f ms)" % (count, top_page, top_query, deep_page,
                                                  deep_query))
        print("  plan of the page's query: %s" % plan)
        print("  plan of the page half-way down: %s" % deep_plan)
        print("  plan of a rank: %s" % rank_plan)
        uses_index = all("USING" in text and "TEMP B-TREE" not in text
                         for text in (plan, deep_plan, rank_plan))
        print("  served by index, not a scan: %s" % ("holds" if uses_index else "MISSED"))


def main():
    build()
    with tempfile.TemporaryDirectory(prefix="pakupaku-ranking-bench.") as scratch:
        submissions(scratch)
        pages(scratch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
