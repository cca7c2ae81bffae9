#!/usr/bin/env python3
"""QUIRNET beside its peers, each in an 80 x 25 pseudo-terminal.

Started by bench/run.sh, which builds the two helpers (the libvterm screen `vtscreen`
and the reference program `ref`) and hands their paths in. See bench/README.md for what
each figure means. It never fails on a number: it prints a table and which targets are met.
"""

import argparse
import errno
import fcntl
import json
import os
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 25, 80
SETTLE = 0.300          # no change of the (masked) screen for this long: settled
START_TIMEOUT = 15.0    # a first frame later than this counts as none
BURST_TIMEOUT = 10.0
BURST_KEYS = 200
IDLE_GUARD = 1.0        # seconds between the last first frame and the idle window
SONGS = 365

# DECCKM (application cursor keys) set or reset: CSI ? ... 1 ... h / l
DECCKM = re.compile(rb"\x1b\[\?([0-9;]*)([hl])")


class Screen:
    """The libvterm helper: fed the program's output, it answers a hash of the cells
    outside the masks and what a terminal would answer to queries."""

    def __init__(self, path, masks):
        args = [path, str(ROWS), str(COLS)] + ["%d:%d:%d:%d" % m for m in masks]
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def feed(self, data):
        self.proc.stdin.write(b"D" + struct.pack("<I", len(data)) + data)
        self.proc.stdin.flush()
        line = self.proc.stdout.readline().decode().split()
        reply = b"" if line[2] == "-" else bytes.fromhex(line[2])
        return line[1], reply

    def dump(self):
        self.proc.stdin.write(b"S")
        self.proc.stdin.flush()
        rows = []
        while True:
            line = self.proc.stdout.readline().decode("utf-8", "replace").rstrip("\n")
            if line == "END" or not line:
                break
            text, _, bgs = line.partition("\t")
            rows.append((text, bgs.split(",")))
        return rows

    def cells(self):
        """Every cell as (code point, fg, bg, attribute bits), row by row."""
        self.proc.stdin.write(b"C")
        self.proc.stdin.flush()
        rows = []
        while True:
            line = self.proc.stdout.readline().decode()
            if line.strip() == "END" or not line:
                break
            rows.append([tuple(c.split("/")) for c in line.split()])
        return rows

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        self.proc.wait()


def read_file(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def process_tree(pid):
    """The process and every descendant alive now."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        stat = read_file("/proc/%s/stat" % name)
        if not stat:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(name))
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def tasks(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except OSError:
        return []


def status_field(text, key):
    for line in text.splitlines():
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0


def sample(pid):
    """CPU time (ns, schedstat's first field) and voluntary context switches, summed
    over every thread of the process and of its descendants."""
    cpu = switches = 0
    tree = process_tree(pid)
    for p in tree:
        for t in tasks(p):
            stat = read_file("/proc/%d/task/%s/schedstat" % (p, t)).split()
            if stat:
                cpu += int(stat[0])
            switches += status_field(read_file("/proc/%d/task/%s/status" % (p, t)), "voluntary_ctxt_switches")
    return cpu, switches, len(tree)


def peak_memory_kb(pid):
    return sum(status_field(read_file("/proc/%d/status" % p), "VmHWM") for p in process_tree(pid))


class Program:
    def __init__(self, name, argv, masks=(), env=None, rows=(1, ROWS), column=1, pattern=r"(\d+)"):
        self.name = name
        self.argv = argv
        self.masks = list(masks)
        self.env = env or {}
        self.rows = rows            # where the highlighted row of the list is looked for
        self.column = column        # a column that the highlight always covers
        self.pattern = re.compile(pattern)


class Session:
    def __init__(self, program, workdir, cwd, vtscreen):
        self.program = program
        self.home = tempfile.mkdtemp(prefix="home-", dir=workdir)
        self.cwd = cwd
        self.vtscreen = vtscreen
        self.alive = False
        self.log = []               # (time, bytes) of every read
        self.total = 0
        self.hash = None
        self.last_change = None
        self.application_cursor = False
        self.tail = b""
        self.result = {}

    def start(self):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "TERM": "xterm-256color",
            "HOME": self.home,
            "LANG": "C.UTF-8",
            "SHELL": "/bin/sh",
            "USER": os.environ.get("USER", "bench"),
            "LOGNAME": os.environ.get("LOGNAME", "bench"),
        }
        env.update(self.program.env)
        self.screen = Screen(self.vtscreen, self.program.masks)
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.started = time.monotonic()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                os.chdir(self.cwd)
                os.execve(self.program.argv[0], self.program.argv, env)
            finally:
                os._exit(127)
        os.close(slave)
        os.set_blocking(master, False)
        self.pid, self.master, self.alive = pid, master, True

    def read(self):
        while self.alive:
            try:
                data = os.read(self.master, 65536)
                now = time.monotonic()
            except BlockingIOError:
                return
            except OSError as e:
                if e.errno != errno.EIO:
                    raise
                data = b""
            if not data:
                self.alive = False
                return
            self.log.append((now, len(data)))
            self.total += len(data)
            digest, reply = self.screen.feed(data)
            if reply:
                os.write(self.master, reply)
            if digest != self.hash:
                self.hash = digest
                self.last_change = now
            for params, mode in DECCKM.findall(self.tail + data):
                if b"1" in params.split(b";"):
                    self.application_cursor = mode == b"h"
            self.tail = data[-16:]

    def bytes_between(self, start, end):
        return sum(n for t, n in self.log if start < t <= end)

    def selection(self):
        """The number in the highlighted row of the list (".." counts as 0), or None."""
        rows = self.screen.dump()
        first, last = self.program.rows
        col = self.program.column - 1
        picked = [(r, rows[r - 1]) for r in range(first, last + 1) if r - 1 < len(rows)]
        if not picked:
            return None, ""
        colours = [bgs[col] if col < len(bgs) else "" for _, (_, bgs) in picked]
        common = statistics.mode(colours)
        odd = [(r, text) for (r, (text, _)), c in zip(picked, colours) if c != common]
        if len(odd) != 1:
            return None, "%d highlighted rows" % len(odd)
        text = odd[0][1]
        if text.strip(" │|▌").lstrip("/").startswith(".."):
            return 0, text.strip()
        m = self.program.pattern.search(text)
        return (int(m.group(1)) if m else None), text.strip()

    def stop(self):
        if self.alive or self.pid:
            tree = process_tree(self.pid)
            for p in tree:
                try:
                    os.kill(p, signal.SIGTERM)
                except OSError:
                    pass
            deadline = time.monotonic() + 2
            while time.monotonic() < deadline:
                try:
                    if os.waitpid(self.pid, os.WNOHANG)[0] != 0:
                        break
                except ChildProcessError:
                    break
                try:
                    os.read(self.master, 65536)
                except OSError:
                    pass
                time.sleep(0.02)
            else:
                for p in tree:
                    try:
                        os.kill(p, signal.SIGKILL)
                    except OSError:
                        pass
                try:
                    os.waitpid(self.pid, 0)
                except ChildProcessError:
                    pass
            self.pid = 0
        self.alive = False
        try:
            os.close(self.master)
        except OSError:
            pass
        self.screen.close()
        shutil.rmtree(self.home, ignore_errors=True)


def pump(sessions, deadline, done=None):
    """Reads every live terminal until done() holds or the deadline passes."""
    while True:
        now = time.monotonic()
        if done is not None and done(now):
            return True
        if now >= deadline:
            return False
        fds = [s.master for s in sessions if s.alive]
        timeout = min(deadline - now, 0.01)
        if fds:
            ready, _, _ = select.select(fds, [], [], timeout)
        else:
            time.sleep(timeout)
            ready = []
        for s in sessions:
            if s.alive and s.master in ready:
                s.read()


def settled_since(session, since):
    def done(now):
        return session.last_change is not None and session.last_change > since and now - session.last_change >= SETTLE
    return done


def first_frame(session, everyone):
    session.start()
    if not pump(everyone, session.started + START_TIMEOUT, settled_since(session, session.started)):
        session.result["error"] = "no settled first frame"
        return
    session.result["first_ms"] = (session.last_change - session.started) * 1000
    session.result["first_bytes"] = session.bytes_between(0, session.last_change)


def burst(session, everyone):
    before, _ = session.selection()
    key = b"\x1bOB" if session.application_cursor else b"\x1b[B"
    data = key * BURST_KEYS
    written = time.monotonic()
    while data:
        try:
            data = data[os.write(session.master, data):]
        except BlockingIOError:
            pump(everyone, time.monotonic() + 0.001)
    if not pump(everyone, written + BURST_TIMEOUT, settled_since(session, written)):
        session.result["burst_error"] = "screen did not change" if session.last_change <= written else "did not settle"
        return
    session.result["burst_ms"] = (session.last_change - written) * 1000
    session.result["burst_bytes"] = session.bytes_between(written, session.last_change)
    session.result["burst_key"] = "ESC O B" if session.application_cursor else "ESC [ B"
    after, text = session.selection()
    session.result["moved"] = None if before is None or after is None else after - before
    session.result["selected_row"] = text


def one_round(programs, workdir, cwd, vtscreen, idle_seconds, starts, debug):
    sessions = [Session(p, workdir, cwd, vtscreen) for p in programs]
    try:
        for s in sessions:
            # The first frame is short and noisy: a few extra starts, ended at once.
            times, sizes = [], []
            for _ in range(starts - 1):
                extra = Session(s.program, workdir, cwd, vtscreen)
                try:
                    first_frame(extra, sessions + [extra])
                finally:
                    extra.stop()
                if "first_ms" in extra.result:
                    times.append(extra.result["first_ms"])
                    sizes.append(extra.result["first_bytes"])
            first_frame(s, sessions)
            if "first_ms" in s.result:
                s.result["first_ms_all"] = times + [s.result["first_ms"]]
                s.result["first_bytes_all"] = sizes + [s.result["first_bytes"]]
        live = [s for s in sessions if s.alive and "error" not in s.result]
        # Idle: every program at once, untouched, after a second in which any late
        # start-up work can end; none of them is starting or busy meanwhile.
        pump(sessions, time.monotonic() + IDLE_GUARD)
        begin = time.monotonic()
        before = {s: (sample(s.pid), s.total) for s in live}
        screens = {s: s.screen.dump() for s in live} if debug else {}
        pump(sessions, begin + idle_seconds)
        end = time.monotonic()
        for s in live:
            (cpu0, sw0, _), bytes0 = before[s]
            cpu1, sw1, procs = sample(s.pid)
            span = end - begin
            s.result["idle_cpu_pct"] = (cpu1 - cpu0) / 1e9 / span * 100
            s.result["wakeups_per_s"] = (sw1 - sw0) / span
            s.result["idle_bytes_per_s"] = (s.total - bytes0) / span
            s.result["processes"] = procs
            if debug:
                changed = [(r + 1, c + 1) for r, (a, b) in enumerate(zip(screens[s], s.screen.dump()))
                           for c, (x, y) in enumerate(zip(a[0], b[0])) if x != y]
                print("  %s: cells changed while idle: %s" % (s.program.name, changed[:60]), file=sys.stderr)
        for s in live:
            if s.alive:
                burst(s, sessions)
                s.result["vmhwm_kb"] = peak_memory_kb(s.pid)
            if debug:
                for text, _ in s.screen.dump():
                    print("  |" + text, file=sys.stderr)
    finally:
        for s in sessions:
            s.stop()
    return {s.program.name: s.result for s in sessions}


def make_drive(root, songgen):
    adlib = os.path.join(root, "adlib")
    os.makedirs(adlib)
    os.makedirs(os.path.join(root, "trakblas"))
    for n in range(1, SONGS + 1):
        subprocess.run([songgen, "rol", os.path.join(adlib, "SONG%03d.ROL" % n), "--seed", str(n)], check=True)
    return adlib


METRICS = [
    ("first_ms", "first frame, ms", "%.1f"),
    ("first_bytes", "first frame, bytes", "%.0f"),
    ("idle_cpu_pct", "idle CPU, % of a core", "%.3f"),
    ("wakeups_per_s", "idle wakeups per s", "%.1f"),
    ("idle_bytes_per_s", "idle output, bytes/s", "%.1f"),
    ("vmhwm_kb", "VmHWM, kB", "%.0f"),
    ("burst_ms", "200 Downs: settled, ms", "%.1f"),
    ("burst_bytes", "200 Downs: bytes", "%.0f"),
    ("moved", "200 Downs: entries moved", "%.0f"),
]


def values(results, name, key):
    out = []
    for r in results:
        if name not in r:  # left out with --only
            continue
        v = r[name].get(key + "_all", r[name].get(key))
        if isinstance(v, list):
            out.extend(v)
        elif v is not None:
            out.append(v)
    return out


def cell(vals, fmt):
    if not vals:
        return "n/a"
    med = statistics.median(vals)
    if len(vals) == 1 or min(vals) == max(vals):
        return fmt % med
    return "%s (%s-%s)" % (fmt % med, fmt % min(vals), fmt % max(vals))


def table(rows):
    widths = [max(len(r[i]) for r in rows if i < len(r)) + 2 for i in range(len(rows[0]))]
    rule = ["-" * (w - 2) for w in widths]
    out = []
    for r in [rows[0], rule] + rows[1:]:
        out.append("".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    return out


def report(results, names):
    rows = [["median (min-max)"] + names]
    for key, label, fmt in METRICS:
        rows.append([label] + [cell(values(results, n, key), fmt) for n in names])
    out = table(rows) + [""]
    q = names[0]
    rows = [["QUIRNET / peer (medians)"] + names[1:]]
    for key, label, fmt in METRICS[:-1]:
        row = [label]
        for n in names[1:]:
            a, b = values(results, q, key), values(results, n, key)
            if a and b and statistics.median(b) > 0:
                row.append("%.2fx" % (statistics.median(a) / statistics.median(b)))
            elif a and b:
                row.append("- (peer 0)")
            else:
                row.append("n/a")
        rows.append(row)
    return out + table(rows)


def targets(results, q, ref, ocp):
    def med(name, key):
        v = values(results, name, key)
        return statistics.median(v) if v else None

    lines = []

    def judge(label, ok, figure):
        state = "n/a    " if ok is None else ("met    " if ok else "NOT MET")
        lines.append("[%s] %s: %s" % (state, label, figure))

    def ratio_target(label, key, other, limit, unit, strict=False):
        a, b = med(q, key), med(other, key)
        if a is None or b is None or b == 0:
            judge(label, None, "no figure")
            return
        r = a / b
        judge(label, r < limit if strict else r <= limit, "%.1f%s vs %.1f%s = %.2fx" % (a, unit, b, unit, r))

    def limit_target(label, key, limit, unit, fmt="%.3f", inclusive=False):
        a = med(q, key)
        if a is None:
            judge(label, None, "no figure")
            return
        judge(label, a <= limit if inclusive else a < limit, (fmt % a) + unit)

    ratio_target("first frame within 1.5x the reference", "first_ms", ref, 1.5, " ms")
    ratio_target("first frame under 0.5x Open Cubic Player's", "first_ms", ocp, 0.5, " ms", strict=True)
    limit_target("idle CPU under 0.1% of a core", "idle_cpu_pct", 0.1, " %")
    limit_target("at most 2 wakeups a second", "wakeups_per_s", 2, " /s", "%.2f", inclusive=True)
    limit_target("idle output under 40 bytes a second", "idle_bytes_per_s", 40, " B/s", "%.1f")
    ratio_target("VmHWM within 1.4x the reference", "vmhwm_kb", ref, 1.4, " kB")
    ratio_target("200 Downs settled within 1.5x the reference", "burst_ms", ref, 1.5, " ms")
    limit_target("200 Downs under 5 KB (5000 bytes) sent", "burst_bytes", 5000, " bytes", "%.0f")
    moved = [r[q].get("moved") for r in results if q in r]
    judge("no key lost: selection exactly 200 entries down in every run",
          all(m == BURST_KEYS for m in moved) if moved else None,
          "moved " + ", ".join("n/a" if m is None else str(m) for m in moved))
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="the build folder with quirnet and quirnet-songgen")
    ap.add_argument("--vtscreen", required=True)
    ap.add_argument("--ref", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--idle", type=float, default=10.0)
    ap.add_argument("--starts", type=int, default=3, help="starts per run for the first frame")
    ap.add_argument("--json", help="write every run's figures here")
    ap.add_argument("--only", help="comma-separated program names")
    ap.add_argument("--debug", action="store_true", help="show idle changes and the final screens")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    workdir = tempfile.mkdtemp(prefix="quirnet-bench-")
    try:
        drive = os.path.join(workdir, "c")
        cwd = make_drive(drive, os.path.join(build, "quirnet-songgen"))
        quirnet_rows = dict(rows=(7, 23), column=10, pattern=r"\(\s*(\d+)\)")
        programs = [
            Program("QUIRNET", [os.path.join(build, "quirnet")],
                    masks=[(5, 58, 5, 79), (14, 49, 15, 72)], env={"QUIRNET_DRIVE_C": drive}, **quirnet_rows),
            Program("reference", [os.path.abspath(args.ref)], **quirnet_rows),
        ]
        missing = []
        for name, exe, argv, extra in [
            ("Open Cubic Player", "ocp-curses", ["-spdevpnone"], dict(rows=(4, 17), column=4, pattern=r"SONG(\d+)")),
            ("mc", "mc", ["-u", "-d", "-X"], dict(rows=(4, 19), column=4, pattern=r"SONG(\d+)")),
        ]:
            path = shutil.which(exe)
            if path:
                programs.append(Program(name, [path] + argv, **extra))
            else:
                missing.append(name)
        if args.only:
            keep = set(args.only.split(","))
            programs = [p for p in programs if p.name in keep]
        names = [p.name for p in programs]

        print("QUIRNET benchmark: %d runs (first frame: %d starts each), %d songs, %dx%d pty, "
              "TERM=xterm-256color, idle %.0f s, %d cores"
              % (args.runs, max(1, args.starts), SONGS, COLS, ROWS, args.idle, os.cpu_count()))
        print("Settled: no change of the libvterm screen (clocks masked) for %.0f ms" % (SETTLE * 1000))
        for m in missing:
            print("  %s is not installed (scripts/setup.sh bench installs it): left out" % m)
        # One untimed start of each, so that no program is timed from a cold page cache.
        for p in programs:
            warm = Session(p, workdir, cwd, args.vtscreen)
            try:
                first_frame(warm, [warm])
            finally:
                warm.stop()
        results = []
        for n in range(args.runs):
            order = programs[n % len(programs):] + programs[:n % len(programs)]
            t = time.monotonic()
            r = one_round(order, workdir, cwd, args.vtscreen, args.idle, max(1, args.starts), args.debug)
            results.append(r)
            brief = ", ".join("%s %s" % (name, "%.0f ms" % r[name]["first_ms"] if "first_ms" in r[name]
                                         else r[name].get("error", "?")) for name in names)
            print("  run %d (%.0f s): first frames %s" % (n + 1, time.monotonic() - t, brief), flush=True)
            for name in names:
                for key in ("error", "burst_error"):
                    if key in r[name]:
                        print("    %s: %s" % (name, r[name][key]))
        print()
        print("\n".join(report(results, names)))
        print()
        print("Down sent as: " + ", ".join("%s %s" % (n, results[0][n].get("burst_key", "?")) for n in names))
        if "QUIRNET" in names:
            print("QUIRNET highlighted row after the burst (last run): %s"
                  % results[-1]["QUIRNET"].get("selected_row"))
        print()
        if "QUIRNET" in names:
            print("Targets for QUIRNET (medians):")
            for l in targets(results, "QUIRNET", "reference", "Open Cubic Player"):
                print("  " + l)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(results, f, indent=1)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
