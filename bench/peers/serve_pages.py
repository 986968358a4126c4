#!/usr/bin/env python3
"""Serves the pages of the peer comparison on 127.0.0.1: HTTP/1.1 with keep-alive.

/p/1 ... /p/N each answer a product page of about --bytes bytes (see pages.py) with a
Content-Length, in a single write, and with neither ETag nor Last-Modified, so every client fetches
every page in full on every pass. Anything else is a 404.

With --delay every answer waits that many seconds first (a slow site); with --stall the server
reads each request and never answers (a dead host). --host chooses the loopback address to listen
on (127.0.0.1 unless given; the parallel benchmark uses 127.0.0.2 to 127.0.0.21).

The server writes its port to --port-file once it listens, and stops by itself after
--max-seconds or --max-requests, whichever comes first (or on SIGTERM / SIGINT).
"""

import argparse
import http.server
import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pages  # noqa: E402


class PageHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keeps the connection open between requests
    disable_nagle_algorithm = True
    timeout = 30  # an idle keep-alive connection is closed after this many seconds
    server_version = "peer-pages"
    sys_version = ""

    def handle(self):
        # The keep-alive loop of the base class, with a bound on the requests of one connection.
        self.close_connection = True
        self.handle_one_request()
        served = 1
        while not self.close_connection and served < self.server.max_requests_per_connection:
            self.handle_one_request()
            served += 1

    def do_GET(self):
        if self.server.stall:
            self.server.stalled.wait()  # until the server stops
            self.close_connection = True
            return
        if self.server.delay > 0:
            time.sleep(self.server.delay)
        body = self.server.bodies.get(self.path)
        status = b"200 OK" if body is not None else b"404 Not Found"
        if body is None:
            body = b"<html><body>Not found</body></html>"
        head = (b"HTTP/1.1 " + status + b"\r\n"
                b"Content-Type: text/html; charset=utf-8\r\n"
                b"Content-Length: " + str(len(body)).encode() + b"\r\n"
                b"\r\n")
        self.wfile.write(head + body)  # one write: no wait for the ACK of a separate head
        self.server.count_request()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # Room for every client's connections at once: a full backlog drops the opening handshake and
    # the client tries again only a second later.
    request_queue_size = 128
    max_requests_per_connection = 100000

    def __init__(self, host, port, bodies, max_requests, delay=0.0, stall=False):
        super().__init__((host, port), PageHandler)
        self.delay = delay
        self.stall = stall
        self.stalled = threading.Event()
        self.bodies = bodies
        self.max_requests = max_requests
        self.requests = 0
        self.lock = threading.Lock()
        self.done = threading.Event()

    def count_request(self):
        with self.lock:
            self.requests += 1
            if self.requests >= self.max_requests:
                self.done.set()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--bytes", type=int, default=20000)
    parser.add_argument("--port", type=int, default=0, help="0: any free port")
    parser.add_argument("--host", default="127.0.0.1", help="a loopback address to listen on")
    parser.add_argument("--delay", type=float, default=0.0, help="seconds before each answer")
    parser.add_argument("--stall", action="store_true", help="read requests, never answer")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--max-seconds", type=float, default=900)
    parser.add_argument("--max-requests", type=int, default=200000)
    options = parser.parse_args()

    bodies = {pages.path(n): pages.page(n, options.bytes).encode("utf-8") for n in range(1, options.pages + 1)}
    server = PageServer(options.host, options.port, bodies, options.max_requests, options.delay, options.stall)
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: server.done.set())

    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
    thread.start()
    temporary = options.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(temporary, options.port_file)

    server.done.wait(options.max_seconds)
    server.stalled.set()
    server.shutdown()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
