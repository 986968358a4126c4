#!/usr/bin/env python3
"""Kestro fetching in parallel: 200 plugins over 20 slow local hosts, and one dead host among them.

Twenty page servers (serve_pages.py) listen on 127.0.0.2 to 127.0.0.21; each answers after --delay
seconds (200 ms unless given). Plugin k watches its page on host 2 + (k - 1) mod 20, so every host
serves ten plugins. Measured as whole processes, median of --runs passes:

  kestro    one kestro-check run --no-save process over the 200 plugins (fetched together, at most
            6 connections a host and 64 in all); one after another this pass would take 40 s
  urlwatch  one urlwatch process with the same 200 pages and the same cut, when installed

Then the last host stops answering (it reads each request and never answers): the time until
kestro-check has printed the result of every plugin on the other 19 hosts is reported beside the whole
run. kestro-check prints in the order of the files, so that line waits for the dead plugins: six of
them hold the host's connections until their 30 s time-out, the other four then get 30 s of their own.
The goal for alerts on screen within 2.5 s of a cycle's start is the program's, measured by
bench/bench_hosts.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402
import pages  # noqa: E402

HOSTS = ["127.0.0.%d" % n for n in range(2, 22)]


class HostServer(compare.Server):
    def __init__(self, work, host, count, size, delay, stall):
        port_file = os.path.join(work, "port-%s" % host)
        if os.path.exists(port_file):  # an earlier server's
            os.remove(port_file)
        command = [sys.executable, os.path.join(HERE, "serve_pages.py"), "--pages", str(count), "--bytes", str(size),
                   "--port-file", port_file, "--host", host, "--delay", str(delay), "--max-seconds", "1800"]
        if stall:
            command.append("--stall")
        self.process = subprocess.Popen(command)
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise compare.CannotMeasure("the page server on %s did not start" % host)
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())
        self.host = host

    def url(self, number):
        return "http://%s:%d%s" % (self.host, self.port, pages.path(number))


def start_servers(work, count, size, delay, dead_host=None):
    servers = []
    try:
        for host in HOSTS:
            servers.append(HostServer(work, host, count, size, delay, host == dead_host))
    except compare.CannotMeasure:
        for server in servers:
            server.stop()
        raise
    return servers


def plugin_url(servers, number):
    return servers[(number - 1) % len(servers)].url(number)


def timed_lines(command):
    """Runs the command; returns its wall time and the time each stdout line came."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    times = []
    for line in process.stdout:
        times.append((time.perf_counter() - start, line.rstrip("\n")))
    process.wait(compare.PROCESS_TIMEOUT)
    return time.perf_counter() - start, times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestro-check", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--bytes", type=int, default=20000)
    parser.add_argument("--delay", type=float, default=0.2)
    options = parser.parse_args()
    urlwatch = shutil.which("urlwatch")

    work_dir = tempfile.TemporaryDirectory(prefix="kestro-parallel-")
    work = work_dir.name
    count = options.pages
    results = []
    servers = []
    try:
        servers = start_servers(work, count, options.bytes, options.delay)
        files = compare.write_kestro_plugins(os.path.join(work, "plugins"), lambda n: plugin_url(servers, n), count)
        data_dir = os.path.join(work, "kestro-data")
        os.makedirs(data_dir)
        kestro = [options.kestro_check, "run", "--no-save", "--data-dir", data_dir] + files
        check = compare.check_kestro_output(count, alerts=True)
        walls = []
        for _ in range(options.runs):
            wall, lines = timed_lines(kestro)
            check("\n".join(line for _, line in lines) + "\n")
            walls.append(wall)
        results.append(("kestro-check run, 20 hosts, %.0f ms each" % (options.delay * 1000), statistics.median(walls),
                        "< 1 s", statistics.median(walls) < 1))

        if urlwatch:
            urls = os.path.join(work, "urls.yaml")
            with open(urls, "w") as f:
                f.write("---\n".join(compare.URLWATCH_JOB.format(number=n, url=plugin_url(servers, n),
                                                                 start=pages.START_MARKER, end=pages.END_MARKER)
                                     for n in range(1, count + 1)))
            config = os.path.join(work, "urlwatch.yaml")
            with open(config, "w") as f:
                f.write(compare.URLWATCH_CONFIG)
            env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "xdg-config"),
                       XDG_CACHE_HOME=os.path.join(work, "xdg-cache"))
            command = [urlwatch, "--urls", urls, "--config", config, "--cache", os.path.join(work, "cache.db"),
                       "--hooks", os.path.join(work, "hooks.py")]
            compare.run(command, "urlwatch (first pass)", env=env)
            walls = []
            for _ in range(options.runs):
                start = time.perf_counter()
                compare.run(command, "urlwatch", env=env)
                walls.append(time.perf_counter() - start)
            results.append(("urlwatch, same pages (informational)", statistics.median(walls), "", True))

        for server in servers:
            server.stop()
        servers = start_servers(work, count, options.bytes, options.delay, dead_host=HOSTS[-1])
        files = compare.write_kestro_plugins(os.path.join(work, "plugins-dead"), lambda n: plugin_url(servers, n),
                                             count)
        dead = {n for n in range(1, count + 1) if (n - 1) % len(HOSTS) == len(HOSTS) - 1}
        live_titles = {"Example Shop - Page %d" % n for n in range(1, count + 1) if n not in dead}
        wall, lines = timed_lines([options.kestro_check, "run", "--no-save", "--data-dir", data_dir] + files)
        check_live = [line for _, line in lines]
        for title in live_titles:
            at = check_live.index(title) if title in check_live else -1
            if at < 0 or at + 1 >= len(check_live) or not check_live[at + 1].startswith("  Price: "):
                raise compare.CannotMeasure("kestro-check did not alert for " + title)
        last_live = max(at for at, line in lines if line in live_titles)
        results.append(("kestro-check, one dead host: live results", last_live, "(in file order)", True))
        results.append(("kestro-check, one dead host: whole run", wall, "(2 x 30 s time-out)", True))
    except compare.CannotMeasure as error:
        print("parallel: " + str(error), file=sys.stderr)
        return 2
    finally:
        for server in servers:
            server.stop()
        work_dir.cleanup()

    print("\n%d plugins over %d local hosts (%s to %s), each page after %.0f ms; median of %d passes"
          % (count, len(HOSTS), HOSTS[0], HOSTS[-1], options.delay * 1000, options.runs))
    for name, seconds, limit, ok in results:
        print("%-46s %8.3f s   %-16s %s" % (name, seconds, limit, ("ok" if ok else "MISSED") if limit.startswith("<")
                                             else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
