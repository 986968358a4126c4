#!/usr/bin/env python3
"""Kestro next to its peers: one pass over 200 watched pages, measured as whole processes.

One local HTTP/1.1 keep-alive server (serve_pages.py) serves 200 product pages of about 20 KB on
127.0.0.1. Three clients check all of them, one page after another:

  kestro    one kestro-check run --no-save process over 200 armoured plugin files, each cutting the
            price between <b id="price"> and </b> with a change rule (with --data-dir in the work
            folder, so that nothing lands in the user's own data folder)
  curl      one curl process fetching the same 200 pages over one connection: the network floor
  urlwatch  one urlwatch process with 200 url jobs whose re.sub filter cuts the same price (urlwatch
            runs up to 10 jobs at a time, each on a connection of its own)

Each client runs once before it is measured (urlwatch then has its cache; curl and Kestro have a
warm file cache too). Every measured pass is a "no change" pass for urlwatch; Kestro's plugin
files keep no previous value under --no-save, so each of its passes alerts on all 200 plugins. A
fourth, informational row measures Kestro on a copy of the plugins that remember their values (run
once without --no-save), so its passes are "no change" passes too.

Last, one kestro-check process runs the first plugin --repeat times (10,000 unless told) and its
resident set size is read from /proc as the runs go: after the first tenth (the warm-up) it must
stay flat, growing by no more than 1 MiB to the end.

GNU time (/usr/bin/time) gives the CPU time (user + system) and peak RSS of each process; the wall
time is taken around it with a monotonic clock, since GNU time writes it to 10 ms only (the
start of GNU time itself, about a millisecond, is in every client's figure). Every client runs
--runs times, interleaved, and the table shows the medians. A missed goal is reported; the exit
status is non-zero only when something could not be measured.
"""

import argparse
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pages  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
GNU_TIME = "/usr/bin/time"
PROCESS_TIMEOUT = 300  # seconds for any one process


class CannotMeasure(Exception):
    pass


PLUGIN = """<?xml version="1.0"?>
<kestro><plugin><vendor>Example Shop</vendor><description>Page {number}</description>
<url address="{url}"></url><interval>300</interval>
<data always="False" trimWhitespace="True" ignoreHTML="True"><description>Price</description>
<dataStart occurrence="1" included="False"><![CDATA[{start}]]></dataStart>
<dataEnd occurrence="1" included="False"><![CDATA[{end}]]></dataEnd><alertChange/></data>
<sticky>False</sticky></plugin></kestro>
"""

URLWATCH_JOB = """name: "page {number}"
url: "{url}"
filter:
  - re.sub:
      pattern: '(?s)\\A.*?{start}(.*?){end}.*\\Z'
      repl: '\\1'
  - strip
"""

# Every reporter off (only stdout is on by default); nothing shown for new, changed or failed jobs.
URLWATCH_CONFIG = """display:
  new: false
  error: true
  unchanged: false
  empty-diff: false
report:
  stdout:
    enabled: false
    color: false
  text:
    details: false
    footer: false
"""


def run(command, what, env=None, ok_codes=(0,), stdout=subprocess.PIPE):
    try:
        result = subprocess.run(command, stdout=stdout, stderr=subprocess.PIPE, env=env, timeout=PROCESS_TIMEOUT,
                                text=True)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise CannotMeasure("%s: %s" % (what, error))
    if result.returncode not in ok_codes:
        raise CannotMeasure("%s: exit status %d\n%s" % (what, result.returncode, result.stderr.strip()[-2000:]))
    return result


class Server:
    """serve_pages.py in a process of its own, stopped (by its own process id) on exit."""

    def __init__(self, work, count, size):
        port_file = os.path.join(work, "server.port")
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "serve_pages.py"), "--pages", str(count),
                                         "--bytes", str(size), "--port-file", port_file, "--max-seconds", "1800"])
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise CannotMeasure("the page server did not start")
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())

    def url(self, number):
        return "http://127.0.0.1:%d%s" % (self.port, pages.path(number))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Client:
    def __init__(self, name, command, env=None, ok_codes=(0,), check=None):
        self.name = name
        self.command = command
        self.env = env
        self.ok_codes = ok_codes
        self.check = check  # called with the stdout text of every pass; raises CannotMeasure
        self.samples = []  # (wall, cpu, rss_kib)

    def measure(self, work):
        time_file = os.path.join(work, "time.txt")
        out_file = os.path.join(work, "stdout.txt")
        with open(out_file, "w") as out:
            start = time.perf_counter()
            run([GNU_TIME, "-f", "%e %U %S %M", "-o", time_file] + self.command, self.name, env=self.env,
                ok_codes=self.ok_codes, stdout=out)
            wall = time.perf_counter() - start
        with open(time_file) as f:
            _, user, system, rss = f.read().split()[-4:]
        if self.check:
            with open(out_file) as f:
                self.check(f.read())
        self.samples.append((wall, float(user) + float(system), int(rss)))

    def median(self, index):
        return statistics.median(sample[index] for sample in self.samples)


def write_kestro_plugins(folder, url_of, count, kestro_check=None):
    """Plugin files page-001.kst... watching url_of(number); armoured by kestro_check when given,
    else plain XML."""
    os.makedirs(folder)
    files = []
    for number in range(1, count + 1):
        file = os.path.join(folder, "page-%03d.kst" % number)
        with open(file, "w") as f:
            f.write(PLUGIN.format(number=number, url=url_of(number), start=pages.START_MARKER,
                                  end=pages.END_MARKER))
        files.append(file)
        if not kestro_check:
            continue
        run([kestro_check, "encode", file], "kestro-check encode")
        with open(file) as f:
            if not f.read(64).startswith("----- BEGIN KESTRO PLUGIN"):
                raise CannotMeasure("kestro-check encode did not armour " + file)
    return files


def check_kestro_output(count, alerts):
    """The text kestro-check prints: per plugin its title, then the price row (an alert) or
    "No update"."""

    def check(text):
        lines = text.splitlines()
        for number in range(1, count + 1):
            title = "Example Shop - Page %d" % number
            try:
                at = lines.index(title)
            except ValueError:
                raise CannotMeasure("kestro-check did not run " + title)
            expected = "  Price: " + pages.value(number) if alerts else "  No update"
            if at + 1 >= len(lines) or lines[at + 1] != expected:
                raise CannotMeasure("kestro-check, %s: %r where %r was expected" % (title, lines[at + 1:at + 2],
                                                                                   expected))

    return check


def check_curl_output(count):
    """curl's -w output: one line per page with the HTTP code and the new connections it made."""

    def check(text):
        rows = [line.split() for line in text.splitlines() if line.strip()]
        if len(rows) != count or any(row[0] != "200" for row in rows):
            raise CannotMeasure("curl did not fetch every page")
        connects = sum(int(row[1]) for row in rows)
        if connects != 1:
            raise CannotMeasure("curl opened %d connections for %d pages instead of reusing one" % (connects, count))

    return check


def check_urlwatch_cache(cache, count):
    """The newest value urlwatch keeps for each job must be the price of its page."""
    database = sqlite3.connect(cache)
    try:
        rows = database.execute("SELECT guid, data, tries FROM CacheEntry ORDER BY timestamp").fetchall()
    finally:
        database.close()
    newest = {}
    for guid, data, tries in rows:
        newest[guid] = (data, tries)
    values = sorted(data for data, _ in newest.values())
    expected = sorted(pages.value(number) for number in range(1, count + 1))
    if len(newest) != count or values != expected or any(tries for _, tries in newest.values()):
        raise CannotMeasure("urlwatch's cache does not hold the %d prices (%d entries)" % (count, len(newest)))


def repeat_rss(kestro_check, plugin, data_dir, repeat):
    """Runs one plugin repeat times in one process; gives the resident set size in KiB after each
    tenth of the runs (read from /proc as the run lines come)."""
    process = subprocess.Popen([kestro_check, "run", "--no-save", "--json", "--repeat", str(repeat), "--data-dir",
                                data_dir, plugin], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    step = max(1, repeat // 10)
    samples = []
    runs = 0
    try:
        for line in process.stdout:
            # The first run alerts; the later ones find the value they remembered in memory.
            if '"outcome":"popup"' not in line and '"outcome":"none"' not in line:
                raise CannotMeasure("kestro-check --repeat: run %d gave %s" % (runs + 1, line.strip()[:200]))
            runs += 1
            if runs % step == 0:
                with open("/proc/%d/status" % process.pid) as f:
                    rss = [row for row in f if row.startswith("VmRSS:")]
                samples.append(int(rss[0].split()[1]))
        process.wait(PROCESS_TIMEOUT)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if runs != repeat or process.returncode not in (0, 1):
        raise CannotMeasure("kestro-check --repeat %d: %d runs, exit status %s" % (repeat, runs, process.returncode))
    return samples


def ratio_row(name, kestro, peer, limit, text):
    ok = kestro <= limit
    return "%-34s %10.3f %10.3f %8.2f   %-26s %s" % (name, kestro, peer, kestro / peer if peer else float("nan"),
                                                     text, "ok" if ok else "MISSED")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestro-check", required=True, help="the kestro-check program to measure")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--bytes", type=int, default=20000, help="size of each page")
    parser.add_argument("--keep", help="work in this (new) folder and keep it, instead of a temporary one")
    parser.add_argument("--repeat", type=int, default=10000, help="runs of one plugin in one process (0: none)")
    options = parser.parse_args()

    for program in (options.kestro_check, GNU_TIME):
        if not os.access(program, os.X_OK):
            print("peers: %s is missing" % program, file=sys.stderr)
            return 2
    curl = shutil.which("curl")
    urlwatch = shutil.which("urlwatch")
    if not curl or not urlwatch:
        print("peers: curl and urlwatch are needed", file=sys.stderr)
        return 2

    if options.keep:
        os.makedirs(options.keep)
        work = os.path.abspath(options.keep)
        cleanup = None
    else:
        cleanup = tempfile.TemporaryDirectory(prefix="kestro-peers-")
        work = cleanup.name

    server = None
    try:
        server = Server(work, options.pages, options.bytes)
        count = options.pages

        # Kestro: armoured plugin files that remember nothing, and a second set that will.
        files = write_kestro_plugins(os.path.join(work, "plugins"), server.url, count, options.kestro_check)
        shutil.copytree(os.path.join(work, "plugins"), os.path.join(work, "plugins-saved"))
        saved_files = [os.path.join(work, "plugins-saved", os.path.basename(file)) for file in files]
        data_dir = os.path.join(work, "kestro-data")
        os.makedirs(data_dir)
        kestro = Client("kestro", [options.kestro_check, "run", "--no-save", "--data-dir", data_dir] + files,
                        ok_codes=(0, 1), check=check_kestro_output(count, alerts=True))
        kestro_saved = Client("kestro (values remembered)",
                              [options.kestro_check, "run", "--data-dir", data_dir] + saved_files, ok_codes=(0,),
                              check=check_kestro_output(count, alerts=False))

        # curl: every page to /dev/null, one connection.
        curl_config = os.path.join(work, "curl.cfg")
        with open(curl_config, "w") as f:
            for number in range(1, count + 1):
                f.write('url = "%s"\noutput = "/dev/null"\n' % server.url(number))
        curl_client = Client("curl", [curl, "--silent", "--show-error", "--config", curl_config, "--write-out",
                                      "%{http_code} %{num_connects}\\n"], check=check_curl_output(count))

        # urlwatch: its files (and the XDG folders it would look into) in the work folder.
        urls = os.path.join(work, "urls.yaml")
        with open(urls, "w") as f:
            f.write("---\n".join(URLWATCH_JOB.format(number=number, url=server.url(number), start=pages.START_MARKER,
                                                     end=pages.END_MARKER) for number in range(1, count + 1)))
        config = os.path.join(work, "urlwatch.yaml")
        with open(config, "w") as f:
            f.write(URLWATCH_CONFIG)
        cache = os.path.join(work, "cache.db")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "xdg-config"),
                   XDG_CACHE_HOME=os.path.join(work, "xdg-cache"))
        urlwatch_client = Client("urlwatch", [urlwatch, "--urls", urls, "--config", config, "--cache", cache,
                                              "--hooks", os.path.join(work, "hooks.py")], env=env)

        # The pass before the measured ones: urlwatch fills its cache, the Kestro copy remembers.
        run(kestro.command, "kestro-check run (first pass)", ok_codes=(0, 1))
        run([options.kestro_check, "run", "--data-dir", data_dir] + saved_files, "kestro-check run (remembering)",
            ok_codes=(1,))
        run(curl_client.command, "curl (first pass)")
        run(urlwatch_client.command, "urlwatch (first pass)", env=env)
        check_urlwatch_cache(cache, count)

        clients = [kestro, curl_client, urlwatch_client, kestro_saved]
        for _ in range(options.runs):
            for client in clients:
                client.measure(work)
        check_urlwatch_cache(cache, count)
        repeat_samples = repeat_rss(options.kestro_check, files[0], data_dir, options.repeat) if options.repeat else []
    except CannotMeasure as error:
        print("peers: " + str(error), file=sys.stderr)
        return 2
    finally:
        if server:
            server.stop()
        if cleanup:
            cleanup.cleanup()

    print("\n%d pages of about %d bytes from one local keep-alive server, one process per pass;"
          " median of %d passes" % (count, options.bytes, options.runs))
    print("%-28s %10s %10s %12s   %s" % ("client", "wall s", "CPU s", "peak RSS MB", "what a pass does"))
    what = {
        kestro.name: "load 200 plugins, fetch, cut, alert",
        curl_client.name: "fetch 200 pages, 1 connection",
        urlwatch_client.name: "fetch (10 at a time), filter, no change",
        kestro_saved.name: "as kestro, no change (informational)",
    }
    for client in clients:
        print("%-28s %10.3f %10.3f %12.1f   %s" % (client.name, client.median(0), client.median(1),
                                                  client.median(2) / 1024, what[client.name]))

    kestro_wall, kestro_cpu, kestro_rss = kestro.median(0), kestro.median(1), kestro.median(2) / 1024
    curl_wall = curl_client.median(0)
    urlwatch_cpu, urlwatch_rss = urlwatch_client.median(1), urlwatch_client.median(2) / 1024
    print("\n%-34s %10s %10s %8s   %-26s %s" % ("goal", "kestro", "peer", "ratio", "limit", "result"))
    rows = [
        ratio_row("wall s vs curl", kestro_wall, curl_wall, 2 * curl_wall + 0.05,
                  "<= 2 x curl + 0.05 = %.3f" % (2 * curl_wall + 0.05)),
        ratio_row("CPU s vs urlwatch", kestro_cpu, urlwatch_cpu, urlwatch_cpu / 10,
                  "<= urlwatch / 10 = %.3f" % (urlwatch_cpu / 10)),
        ratio_row("peak RSS MB vs urlwatch", kestro_rss, urlwatch_rss, urlwatch_rss / 2,
                  "<= urlwatch / 2 = %.1f" % (urlwatch_rss / 2)),
    ]
    if repeat_samples:
        warm, last = repeat_samples[0] / 1024, repeat_samples[-1] / 1024
        grown = max(repeat_samples) / 1024 - warm
        rows.append("%-34s %10.1f %10s %8s   %-26s %s" % ("RSS MB after %d runs" % options.repeat, last, "-", "-",
                                                         "<= %.1f + 1 (after warm-up)" % warm,
                                                         "ok" if grown <= 1.0 else "MISSED"))
    for row in rows:
        print(row)
    missed = sum(row.endswith("MISSED") for row in rows)
    if missed:
        print("%d goal(s) missed" % missed)
    print("\nsamples (wall s/CPU s/peak RSS KiB) in the order measured:")
    for client in clients:
        print("  %-28s %s" % (client.name, "  ".join("%.3f/%.2f/%d" % sample for sample in client.samples)))
    if repeat_samples:
        print("  %-28s %s" % ("RSS KiB every %d runs" % max(1, options.repeat // 10),
                              "  ".join(str(sample) for sample in repeat_samples)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
