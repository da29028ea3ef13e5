#!/usr/bin/env python3
"""Figures for the release build over a fixed set of scripted games.

For each game (standard input from a file, in a fresh temporary directory):
wall time per game against a floor that only copies the game's recorded
output (and, for a game that saves files, also saves the same files as
durably as the game does: a save flushed to the disk costs the same to any
program), system calls by kind, heap allocations after start-up, peak
resident memory, and the executable's size. Prints each target and whether it holds.
Timing is a median of many runs; nothing here is a pass/fail test.
"""
import collections
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAMES = os.path.join(ROOT, "tests", "games")
BUILD = os.path.join(ROOT, "build", "release")
GAME = os.path.join(BUILD, "pakupaku")
FLOOR = os.path.join(BUILD, "bench-floor")
RUNS = int(os.environ.get("BENCH_RUNS", "300"))


def build():
    subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cc", "-O2", "-o", FLOOR, os.path.join(ROOT, "bench", "floor.c")], check=True)


# The games played, each a whole standard input made of a scripted game of
# tests/games (described in its README) and the answers after it.
BENCH_GAMES = [
    ("lost", "lost.txt", b""),
    ("won-play-on", "won.txt", b"0\n0\nk\n"),  # plays on to the final panel at turn 20
    ("won-stop", "won.txt", b"5\n"),  # stops at the continue prompt
]


def write_scripts(scratch):
    """Writes each game's whole input to a file of its own; returns the
    games' names and files."""
    scripts = []
    for name, script, answers in BENCH_GAMES:
        path = os.path.join(scratch, name + ".txt")
        with open(os.path.join(GAMES, script), "rb") as source, open(path, "wb") as whole:
            whole.write(source.read() + answers)
        scripts.append((name, path))
    return scripts


def fresh_directory(directory):
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.remove(path)


def run_once(command, script, directory):
    """Runs one game; returns its wall time in seconds."""
    fresh_directory(directory)
    with open(script, "rb") as stdin:
        start = time.perf_counter()
        subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, cwd=directory)
        return time.perf_counter() - start


def peak_resident(command, script, directory, runs=15):
    """The peak resident memory of a run in KiB, as the system's time command
    reports it (a fork of this interpreter would inflate it): the median of a
    few runs, since where the system places the mappings moves it a little."""
    peaks = []
    report = os.path.join(directory, "..", "peak.txt")
    for _ in range(runs):
        fresh_directory(directory)
        with open(script, "rb") as stdin:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, stdin=stdin,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=directory)
        with open(report) as text:
            peaks.append(int(text.read().split()[-1]))
    return statistics.median(peaks)


def measure(command, script, directory):
    times = [run_once(command, script, directory) for _ in range(RUNS)]
    if not os.path.exists("/usr/bin/time"):
        return statistics.median(times), None
    return statistics.median(times), peak_resident(command, script, directory)


def system_calls(script, directory):
    """Counts the game's system calls by kind, and those from its first read
    of standard input on (the turn loop) by kind and descriptor."""
    fresh_directory(directory)
    trace = os.path.join(directory, "..", "trace.txt")
    with open(script, "rb") as stdin:
        subprocess.run(["strace", "-f", "-o", trace, GAME], stdin=stdin, cwd=directory,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    every = collections.Counter()
    loop = collections.Counter()
    in_loop = False
    with open(trace) as lines:
        for line in lines:
            match = re.match(r"(?:\d+\s+)?(\w+)\((\d*)", line)
            if not match:
                continue
            name, first = match.group(1), match.group(2)
            every[name] += 1
            if name == "read" and first == "0":
                in_loop = True
            if in_loop:
                loop[name + ("(%s)" % first if name in ("read", "write") else "")] += 1
    os.remove(trace)
    return every, loop


def allocations(script, directory):
    fresh_directory(directory)
    with open(script, "rb") as stdin:
        result = subprocess.run(["valgrind", GAME], stdin=stdin, cwd=directory,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    match = re.search(r"total heap usage: ([\d,]+) allocs", result.stderr)
    return int(match.group(1).replace(",", "")) if match else None


def verdict(holds):
    return "holds" if holds else "MISSED"


def main():
    build()
    size = os.path.getsize(GAME)
    print("executable: %s, %d bytes" % (os.path.relpath(GAME, ROOT), size))
    print("runs per figure: %d (BENCH_RUNS)" % RUNS)
    with tempfile.TemporaryDirectory() as scratch:
        directory = os.path.join(scratch, "play")
        os.mkdir(directory)
        # Start-up alone: a run whose input ends at the first question.
        empty = os.path.join(scratch, "empty.txt")
        open(empty, "wb").close()
        baseline = shutil.which("valgrind") and allocations(empty, directory)
        for game, script in write_scripts(scratch):
            print("\n== %s" % game)
            fresh_directory(directory)
            with open(script, "rb") as stdin:
                recorded = subprocess.run([GAME], stdin=stdin, cwd=directory,
                                          capture_output=True)
            recording = os.path.join(scratch, "recorded.out")
            with open(recording, "wb") as out:
                out.write(recorded.stdout)
            console_lines = recorded.stdout.count(b"\r\n") + 1
            saved = [f for f in os.listdir(directory)]
            print("exit status %d, %d bytes of output in %d console lines, files saved: %s"
                  % (recorded.returncode, len(recorded.stdout), console_lines,
                     ", ".join(saved) if saved else "none"))

            # The files the game saved, kept for the floor that saves them too.
            kept = os.path.join(scratch, "kept")
            shutil.rmtree(kept, ignore_errors=True)
            os.mkdir(kept)
            for name in saved:
                shutil.copy(os.path.join(directory, name), kept)
            saved_copies = [os.path.join(kept, name) for name in saved]

            game_time, game_peak = measure([GAME], script, directory)
            copy_time, floor_peak = measure([FLOOR, recording], script, directory)
            if saved:
                # The same result includes the saved files, flushed to the disk
                # as the game flushes them; the copy alone is shown beside it.
                floor_time, _ = measure([FLOOR, recording] + saved_copies, script, directory)
                print("floor: copy the output %.3f ms, and save the same files as durably "
                      "%.3f ms" % (copy_time * 1e3, floor_time * 1e3))
            else:
                floor_time = copy_time
            ratio = game_time / floor_time
            print("wall time: %.3f ms per game, floor %.3f ms, ratio %.2f (target <= 1.30: %s)"
                  % (game_time * 1e3, floor_time * 1e3, ratio, verdict(ratio <= 1.30)))
            if game_peak is None:
                print("peak resident: /usr/bin/time is not installed")
            else:
                memory = game_peak / floor_peak
                print("peak resident: %.0f KiB, floor %.0f KiB, ratio %.2f (target <= 1.50: %s)"
                      % (game_peak, floor_peak, memory, verdict(memory <= 1.50)))

            if shutil.which("strace"):
                every, loop = system_calls(script, directory)
                print("system calls in all: %d (%s)" % (sum(every.values()), ", ".join(
                    "%s %d" % kind for kind in sorted(every.items()))))
                print("from the first read of standard input on: %s" % ", ".join(
                    "%s %d" % kind for kind in sorted(loop.items())))
                stdout_writes = loop.get("write(1)", 0)
                # Every record is one write; the stop line and the closing line
                # end are one write each.
                expected = console_lines
                others = {k: v for k, v in loop.items()
                          if not (k.startswith("read(") or k.startswith("write(")
                                  or k in ("exit_group", "openat", "close", "newfstatat",
                                           "ftruncate", "lseek", "fsync", "fchmod", "rename",
                                           "renameat", "unlink", "fstat"))}
                print("writes to standard output %d for about %d console lines (target: one "
                      "per record: %s); other calls in the turn loop: %s"
                      % (stdout_writes, expected, verdict(stdout_writes <= expected + 2),
                         others or "none"))
            else:
                print("system calls: strace is not installed")

            if baseline is not None and shutil.which("valgrind"):
                total = allocations(script, directory)
                after = total - baseline
                print("heap allocations: %d in all, %d at start-up, %d after it (target 0: %s)"
                      % (total, baseline, after, verdict(after == 0)))
            else:
                print("heap allocations: valgrind is not installed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
