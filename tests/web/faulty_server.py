"""A static server of the web page's site on 127.0.0.1 that can fail one of
its files the first time it is asked for: an HTTP error status, a body
that breaks off or stalls, a body that is not the file, the page of an
older build or the loader of another one. Later requests get the file as
it is, so the page's Try again can show that it loads afresh. A test can
also have it serve another build from then on (GET /__kv/new-build, the
site as given with_build; with ?worker=held, its service worker's script
is held unanswered until the server stops, so the update never completes), fail the page's next request with HTTP 500
(GET /__kv/fail-page) or stop, so that the browser finds no network
(GET /__kv/offline). Each of these is in force before its answer is sent,
so the test's next request meets it: once offline, no connection is taken
and a request on one the browser opened before gets no answer."""

import functools
import glob
import http.server
import math
import os
import threading
import time

# The fault: what the server does instead of sending the file.
FAULTS = ("404", "500", "truncated", "stalled", "html", "old-page", "other-loader")
OLD_BUILD = "0123456789abcdef"


def site_file(site, role):
    """The site's name of the page, the loader or the program."""
    if role == "page":
        return "index.html"
    pattern = "kvillerbo-*.js" if role == "loader" else "kvillerbo-*.wasm"
    found = glob.glob(os.path.join(site, pattern))
    if len(found) != 1:
        raise RuntimeError("%s in %s: %s" % (pattern, site, found))
    return os.path.basename(found[0])


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def translate_path(self, path):
        self.directory = self.server.site
        return super().translate_path(path)

    def do_GET(self):
        server = self.server
        name = self.path.split("?")[0].lstrip("/") or "index.html"
        if name in ("__kv/new-build", "__kv/offline", "__kv/fail-page"):
            if name == "__kv/new-build":
                server.worker_held = self.path.endswith("?worker=held")
                server.site = server.next_site
            elif name == "__kv/fail-page":
                with server.lock:
                    server.fault, server.fault_file, server.faults_left = "500", "index.html", 1
            else:
                server.close()
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if server.closed:
            # Offline: a connection the browser opened before (a preconnect,
            # say) is closed unanswered, as a network that went away.
            self.close_connection = True
            return
        if name == "sw.js" and server.worker_held:
            server.released.wait(120)
            self.close_connection = True
            return
        with server.lock:
            server.requests.append(name)
            faulty = name == server.fault_file and server.faults_left > 0
            if faulty:
                server.faults_left -= 1
        if not faulty:
            return super().do_GET()
        fault = server.fault
        if fault in ("404", "500"):
            self.send_error(int(fault))
            return
        with open(os.path.join(server.site, name), "rb") as f:
            data = f.read()
        if fault == "html":
            data = b"<!doctype html><title>Not here</title><p>A page where the program should be.</p>\n"
        elif fault == "old-page":
            build = server.loader[len("kvillerbo-"):-len(".js")]
            data = data.replace(build.encode(), OLD_BUILD.encode())
        elif fault == "other-loader":
            # Another build's loader offers the program imports by other names.
            data = data.replace(b"var asmLibraryArg={\"", b"var asmLibraryArg={\"_", 1)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(name))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if fault == "truncated":
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if fault == "stalled":
            self.wfile.write(data[:64 * 1024])
            self.wfile.flush()
            server.released.wait(120)
            self.close_connection = True
            return
        self.wfile.write(data)


class FaultyServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, site, fault=None, role=None, times=1, next_site=None):
        super().__init__(("127.0.0.1", 0), functools.partial(Handler, directory=site))
        if fault is not None and fault not in FAULTS:
            raise ValueError("no fault %r" % fault)
        self.site = site
        self.next_site = next_site
        self.worker_held = False
        self.fault = fault
        self.loader = site_file(site, "loader")
        self.fault_file = site_file(site, role) if role else None
        self.faults_left = times if fault else 0
        self.requests = []
        self.lock = threading.Lock()
        self.released = threading.Event()
        self.closed = False
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def url(self):
        return "http://127.0.0.1:%d/" % self.server_address[1]

    def close(self):
        with self.lock:
            if self.closed:
                return
            self.closed = True
        self.released.set()
        self.shutdown()
        self.server_close()


def with_build(site, folder, build):
    """A copy of the site in folder as another build would be: its loader
    and program under build's names, the page and the worker naming them,
    each modified a whole second after the file it copies (the server's
    Last-Modified counts seconds: the same second would have it answer a
    browser's check of the old page with 304 Not Modified)."""
    old = site_file(site, "loader")[len("kvillerbo-"):-len(".js")]
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(site):
        source = os.path.join(site, name)
        with open(source, "rb") as f:
            data = f.read()
        if name in ("index.html", "sw.js"):
            data = data.replace(old.encode(), build.encode())
        copy = os.path.join(folder, name.replace(old, build))
        with open(copy, "wb") as f:
            f.write(data)
        modified = max(time.time(), math.floor(os.stat(source).st_mtime) + 1)
        os.utime(copy, (modified, modified))
    return folder
