#!/usr/bin/env python3
"""The documented deployment, run: nginx with doc/nginx.conf over HTTPS in
front of two pakupaku-ranking servers on one PostgreSQL database (each case
a database of its own in the cluster tests/postgres_cluster started).

The proxy holds the limit of entries per client address for both servers,
by the address it sees, whatever X-Forwarded-For a client sends; it appends
that address to X-Forwarded-For, where a server started with --trust-proxy
counts it; it passes the browser's Host, which the server's Origin check
compares; and slow or silent clients wait in nginx, not in the servers,
while another client is answered. An entry that is not JSON is answered 400
by a server, so 400 shows an entry that got through and 429 one held back.

Exits 77 (skipped, for ctest) when nginx or PostgreSQL is not installed.
Prints how long the answer behind the slow clients took, which it does not
bound: it checks that the answer came while the crowd was still held.
"""
import argparse
import math
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nginx_proxy  # noqa: E402

ENTRIES = "/~hakoniwa/entries"
LISTING = "/~hakoniwa/entries.json"
# The configuration's limit of entries: 10 a minute, 5 more at once.
BURST = 5
RATE_PER_SECOND = 10 / 60

options = None


def psql(address, statement):
    found = sorted(os.listdir("/usr/lib/postgresql")) if os.path.isdir("/usr/lib/postgresql") \
        else []
    program = shutil.which("psql") or os.path.join("/usr/lib/postgresql", found[-1], "bin", "psql")
    subprocess.run([program, "-q", "-X", "-v", "ON_ERROR_STOP=1", address, "-c", statement],
                   check=True, stdout=subprocess.DEVNULL)


class Server:
    """pakupaku-ranking behind the proxy, as the configuration's comment
    starts it but for its own limit of entries, its log in a file."""

    def __init__(self, database, folder, number, per_minute):
        self.log_file = os.path.join(folder, "server%d.log" % number)
        with open(self.log_file, "wb") as log:
            self.process = subprocess.Popen(
                [os.path.join(options.build, "pakupaku-ranking"), "--listen", "127.0.0.1:0",
                 "--database", database, "--trust-proxy", "--per-minute", str(per_minute)],
                stdout=subprocess.PIPE, stderr=log)
        line = self.process.stdout.readline().decode()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.stop()
            raise RuntimeError("the server did not start: " + line + self.log())
        self.port = int(found.group(1))

    def log(self):
        with open(self.log_file) as file:
            return file.read()

    def posts(self):
        return len(re.findall(r"^POST ", self.log(), re.MULTILINE))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class Deployment(unittest.TestCase):
    """Each case: a database of its own, two servers on it allowing each
    address `per_minute` entries, nginx in front."""

    per_minute = 1000000

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="pakupaku-proxied.")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        name = "proxied_%d_%d" % (os.getpid(), int(time.time() * 1000))
        psql(options.cluster, "CREATE DATABASE " + name)
        self.addCleanup(psql, options.cluster, "DROP DATABASE " + name)
        database = options.cluster.rsplit("/", 1)[0] + "/" + name
        self.servers = []
        for number in range(2):
            self.servers.append(Server(database, self.folder, number, self.per_minute))
            self.addCleanup(self.servers[-1].stop)
        self.proxy = nginx_proxy.Proxy([server.port for server in self.servers])
        self.addCleanup(self.proxy.stop)

    def ask(self, method, path, source, headers=None, body=None):
        """One request through the proxy on a connection of its own from the
        loopback address `source`: its status and body."""
        connection = self.proxy.connection(30, source)
        try:
            sent = {"Host": nginx_proxy.SERVER_NAME}
            if body is not None:
                sent["Content-Type"] = "application/json"
            sent.update(headers or {})
            connection.request(method, path, body, sent)
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()


class ProxiedRankingTest(Deployment):
    """The deployment as documented: the proxy alone limits entries."""

    def test_entries_past_the_rate_are_held_back_by_the_proxy_for_both_servers(self):
        # Entries from one address until a few have been held back; past the
        # burst, every other one names another client in its own
        # X-Forwarded-For, which does not make it another address.
        started = time.monotonic()
        statuses = []
        while statuses.count(429) < 4 and len(statuses) < 40:
            forged = len(statuses) > BURST and len(statuses) % 2
            headers = {"X-Forwarded-For": "203.0.113.%d" % len(statuses)} if forged else {}
            statuses.append(self.ask("POST", ENTRIES, "127.0.0.1", headers, b"not JSON")[0])
        took = time.monotonic() - started
        admitted = statuses.count(400)
        # The bucket lets 1 + BURST through at once and refills at the rate,
        # however slowly this machine sent them.
        most = 1 + BURST + math.ceil(took * RATE_PER_SECOND)
        self.assertEqual(statuses[:1 + BURST], [400] * (1 + BURST), statuses)
        self.assertEqual(set(statuses), {400, 429}, statuses)
        self.assertLessEqual(admitted, most, "%s in %.1f s" % (statuses, took))
        # Each server took some of the admitted entries and saw none of the
        # rest: the proxy answered those itself, whichever server was next.
        posts = [server.posts() for server in self.servers]
        self.assertEqual(sum(posts), admitted, posts)
        self.assertTrue(all(posts), posts)
        # Another address is still let in.
        self.assertEqual(self.ask("POST", ENTRIES, "127.0.0.2", body=b"not JSON")[0], 400)

    def test_what_the_proxy_passes_and_refuses(self):
        # Each case from an address of its own, far from the limit. A
        # server's answers are JSON; nginx's own are a page of HTML.
        cases = [
            ("a page of the ranking's own origin", "127.0.0.3",
             {"Origin": "https://" + nginx_proxy.SERVER_NAME}, b"not JSON", 400, "server"),
            ("a page of another origin", "127.0.0.4",
             {"Origin": "https://elsewhere.example"}, b"not JSON", 403, "server"),
            ("a body past client_max_body_size", "127.0.0.5", {}, b"x" * (97 * 1024), 413,
             "nginx"),
            ("the listing", "127.0.0.6", {}, None, 200, "server"),
        ]
        for what, source, headers, body, status, answerer in cases:
            with self.subTest(what):
                got, answer = self.ask("POST" if body else "GET", ENTRIES if body else LISTING,
                                       source, headers, body)
                self.assertEqual(got, status, answer[:200])
                self.assertEqual("server" if answer.startswith(b"{") else "nginx", answerer,
                                 answer[:200])

    def test_a_client_is_answered_while_a_thousand_wait_silent_and_64_trickle(self):
        limit = nginx_proxy.raise_file_limit()
        self.assertGreater(limit, 1100, "too few open files allowed for the crowd")
        silent = [socket.create_connection(("127.0.0.1", self.proxy.port), timeout=30)
                  for _ in range(1000)]
        context = self.proxy.context()
        request = ("GET %s HTTP/1.1\r\nHost: %s\r\nX-Padding: " %
                   (LISTING, nginx_proxy.SERVER_NAME)).encode()
        trickling = [context.wrap_socket(
            socket.create_connection(("127.0.0.1", self.proxy.port), timeout=30))
            for _ in range(64)]
        stop = threading.Event()
        failures = []

        def trickle():
            at = 0
            while not stop.is_set():
                byte = request[at:at + 1] or b"x"
                for connection in trickling:
                    try:
                        connection.send(byte)
                    except OSError as error:
                        failures.append(error)
                at += 1
                stop.wait(2)
        trickler = threading.Thread(target=trickle)
        trickler.start()
        try:
            # Every trickling client has sent its second byte.
            time.sleep(2.5)
            asked = time.monotonic()
            status, answer = self.ask("GET", LISTING, "127.0.0.1")
            waited = time.monotonic() - asked
            print("answered behind 1000 silent and 64 trickling clients in %.0f ms" %
                  (waited * 1000), flush=True)
            self.assertEqual(status, 200, answer[:200])
            # The crowd was still there when the answer came: nginx had
            # neither answered nor closed any of it.
            self.assertEqual(failures, [])
            crowd = select.poll()
            for connection in silent + trickling:
                crowd.register(connection, select.POLLIN)
            given_up = crowd.poll(0)
            self.assertEqual(len(given_up), 0, "connections given up before the answer")
        finally:
            stop.set()
            trickler.join()
            for connection in silent + trickling:
                connection.close()


class ForwardedAddressTest(Deployment):
    """Servers that allow each address one entry, so that they show which
    address the proxy named in X-Forwarded-For."""

    per_minute = 1

    def test_each_server_counts_the_client_s_address_not_the_proxy_s(self):
        # Of three entries one server takes two, whichever way they are
        # shared: from two addresses, both are let in; were the proxy's own
        # address counted, one would be 429.
        plain = [self.ask("POST", ENTRIES, source, body=b"not JSON")[0]
                 for source in ("127.0.0.7", "127.0.0.8", "127.0.0.9")]
        self.assertEqual(plain, [400, 400, 400])
        # A client's own X-Forwarded-For, naming an address that has sent
        # its entry, comes first, and the server counts the one the proxy
        # appended: were the client's word taken, one of two such entries
        # would be 429 whichever server took them.
        forged = [self.ask("POST", ENTRIES, source, {"X-Forwarded-For": "127.0.0.7"},
                           b"not JSON")[0] for source in ("127.0.0.10", "127.0.0.11")]
        self.assertEqual(forged, [400, 400])


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True,
                        help="the build folder holding pakupaku-ranking")
    parser.add_argument("--postgres-state", required=True,
                        help="the folder where tests/postgres_cluster started its cluster")
    options, rest = parser.parse_known_args()
    if not nginx_proxy.installed():
        print("nginx is not installed (no %s): skipped" % nginx_proxy.NGINX)
        return nginx_proxy.SKIPPED
    address = os.path.join(options.postgres_state, "address")
    if not os.path.exists(address):
        print("no PostgreSQL cluster (PostgreSQL is not installed): skipped")
        return nginx_proxy.SKIPPED
    with open(address) as file:
        options.cluster = file.read().strip()
    run = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if run.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
