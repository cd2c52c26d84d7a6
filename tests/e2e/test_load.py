"""Load through the real executable: 10,000 bridge requests in flight at once
from a local page, answered exactly once each; the program's memory back near
its idle level afterwards, and that of the program and its web engine
processes not growing load after load.

Memory is private memory (Private_Clean + Private_Dirty), not PSS: PSS
splits every shared library page among all the processes that map it, so
another program's WebKit processes starting or ending move it."""

import os
import statistics
import time
from pathlib import Path

from e2e_support import BINARY, MEASUREMENTS, process_tree, webdriver_session

# The counting script of the web-view load test, injected into a local page.
LOAD_SCRIPT = (Path(__file__).resolve().parent.parent / "webview" / "dist" / "load_counter.js").read_text()
IN_FLIGHT = 10000
# How long the memory may take to come back after the load.
SETTLE_SECONDS = 60
TOLERANCE = 0.10
# Loads after the first, on the warm page (fewer on a second API's run of
# the test command: below 2 * FLOOR_OF - 1 the floor's growth is not measured).
ROUNDS = int(os.environ.get("PANE_E2E_LOAD_ROUNDS", "8"))
# Each further load sends as many requests in smaller batches: the engine's
# script heap then grows less, and what it keeps of that growth from round
# to round (up to 50 MiB with 10,000 in flight) drowns no leak.
BATCH = 2000
REQUESTS_PER_LOAD = 2 * IN_FLIGHT
# The floor is the lowest of this many steady levels, early and late.
FLOOR_OF = 3
# Growth of the tree's floor per request, at most. Measured on a busy 2-core
# machine without a leak: 44 bytes, the levels of the rounds within 7 MiB of
# each other (90 bytes a request over the loads between the floors). A bridge
# whose callbacks each kept a 150-character string (300 characters a
# request) showed 1,300 to 1,600 bytes.
GROWTH_LIMIT_BYTES = 150


def private_kib(pids):
    """Private memory of the processes together, in KiB: pages no other process maps."""
    total = 0
    for pid in pids:
        try:
            rollup = Path(f"/proc/{pid}/smaps_rollup").read_text()
        except OSError:
            continue  # gone meanwhile
        for line in rollup.splitlines():
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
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


def run_load(driver, kind, in_flight=IN_FLIGHT):
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        f"window.__paneLoad.{kind}({in_flight}).then(done, e => done({{failed: String(e)}}));")
    assert "failed" not in result, result
    for field in ("lost", "duplicated", "wrong", "unpaired", "warningCount", "callbacksLeft"):
        assert result[field] == 0, f"{kind}: {field} = {result[field]}: {result}"
    assert result["answered"] == in_flight, result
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
    binary = BINARY
    env = dict(program.env, PANE_AUTOMATION="true")
    with webdriver_session(env, tmp_path / "driver.log") as driver:
        driver.set_script_timeout(180)
        driver.get("pane://localhost/local.html")
        driver.execute_script(LOAD_SCRIPT)
        root = program_pid(binary)
        assert root, "the program's process was not found"
        tree = lambda: private_kib(process_tree(root))  # noqa: E731
        own = lambda: private_kib([root])  # noqa: E731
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
            for _ in range(IN_FLIGHT // BATCH):
                for kind in ("greet", "modules"):
                    run_load(driver, kind, BATCH)
            peak = tree()
            rounds.append((peak, steady(lambda: sample(tree, 3, 0.2), SETTLE_SECONDS)))
        _, own_final, _ = settle(lambda: sample(own, 3, 0.2), idle_own * (1 + TOLERANCE), SETTLE_SECONDS)
        pids = process_tree(root)

    mib = lambda kib: f"{kib / 1024:.1f} MiB"  # noqa: E731
    # The steady level after the first load and after each further one.
    levels = [warm_tree] + [level for _, level in rounds]
    early_floor, late_floor = min(levels[:FLOOR_OF]), min(levels[-FLOOR_OF:])
    # The loads between the last level of the early floor and the first of
    # the late one: a leak adds at least that many loads' worth between them.
    loads_between = len(levels) - 2 * FLOOR_OF + 1
    growth = (late_floor - early_floor) * 1024 / (loads_between * REQUESTS_PER_LOAD) if loads_between > 0 else None
    figure = (f"load: {IN_FLIGHT} greet in {timings['greet']} ms, {IN_FLIGHT} module requests in "
              f"{timings['modules']} ms; program private memory idle {mib(idle_own)}, {mib(own_after)} "
              f"{own_seconds} s after the load, {mib(own_final)} after {ROUNDS} more; private memory of {len(pids)} "
              f"processes idle {mib(idle_tree)}, peak of the first load {mib(peak_first)}, then steady "
              f"{mib(warm_tree)}; {ROUNDS} more loads, peak -> steady: "
              + ", ".join(f"{mib(peak)} -> {mib(level)}" for peak, level in rounds)
              + (f"; floor {mib(early_floor)} -> {mib(late_floor)}, {growth:.0f} bytes per request"
                 if growth is not None else "; the floor's growth is not measured in so few rounds"))
    MEASUREMENTS.append(figure)
    print(figure)
    for name, value in (("private_idle_kib", idle_tree), ("private_steady_kib", warm_tree),
                        ("private_settled_kib", levels[-1]), ("private_program_idle_kib", idle_own),
                        ("private_program_after_kib", own_after), ("private_growth_bytes_per_request", growth)):
        record_property(name, value)
    assert own_after <= idle_own * (1 + TOLERANCE), \
        f"the program's private memory stayed above idle {idle_own} KiB by more than {TOLERANCE:.0%}: {own_curve}"
    assert own_final <= idle_own * (1 + TOLERANCE), \
        f"program private memory {own_final} KiB after {ROUNDS + 1} loads"
    # The engine decides when its script heap gives pages back: after one
    # load it may keep most of what the load grew it by, after the next give
    # it back, and a minute's wait does not change its mind. What it keeps
    # does not add up, though, while memory that every request adds and none
    # gives back raises the floor (the lowest of a few levels) round after
    # round. The floor's growth per request between the early and the late
    # rounds is bounded.
    assert growth is None or growth <= GROWTH_LIMIT_BYTES, f"the tree's private memory grew load after load: {figure}"
