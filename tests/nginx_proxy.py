"""nginx in front of pakupaku-ranking servers, run from doc/nginx.conf itself.

The file is the one the README and the manual page show. A run takes it as it
is but for the few lines that name this machine's places, each replaced
exactly once (or the run stops, saying which line it no longer finds):
the two listening ports become free loopback ports, the upstream's two
servers the servers' own ports, and the certificate a self-signed one made
for the run. A load from one address may also lift the rate of entries.

nginx runs unprivileged: as the user who runs the tests, or as nobody when
that is root, with its prefix, logs and temporary files in a folder of its
own, and its worker given room for a few thousand connections.
"""
import http.client
import os
import resource
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONFIGURATION = os.path.join(ROOT, "doc", "nginx.conf")
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"
# The name the configuration's server answers to.
SERVER_NAME = "ranking.example.org"
# The exit status that tells ctest a test was skipped.
SKIPPED = 77


def installed():
    return os.access(NGINX, os.X_OK)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def raise_file_limit(wanted=8192):
    """Raises this process's limit of open files to `wanted`, or as high as
    it may go; nginx, started from here, inherits it."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    goal = wanted if hard == resource.RLIM_INFINITY else min(wanted, hard)
    if soft < goal:
        resource.setrlimit(resource.RLIMIT_NOFILE, (goal, hard))
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def substituted(text, replacements):
    """`text` with each (line, replacement) pair applied; a line the
    configuration no longer holds exactly once stops the run."""
    for line, replacement in replacements:
        found = text.count(line)
        if found != 1:
            raise RuntimeError("doc/nginx.conf holds %r %d times, not once" % (line, found))
        text = text.replace(line, replacement)
    return text


class Proxy:
    """nginx with doc/nginx.conf on two free loopback ports, in front of the
    servers on `upstreams` (two ports). `entries_per_second`, when given,
    replaces the rate of entries an address may send (for a load that comes
    from one address). Use it in a with statement: it stops nginx and
    removes its folder at the end."""

    def __init__(self, upstreams, entries_per_second=None):
        assert len(upstreams) == 2
        self.folder = tempfile.mkdtemp(prefix="pakupaku-nginx.")
        self.process = None
        try:
            self._start(upstreams, entries_per_second)
        except BaseException:
            self.stop()
            raise

    def _start(self, upstreams, entries_per_second):
        os.chmod(self.folder, 0o755)
        certificate = os.path.join(self.folder, "ranking.pem")
        key = os.path.join(self.folder, "ranking.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=" + SERVER_NAME, "-keyout", key, "-out", certificate],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(CONFIGURATION) as file:
            text = file.read()
        # A free port can be taken by someone else before nginx binds it: a
        # few tries, each on other ports.
        for attempt in range(5):
            self.port, self.plain_port = free_port(), free_port()
            replacements = [
                ("listen 443 ssl;", "listen 127.0.0.1:%d ssl;" % self.port),
                ("listen 80;", "listen 127.0.0.1:%d;" % self.plain_port),
                ("server 127.0.0.1:8080;", "server 127.0.0.1:%d;" % upstreams[0]),
                ("server 127.0.0.1:8081;", "server 127.0.0.1:%d;" % upstreams[1]),
                ("/etc/ssl/certs/ranking.pem", certificate),
                ("/etc/ssl/private/ranking.key", key),
            ]
            if entries_per_second:
                replacements.append(("rate=10r/m", "rate=%dr/s" % entries_per_second))
            self._write(substituted(text, replacements))
            if self._serve():
                return
        raise RuntimeError("nginx did not start:\n" + self.errors())

    def _write(self, site):
        site_file = os.path.join(self.folder, "pakupaku-ranking.conf")
        with open(site_file, "w") as file:
            file.write(site)
        temporary = os.path.join(self.folder, "temporary")
        os.makedirs(temporary, exist_ok=True)
        # The main context a Debian host's /etc/nginx/nginx.conf gives the
        # file, with everything nginx writes in this folder.
        with open(os.path.join(self.folder, "nginx.conf"), "w") as file:
            file.write(
                "worker_processes 1;\n"
                "worker_rlimit_nofile 8192;\n"
                "pid %(folder)s/nginx.pid;\n"
                "error_log %(folder)s/error.log notice;\n"
                "events { worker_connections 4096; }\n"
                "http {\n"
                "    access_log %(folder)s/access.log;\n"
                "    client_body_temp_path %(temporary)s/body;\n"
                "    proxy_temp_path %(temporary)s/proxy;\n"
                "    fastcgi_temp_path %(temporary)s/fastcgi;\n"
                "    uwsgi_temp_path %(temporary)s/uwsgi;\n"
                "    scgi_temp_path %(temporary)s/scgi;\n"
                "    include %(site)s;\n"
                "}\n" % {"folder": self.folder, "temporary": temporary, "site": site_file})
        if os.geteuid() == 0:
            subprocess.run(["chown", "-R", "nobody", self.folder], check=True)

    def _serve(self):
        command = [NGINX, "-p", self.folder + "/", "-e", os.path.join(self.folder, "error.log"),
                   "-c", os.path.join(self.folder, "nginx.conf"), "-g", "daemon off;"]
        if os.geteuid() == 0:
            command = ["runuser", "-u", "nobody", "--"] + command
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                self.process = None
                return False
            if self._answers():
                return True
            time.sleep(0.05)
        self.stop()
        return False

    def _answers(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1), \
                    socket.create_connection(("127.0.0.1", self.plain_port), timeout=1):
                return True
        except OSError:
            return False

    def connection(self, timeout, source="127.0.0.1"):
        """An HTTPS connection to the proxy from the loopback address
        `source`, trusting the run's own certificate."""
        return http.client.HTTPSConnection("127.0.0.1", self.port, timeout=timeout,
                                           source_address=(source, 0), context=self.context())

    def context(self):
        context = ssl.create_default_context(cafile=os.path.join(self.folder, "ranking.pem"))
        context.check_hostname = False
        return context

    def errors(self):
        try:
            with open(os.path.join(self.folder, "error.log")) as file:
                return file.read()
        except OSError:
            return ""

    def stop(self):
        if self.process is not None:
            # nginx's master, named in its pid file (under runuser, a child of
            # the process started here), ends its workers, then itself.
            try:
                with open(os.path.join(self.folder, "nginx.pid")) as file:
                    os.kill(int(file.read()), signal.SIGQUIT)
            except (OSError, ValueError):
                self.process.kill()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process = None
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()
