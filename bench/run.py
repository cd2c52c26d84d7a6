#!/usr/bin/python3
"""Benchmarks the product against the bare WebKitGTK baseline in one run.

Starts one Xvfb with openbox and one loopback HTTP server, then runs the
baseline and the product interleaved (a warm-up, then RUNS runs each) and
prints min/median/max and the product/baseline ratio of the medians:

  start-up   process start -> the service URL's first request
  memory     summed PSS of the process tree 2 s later, and the count of
             distinct resident pages of the tree
  bridge     greet round trips (sequential, 1000 and 10,000 in flight),
             module round trips, large payloads; the tree's PSS 10 s
             after the greet load
  scheme     the scheme handler in-process against a bare Brotli decode
  reply      the reply path three ways in one web view: a fresh reply
             script per reply (what the bridge sends), one constant function
             called with the reply, a short script calling a page function

Usage: bench/run.py BUILD_DIR [--runs N] [--json FILE]
"""
import argparse
import http.server
import json
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

# The process tree of a run is read as the end-to-end tests read it.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from e2e_support import process_tree  # noqa: E402

PORT = int(os.environ.get("PANE_BENCH_PORT", "47832"))
PAGE = 4096
SETTLE_AFTER_LOAD_S = 10


class Service:
    """The loopback service: records the first request of each run and
    collects the bench page's results."""

    def __init__(self):
        self.lock = threading.Condition()
        self.mode = "plain"
        self.first_request = None
        self.result = None
        self.progress = None
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                now = time.monotonic()
                with service.lock:
                    if self.path.startswith("/app/") and service.first_request is None:
                        service.first_request = now
                        service.lock.notify_all()
                    mode = service.mode
                if mode == "plain":
                    body = b"<!DOCTYPE html><title>service</title><p>service</p>"
                else:
                    body = ("<!DOCTYPE html><script>location.href = 'pane://localhost/bench.html#%s'</script>"
                            % mode).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_OPTIONS(self):
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Methods", "POST")
                self.send_header("Access-Control-Allow-Headers", "*")
                self.end_headers()

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()
                with service.lock:
                    if self.path.startswith("/progress"):
                        service.progress = json.loads(body)
                    else:
                        service.result = json.loads(body)
                    service.lock.notify_all()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def arm(self, mode):
        with self.lock:
            self.mode = mode
            self.first_request = None
            self.result = None
            self.progress = None

    def wait(self, what, timeout):
        with self.lock:
            self.lock.wait_for(lambda: getattr(self, what) is not None, timeout)
            return getattr(self, what)


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def resident_frames(pid):
    """Physical frame numbers of the process's resident pages (needs root)."""
    frames = set()
    try:
        maps = open(f"/proc/{pid}/maps").read().splitlines()
        pagemap = open(f"/proc/{pid}/pagemap", "rb")
    except OSError:
        return frames
    with pagemap:
        for line in maps:
            start, end = (int(x, 16) for x in line.split()[0].split("-"))
            if start >= 0xFFFFFFFFFF600000:
                continue
            count = (end - start) // PAGE
            try:
                pagemap.seek(start // PAGE * 8)
                data = pagemap.read(count * 8)
            except OSError:
                continue
            for (entry,) in struct.iter_unpack("<Q", data):
                if entry >> 63:  # present
                    frames.add(entry & ((1 << 55) - 1))
    return frames


def tree_pss_mib(pid):
    """Summed PSS of the process and its descendants, in MiB."""
    return sum(pss_kib(p) for p in process_tree(pid)) / 1024.0


def memory(pid):
    tree = process_tree(pid)
    pss = sum(pss_kib(p) for p in tree)
    frames = set()
    for p in tree:
        frames |= resident_frames(p)
    return pss / 1024.0, len(frames), len(tree)


class Runner:
    def __init__(self, build, display, service):
        self.programs = {
            "baseline": os.path.join(build, "bench", "pane-baseline"),
            "product": os.path.join(build, "bench", "zudedidovavaz-bench"),
            # The same product with the engine's own switch that keeps its sandbox off.
            "unsandboxed": os.path.join(build, "bench", "zudedidovavaz-bench"),
        }
        self.display = display
        self.service = service

    def env(self, home, which="product"):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "WAYLAND")) and k != "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"}
        if which == "unsandboxed":
            env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        env.update(HOME=home, DISPLAY=self.display, XDG_DATA_HOME=home + "/data",
                   XDG_CONFIG_HOME=home + "/config", XDG_CACHE_HOME=home + "/cache",
                   XDG_RUNTIME_DIR=home, WEBKIT_DISABLE_DMABUF_RENDERER="1")
        return env

    def launch(self, which, mode):
        home = tempfile.mkdtemp(prefix="pane-bench-")
        os.chmod(home, 0o700)
        self.service.arm(mode)
        start = time.monotonic()
        with open(os.path.join(home, "stderr"), "wb") as err:
            proc = subprocess.Popen([self.programs[which]], env=self.env(home, which), stdout=subprocess.DEVNULL,
                                    stderr=err, start_new_session=True)
        return proc, home, start

    @staticmethod
    def phases(home, start):
        """Milliseconds from the launch to the first mark of each start-up phase."""
        found = {}
        with open(os.path.join(home, "stderr"), errors="replace") as err:
            for line in err:
                words = line.split()
                if len(words) == 3 and words[0] == "pane-mark" and words[1] not in found:
                    found[words[1]] = (float(words[2]) - start) * 1000
        return found

    @staticmethod
    def stop(proc, home):
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        shutil.rmtree(home, ignore_errors=True)

    def startup(self, which):
        proc, home, start = self.launch(which, "plain")
        try:
            first = self.service.wait("first_request", 30)
            if first is None:
                raise RuntimeError(f"{which}: no service request")
            time.sleep(2)
            pss, pages, procs = memory(proc.pid)
            return {"startup_ms": (first - start) * 1000, "pss_mib": pss, "distinct_pages": pages,
                    "processes": procs, "phase_ms": self.phases(home, start)}
        finally:
            self.stop(proc, home)

    def scenario(self, which, name):
        proc, home, _ = self.launch(which, name)
        try:
            result = self.service.wait("result", 120)
            if result is None or not result.get("ok"):
                raise RuntimeError(f"{which} {name}: {result}")
            figures = result["figures"]
            if name == "greet":
                # What the tree keeps once the load is over, against the
                # start-up figure `pss_mib`: the engine keeps most of its
                # script heap's high-water mark, so compare with the baseline.
                time.sleep(SETTLE_AFTER_LOAD_S)
                figures["pss_after_load_mib"] = tree_pss_mib(proc.pid)
            return figures
        finally:
            self.stop(proc, home)


def flatten(prefix, value, out):
    if isinstance(value, dict):
        for k, v in value.items():
            flatten(f"{prefix}.{k}" if prefix else k, v, out)
    elif isinstance(value, (int, float)):
        out[prefix] = float(value)


def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    display = ":" + number.decode().strip()
    wm = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return display, [wm, xvfb]


def reply_figures(build, runner, rounds):
    """Medians of the reply-path benchmark, one object per form."""
    # A home of its own, as every program run gets: the web view's default
    # context keeps its caches and storage there.
    with tempfile.TemporaryDirectory(prefix="pane-bench-") as home:
        out = subprocess.run([os.path.join(build, "bench", "pane-reply-bench"), str(rounds)], check=True,
                             capture_output=True, text=True, env=runner.env(home), timeout=1800).stdout
    return json.loads(out.strip().splitlines()[-1])


def print_reply(figures):
    base = figures["script"]
    print(f"\n{'reply path (one web view, medians)':36} {'10,000 in flight (ms)':>22} {'ratio':>7}"
          f" {'sequential (us/reply)':>22} {'ratio':>7}")
    labels = {"script": "fresh reply script (the bridge's)", "function": "constant function, reply as argument",
              "helper": "short script calling a page function"}
    for form, label in labels.items():
        f = figures[form]
        print(f"{label:36} {f['flight_10000_ms']:22.1f} {f['flight_10000_ms'] / base['flight_10000_ms']:7.3f}"
              f" {f['seq_us_per_reply']:22.1f} {f['seq_us_per_reply'] / base['seq_us_per_reply']:7.3f}")


def scheme_figures(build):
    out = subprocess.run([os.path.join(build, "bench", "pane-scheme-bench"), "--benchmark_format=json",
                          "--benchmark_repetitions=9", "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    medians = {b["run_name"]: b["real_time"] for b in json.loads(out)["benchmarks"] if b["aggregate_name"] == "median"}
    return medians["SchemeStartPage"], medians["BareBrotliDecode"]


# Start-up phases in the order they happen; both programs mark them with
# pane-mark lines on standard error (configuration and context are the
# product's own). The last row is the service's first request, as the
# loopback server saw it.
PHASES = [("main", "main() entered"), ("config", "configuration read"), ("context", "context made"),
          ("gtk", "GTK up"), ("sandbox", "sandbox probe answered"), ("web-view", "web view created"),
          ("first-load", "first load started"),
          ("start-committed", "start page committed"), ("service-navigation", "service navigation decided")]


def print_phases(samples):
    rows = [(f"phase_ms.{key}", label) for key, label in PHASES] + [("startup_ms", "service request received")]
    if not any(samples["product"].get(key) for key, _ in rows[:-1]):
        return
    med = lambda xs: statistics.median(xs) if xs else None
    print(f"\n{'start-up phase (ms after launch, median)':44} {'baseline':>10} {'product':>10} {'product - baseline':>20}")
    for key, label in rows:
        b, p = med(samples["baseline"].get(key)), med(samples["product"].get(key))
        cell = lambda x: f"{x:.1f}" if x is not None else "-"
        diff = f"{p - b:+.1f}" if b is not None and p is not None else "-"
        print(f"{label:44} {cell(b):>10} {cell(p):>10} {diff:>20}")


def sandbox_cost(samples):
    """The product with the engine's sandbox against itself without it, from the same runs."""
    on, off = samples["product"], samples["unsandboxed"]
    keys = ["startup_ms", "pss_mib", "distinct_pages", "processes"] + [f"phase_ms.{key}" for key, _ in PHASES]
    rows = {}
    print(f"\n{'sandbox cost (product, median)':44} {'sandbox off':>14} {'sandbox on':>14} {'on - off':>10}")
    for key in keys:
        if on.get(key) and off.get(key):
            a, b = statistics.median(off[key]), statistics.median(on[key])
            rows[key] = {"off": a, "on": b, "on_minus_off": b - a, "runs": min(len(on[key]), len(off[key]))}
            print(f"{key:44} {a:>14.1f} {b:>14.1f} {b - a:>+10.1f}")
    return rows


# Figures where more is better (the ratio is reported the same way: product/baseline).
HIGHER_IS_BETTER = ("calls_per_s",)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--json", default=None)
    parser.add_argument("--only", default="startup,sandbox,greet,modules,large,reply",
                        help="comma-separated parts to run (startup, sandbox, greet, modules, large, scheme, reply)")
    args = parser.parse_args()

    parts = set(args.only.split(","))
    display, helpers = start_display()
    service = Service()
    runner = Runner(args.build, display, service)
    samples = {"baseline": {}, "product": {}, "unsandboxed": {}}
    programs = ("baseline", "product", "unsandboxed") if "sandbox" in parts else ("baseline", "product")
    try:
        # Warm-up: page cache, font cache, the first web process.
        for which in programs:
            runner.startup(which)
        for i in range(args.runs):
            for which in (programs if i % 2 == 0 else programs[::-1]):
                figures = {}
                if "startup" in parts or which == "unsandboxed":
                    flatten("", runner.startup(which), figures)
                if which == "unsandboxed":
                    for k, v in figures.items():
                        samples[which].setdefault(k, []).append(v)
                    continue
                for name in ("greet", "modules", "large"):
                    if name in parts:
                        flatten(name, runner.scenario(which, name), figures)
                for k, v in figures.items():
                    samples[which].setdefault(k, []).append(v)
            print(f"run {i + 1}/{args.runs} done", file=sys.stderr)
        reply = reply_figures(args.build, runner, args.runs) if "reply" in parts else None
    finally:
        service.server.shutdown()
        for p in helpers:
            p.terminate()
            p.wait()

    table = []
    for key in sorted(set(samples["baseline"]) | set(samples["product"])):
        if key.startswith("phase_ms."):
            continue  # their own table, in the order they happen
        row = {"figure": key}
        for which in ("baseline", "product"):
            xs = samples[which].get(key)
            if xs:
                row[which] = {"min": min(xs), "median": statistics.median(xs), "max": max(xs), "runs": len(xs)}
        if "baseline" in row and "product" in row and row["baseline"]["median"]:
            row["ratio"] = row["product"]["median"] / row["baseline"]["median"]
        table.append(row)

    # Baselines inside the product's own figures, as the goals state them.
    base = samples["baseline"]
    prod = samples["product"]
    derived = {}
    med = lambda xs: statistics.median(xs) if xs else None
    if prod.get("modules.app_flight_10000.calls_per_s") and base.get("greet.flight_10000.calls_per_s"):
        derived["module requests in flight / baseline raw in flight"] = (
            med(prod["modules.app_flight_10000.calls_per_s"]) / med(base["greet.flight_10000.calls_per_s"]))
    for m in ("app_seq", "window_seq"):
        if prod.get(f"modules.{m}.us_per_call") and prod.get("greet.seq.us_per_call"):
            derived[f"{m} / product sequential greet"] = (
                med(prod[f"modules.{m}.us_per_call"]) / med(prod["greet.seq.us_per_call"]))
    scheme_ns = brotli_ns = None
    if "scheme" in parts or "startup" in parts:
        scheme_ns, brotli_ns = scheme_figures(args.build)
        derived["scheme handler / bare Brotli decode"] = scheme_ns / brotli_ns

    print(f"\n{'figure':44} {'baseline median (min-max)':>32} {'product median (min-max)':>32} {'ratio':>7}")
    for row in table:
        cells = []
        for which in ("baseline", "product"):
            s = row.get(which)
            cells.append(f"{s['median']:.1f} ({s['min']:.1f}-{s['max']:.1f})" if s else "-")
        ratio = f"{row['ratio']:.3f}" if "ratio" in row else "-"
        print(f"{row['figure']:44} {cells[0]:>32} {cells[1]:>32} {ratio:>7}")
    print_phases(samples)
    sandbox = sandbox_cost(samples) if "sandbox" in parts else None
    if scheme_ns:
        print(f"\nscheme handler: {scheme_ns:.0f} ns per request; bare Brotli decode: {brotli_ns:.0f} ns")
    for k, v in derived.items():
        print(f"{k}: {v:.3f}")
    if reply:
        print_reply(reply)

    report = {"time": time.strftime("%Y-%m-%dT%H:%M:%S"), "runs": args.runs, "table": table, "sandbox": sandbox,
              "derived": derived, "reply": reply, "scheme_ns": scheme_ns, "brotli_ns": brotli_ns, "samples": samples}
    path = args.json or os.path.join(args.build, "bench-results.json")
    with open(path, "w") as f:
        json.dump(report, f, indent=1)
    print(f"\nfigures written to {path}")


if __name__ == "__main__":
    main()
