"""Load through the real executable: 10,000 bridge requests in flight at once
from a local page, answered exactly once each; the program's memory back near
its idle level afterwards, and that of the program and its web engine
processes not growing load after load."""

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
# Loads after the first, on the warm page.
ROUNDS = 8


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
        # grow to; the tree's level after it is the warm level.
        timings = {kind: run_load(driver, kind)["ms"] for kind in ("greet", "modules")}
        peak_first = tree()
        own_seconds, own_after, own_curve = settle(lambda: sample(own, 3, 0.2), idle_own * (1 + TOLERANCE),
                                                   SETTLE_SECONDS)
        warm_tree = steady(lambda: sample(tree, 3, 0.2), SETTLE_SECONDS)

        # Further loads on the warm page: the peak and the settled level of each.
        rounds = []
        for _ in range(ROUNDS):
            for kind in ("greet", "modules"):
                run_load(driver, kind)
            peak = tree()
            rounds.append((peak, steady(lambda: sample(tree, 3, 0.2), SETTLE_SECONDS)))
        _, own_final, _ = settle(lambda: sample(own, 3, 0.2), idle_own * (1 + TOLERANCE), SETTLE_SECONDS)
        pids = process_tree(root)

    mib = lambda kib: f"{kib / 1024:.1f} MiB"  # noqa: E731
    figure = (f"load: {IN_FLIGHT} greet in {timings['greet']} ms, {IN_FLIGHT} module requests in "
              f"{timings['modules']} ms; program PSS idle {mib(idle_own)}, {mib(own_after)} {own_seconds} s after "
              f"the load, {mib(own_final)} after {ROUNDS} more; PSS of {len(pids)} processes idle {mib(idle_tree)}, "
              f"peak of the first load {mib(peak_first)}, then steady {mib(warm_tree)}; {ROUNDS} more loads, "
              f"peak -> steady: " + ", ".join(f"{mib(peak)} -> {mib(level)}" for peak, level in rounds))
    MEASUREMENTS.append(figure)
    print(figure)
    settled = rounds[-1][1]
    for name, value in (("pss_idle_kib", idle_tree), ("pss_steady_kib", warm_tree), ("pss_settled_kib", settled),
                        ("pss_program_idle_kib", idle_own), ("pss_program_after_kib", own_after)):
        record_property(name, value)
    assert own_after <= idle_own * (1 + TOLERANCE), \
        f"the program's PSS stayed above idle {idle_own} KiB by more than {TOLERANCE:.0%}: {own_curve}"
    assert own_final <= idle_own * (1 + TOLERANCE), f"program PSS {own_final} KiB after {ROUNDS + 1} loads"
    # The engine decides when its script heap gives pages back: after one
    # load it may keep most of what the load grew it by, after the next give
    # it back, and a minute's wait does not change its mind. So one level
    # against the warm one is noise of up to one load's growth. What the
    # engine keeps does not add up, though, while memory that every load
    # adds and none gives back raises the floor round after round. Over the
    # rounds, the floor (the lower of two levels) may rise by at most one
    # load's growth and the tolerance. A page that kept a 500-byte string
    # per request failed this here; the engine's own keeping passes.
    early_floor = min(warm_tree, rounds[0][1])
    late_floor = min(level for _, level in rounds[-2:])
    one_load = rounds[0][0] - warm_tree
    assert late_floor - early_floor <= one_load + TOLERANCE * warm_tree, \
        f"the tree's PSS grew load after load: {figure}"
