"""Load through the real executable: 10,000 bridge requests in flight at once
from a local page, answered exactly once each, and the memory of the program
and its web engine processes back near its idle level afterwards."""

import os
import statistics
import time
from pathlib import Path

from e2e_support import MEASUREMENTS, webdriver_session

# The counting script of the web-view load test, injected into a local page.
LOAD_SCRIPT = (Path(__file__).resolve().parent.parent / "webview" / "dist" / "load_counter.js").read_text()
IN_FLIGHT = 10000
# How long the memory may take to come back after the load.
SETTLE_SECONDS = 60
TOLERANCE = 0.10


def process_tree(root):
    """`root` and every process below it, from the parent links in /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The command name may hold blanks and parentheses: the fields after it are safe.
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def pss_kib(pids):
    """Proportional set size of the processes together, in KiB."""
    total = 0
    for pid in pids:
        try:
            rollup = Path(f"/proc/{pid}/smaps_rollup").read_text()
        except OSError:
            continue  # gone meanwhile
        for line in rollup.splitlines():
            if line.startswith("Pss:"):
                total += int(line.split()[1])
                break
    return total


def program_pid(binary):
    """The pid of the running program (started by the driver), found by its executable."""
    target = os.path.realpath(binary)
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == target:
                    return int(entry)
            except OSError:
                continue
    return None


def sample(read, count=5, interval=0.4):
    """The median of a few readings."""
    values = []
    for _ in range(count):
        values.append(read())
        time.sleep(interval)
    return statistics.median(values)


def run_load(driver, kind):
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        f"window.__paneLoad.{kind}({IN_FLIGHT}).then(done, e => done({{failed: String(e)}}));")
    assert "failed" not in result, result
    for field in ("lost", "duplicated", "wrong", "unpaired", "warningCount", "callbacksLeft"):
        assert result[field] == 0, f"{kind}: {field} = {result[field]}: {result}"
    assert result["answered"] == IN_FLIGHT, result
    if kind == "modules":
        assert (result["eventsMissing"], result["eventsDuplicated"], result["eventsStray"]) == (0, 0, 0), result
    return result


def settle(read, target, timeout):
    """Reads every half second until a reading is at most `target`; gives (seconds, reading, curve)."""
    started = time.monotonic()
    curve = []
    while True:
        value = read()
        elapsed = round(time.monotonic() - started, 1)
        curve.append((elapsed, value))
        if value <= target or elapsed >= timeout:
            return elapsed, value, curve
        time.sleep(0.5)


def steady(read, timeout, step=3.0, margin=0.02):
    """Reads until three readings `step` seconds apart lie within `margin`; gives the last.

    The engine gives memory back in steps with pauses of a few seconds
    between them, so two equal readings alone may be a pause, not the end.
    """
    started = time.monotonic()
    readings = [read()]
    while time.monotonic() - started < timeout:
        time.sleep(step)
        readings.append(read())
        last = readings[-3:]
        if len(last) == 3 and max(last) - min(last) <= margin * min(last):
            break
    return readings[-1]


def test_requests_in_flight_are_answered_once_and_memory_comes_back(program, display, tmp_path, record_property):
    binary = os.environ["PANE_E2E_BINARY"]
    env = dict(program.env, PANE_AUTOMATION="true")
    with webdriver_session(env, tmp_path / "driver.log") as driver:
        driver.set_script_timeout(180)
        driver.get("pane://localhost/local.html")
        driver.execute_script(LOAD_SCRIPT)
        root = program_pid(binary)
        assert root, "the program's process was not found"
        tree = lambda: pss_kib(process_tree(root))  # noqa: E731
        own = lambda: pss_kib([root])  # noqa: E731
        # Idle: the page loaded and its start-up question answered.
        driver.execute_async_script("const done = arguments[arguments.length - 1];"
                                    "const wait = () => Notification.permission === 'default' ? "
                                    "setTimeout(wait, 20) : done(0); wait();")
        time.sleep(3)
        idle_tree, idle_own = sample(tree), sample(own)
        assert len(process_tree(root)) >= 3 and idle_own > 0 and idle_tree > idle_own, \
            "no readings of the program and its web engine processes"

        # First load. Our process gives back what the load took. The web
        # process keeps the larger script heap that the first load made it
        # grow to (about 50 MiB here); further loads reuse it rather than
        # add to it, so the tree is measured against that level.
        timings = {kind: run_load(driver, kind)["ms"] for kind in ("greet", "modules")}
        peak_first = tree()
        own_seconds, own_after, own_curve = settle(lambda: sample(own, 3, 0.2), idle_own * (1 + TOLERANCE),
                                                   SETTLE_SECONDS)
        warm_tree = steady(lambda: sample(tree, 3, 0.2), SETTLE_SECONDS)

        for kind in ("greet", "modules"):
            run_load(driver, kind)
        peak = tree()
        seconds, after, curve = settle(lambda: sample(tree, 3, 0.2), warm_tree * (1 + TOLERANCE), SETTLE_SECONDS)
        _, own_final, _ = settle(lambda: sample(own, 3, 0.2), idle_own * (1 + TOLERANCE), SETTLE_SECONDS)
        pids = process_tree(root)

    mib = lambda kib: f"{kib / 1024:.1f} MiB"  # noqa: E731
    figure = (f"load: {IN_FLIGHT} greet in {timings['greet']} ms, {IN_FLIGHT} module requests in "
              f"{timings['modules']} ms; program PSS idle {mib(idle_own)}, {mib(own_after)} {own_seconds} s after "
              f"the load; PSS of {len(pids)} processes idle {mib(idle_tree)}, after the first load {mib(peak_first)}, "
              f"steady {mib(warm_tree)}, after a second load {mib(peak)}, {mib(after)} {seconds} s later")
    MEASUREMENTS.append(figure)
    print(figure)
    for name, value in (("pss_idle_kib", idle_tree), ("pss_steady_kib", warm_tree), ("pss_settled_kib", after),
                        ("pss_program_idle_kib", idle_own), ("pss_program_after_kib", own_after),
                        ("settle_seconds", seconds)):
        record_property(name, value)
    assert own_after <= idle_own * (1 + TOLERANCE), \
        f"the program's PSS stayed above idle {idle_own} KiB by more than {TOLERANCE:.0%}: {own_curve}"
    assert own_final <= idle_own * (1 + TOLERANCE), f"program PSS {own_final} KiB after the second load"
    assert after <= warm_tree * (1 + TOLERANCE), \
        f"PSS of the tree did not come back within {TOLERANCE:.0%} of {warm_tree} KiB in {SETTLE_SECONDS} s: {curve}"
