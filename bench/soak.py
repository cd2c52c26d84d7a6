#!/usr/bin/python3
"""Runs the product under mixed bridge traffic for a long time and records
the memory of its process tree.

The bench page's `soak` scenario sends bursts of greet, App and Window
calls, listener churn and events, a 1 MB payload now and then, and reloads
itself every 200 cycles with replies still on their way. Every SAMPLE
seconds this records the summed PSS of the process tree and the page's
running totals; at the end it prints the curve and a summary.

Usage: bench/soak.py BUILD_DIR [--minutes M] [--sample S] [--json FILE]
"""
import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the benchmark harness: display, service, process tree)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--sample", type=float, default=30)
    parser.add_argument("--json", default=None)
    args = parser.parse_args()

    display, helpers = run.start_display()
    service = run.Service()
    runner = run.Runner(args.build, display, service)
    curve = []
    proc, home, start = runner.launch("product", "soak")
    try:
        # Idle level: the start page has gone to the service, which sends the
        # bench page; the first progress report marks the start of traffic.
        first = service.wait("progress", 60)
        if first is None:
            raise RuntimeError("the soak page never reported")
        end = time.monotonic() + args.minutes * 60
        while time.monotonic() < end:
            if proc.poll() is not None:
                raise RuntimeError(f"the program exited with {proc.returncode}")
            pss = run.tree_pss_mib(proc.pid)
            procs = len(run.descendants(proc.pid))
            with service.lock:
                totals = dict(service.progress or {})
            sample = {"t_s": round(time.monotonic() - start, 1), "pss_mib": round(pss, 1), "processes": procs,
                      **totals}
            curve.append(sample)
            print(json.dumps(sample), flush=True)
            time.sleep(args.sample)
    finally:
        runner.stop(proc, home)
        service.server.shutdown()
        for p in helpers:
            p.terminate()
            p.wait()

    pss = [s["pss_mib"] for s in curve]
    last = curve[-1]
    half = len(pss) // 2
    summary = {
        "minutes": args.minutes,
        "samples": len(curve),
        "pss_first_mib": pss[0],
        "pss_min_mib": min(pss),
        "pss_max_mib": max(pss),
        "pss_last_mib": pss[-1],
        # Growth between the medians of the first and the second half: a
        # leak shows as a steady rise, a cache as a step that then holds.
        "pss_median_first_half_mib": sorted(pss[:half])[half // 2] if half else pss[0],
        "pss_median_second_half_mib": sorted(pss[half:])[(len(pss) - half) // 2],
        "cycles": last.get("cycles"),
        "greet": last.get("greet"),
        "module_calls": last.get("modules"),
        "events_sent": last.get("events"),
        "events_heard": last.get("heard"),
        "cycles_with_a_wrong_answer": last.get("wrong"),
        "reloads": last.get("reloads"),
    }
    print("\nsummary: " + json.dumps(summary))
    path = args.json or os.path.join(args.build, "soak-results.json")
    with open(path, "w") as f:
        json.dump({"summary": summary, "curve": curve}, f, indent=1)
    print(f"curve written to {path}")


if __name__ == "__main__":
    main()
