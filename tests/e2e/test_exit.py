"""The end of the program while module tasks still run on the worker pool."""

import os
import time

from e2e_support import MEASUREMENTS
from test_faults import note
from test_lifecycle import close_by_window_manager, wait_started

# 50 by default; the test command runs fewer on a second WebKitGTK API.
RUNS = int(os.environ.get("PANE_E2E_EXIT_RUNS", "50"))


def test_close_with_a_thousand_event_requests_in_flight(program, service, display):
    # The service's page goes on to a local page that keeps 1,000 listen and
    # emit requests in flight. Closing the window ends the process while
    # workers still run them: the exit must not pull anything they use from
    # under them (status 0, nothing on standard error), every time.
    service.app_script = "location.href = 'pane://localhost/faults_exit.html?' + location.origin;"
    took = []
    for i in range(RUNS):
        since = len(service.requests)
        run = program.start()
        wait_started(run, service, since=since)
        answered = note(service, "flight", timeout=30, since=since)
        assert answered, f"run {i}: the page's requests were not answered; stderr:\n{run.stderr}"
        began = time.monotonic()
        close_by_window_manager(run, display)
        took.append(time.monotonic() - began)
        assert run.stderr == "", f"run {i}: stderr:\n{run.stderr}"
    took.sort()
    MEASUREMENTS.append(f"close with 1,000 event requests in flight, {RUNS} runs: exit after "
                        f"{took[len(took) // 2]:.2f} s median, {took[-1]:.2f} s at most")
