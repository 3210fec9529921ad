#!/usr/bin/env python3
"""Time from spawning a program to the X server mapping its main window.

Starts the harness and the bare Qt window in turns, watches the root window
for MapNotify from outside, so nothing in the programs is changed or timed
from within. Needs a display (run.sh starts Xvfb).
"""

import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display

GOAL = 1.5  # the harness may take at most this many times the bare window
WIDTH, HEIGHT = 1264, 701  # both main windows; anything else is a message box
TIMEOUT_S = 30.0


def demo_home(root):
    """A home folder laid out like scripts/run.sh does, so the harness starts cleanly."""
    home = tempfile.mkdtemp(prefix="qv-startup-")
    mailing = os.path.join(home, "Quorvane", "Mailing")
    os.makedirs(os.path.join(mailing, "out"))
    shutil.copy(os.path.join(root, "app", "demo", "Mailing_Template.rtf"),
                os.path.join(mailing, "Mailing_Template"))
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
    return home, env


def window_pid(dpy, window):
    atom = dpy.intern_atom("_NET_WM_PID")
    prop = window.get_full_property(atom, X.AnyPropertyType)
    return prop.value[0] if prop and len(prop.value) else None


def drain(dpy):
    while dpy.pending_events():
        dpy.next_event()


def wait_for_map(dpy, proc):
    """The first map of a top-level window of proc: (time it arrived, CPU ms of proc by
    then, window). The CPU time is read at once, before the program paints much."""
    deadline = time.perf_counter() + TIMEOUT_S
    while time.perf_counter() < deadline:
        if proc.poll() is not None:
            raise RuntimeError(f"exited with {proc.returncode} before mapping a window")
        select.select([dpy], [], [], 0.05)
        while dpy.pending_events():
            event = dpy.next_event()
            if event.type != X.MapNotify:
                continue
            arrived = time.perf_counter_ns()
            cpu = cpu_ms(proc.pid)
            if window_pid(dpy, event.window) == proc.pid:
                return arrived, cpu, event.window
    raise RuntimeError(f"mapped no window within {TIMEOUT_S:.0f} s")


def cpu_ms(pid):
    """CPU time of all live threads of pid so far: it hardly moves with the load of the machine."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
            total += int(stat.read().split()[0])
    return total / 1e6


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def start_once(dpy, program, env, log):
    """Milliseconds from just before the spawn to the MapNotify of the main window,
    and the CPU milliseconds the program had used by then."""
    drain(dpy)
    started = time.perf_counter_ns()
    proc = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=log)
    try:
        arrived, cpu, window = wait_for_map(dpy, proc)
        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (WIDTH, HEIGHT):
            name = window.get_wm_name()
            raise RuntimeError(f"mapped a {geometry.width} x {geometry.height} window "
                               f"({name!r}) first, not its main window; see {log.name}")
    finally:
        stop(proc)
    dpy.sync()
    return (arrived - started) / 1e6, cpu


def summary(name, times):
    return (f"{name:8} median {statistics.median(times):7.1f} ms   "
            f"min {min(times):7.1f}   max {max(times):7.1f}")





def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build"),
                        help="build folder with bin/QV_DAvudOdi and bin/bench_startup_bare")
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("No DISPLAY: run bench/startup/run.sh, which starts Xvfb")
    programs = {
        "harness": os.path.join(args.build, "bin", "QV_DAvudOdi"),
        "bare": os.path.join(args.build, "bin", "bench_startup_bare"),
    }
    for program in programs.values():
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build the targets QV_DAvudOdi and bench_startup_bare")

    dpy = display.Display()
    dpy.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
    dpy.sync()
    home, env = demo_home(root)
    times = {name: [] for name in programs}
    cpu = {name: [] for name in programs}
    try:
        with open(os.path.join(home, "programs.log"), "w") as log:
            # One start each fills the page cache and the font caches first.
            for program in programs.values():
                start_once(dpy, program, env, log)
            for r in range(args.rounds):
                # Alternate which one goes first, so neither always follows the other.
                order = list(programs) if r % 2 == 0 else list(reversed(programs))
                line = []
                for name in order:
                    ms, cpu_used = start_once(dpy, programs[name], env, log)
                    times[name].append(ms)
                    cpu[name].append(cpu_used)
                    line.append(f"{name} {ms:6.1f} ms (cpu {cpu_used:5.1f})")
                print(f"round {r + 1:2}: " + "   ".join(line), flush=True)
    except RuntimeError as error:
        sys.exit(f"start-up benchmark failed: {error}")
    finally:
        shutil.rmtree(home, ignore_errors=True)

    print()
    print(f"Time from spawn to the main window mapped, {args.rounds} rounds:")
    for name in programs:
        print(summary(name, times[name]))
    print("CPU time used by then:")
    for name in programs:
        print(summary(name, cpu[name]))
    ratio = statistics.median(times["harness"]) / statistics.median(times["bare"])
    verdict = "met" if ratio <= GOAL else "missed"
    print(f"ratio of the medians: time {ratio:.2f}, cpu "
          f"{statistics.median(cpu['harness']) / statistics.median(cpu['bare']):.2f}")
    print(f"goal: the harness at most {GOAL} x the bare window in time: {verdict}")


if __name__ == "__main__":
    main()
