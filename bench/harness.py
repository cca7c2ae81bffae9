#!/usr/bin/env python3
"""QUIRNET beside its peers, each in an 80 x 25 pseudo-terminal.

Started by bench/run.sh, which builds the helpers (the libvterm screen `vtscreen` and the
floor `ref`, which draws the shell's first frame at the least cost) and hands their paths in. See bench/README.md for what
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
SONGS = 250
CAP_SMALL, CAP_LARGE = 10, 100000   # files in C:\ADLIB for the folders past the cap
# Cells whose text changes with the clock: QUIRNET's clock and its credit lines.
CLOCK_MASKS = [(5, 58, 5, 79), (14, 49, 15, 72)]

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


def pss_kb(pid):
    """Proportional set size: shared pages divided among the processes that map them."""
    return sum(status_field(read_file("/proc/%d/smaps_rollup" % p), "Pss") for p in process_tree(pid))


class Program:
    def __init__(self, name, argv, masks=(), env=None, rows=(1, ROWS), column=1, pattern=r"(\d+)"):
        self.home = None            # a HOME kept from start to start (the peers' configuration)
        self.name = name
        self.argv = argv
        self.masks = list(masks)
        self.env = env or {}
        self.rows = rows            # where the highlighted row of the list is looked for
        self.column = column        # a column that the highlight always covers
        self.pattern = re.compile(pattern)


class Session:
    def __init__(self, program, workdir, cwd, vtscreen, env=None, wrap=()):
        self.program = program
        self.home = program.home or tempfile.mkdtemp(prefix="home-", dir=workdir)
        self.own_home = not program.home
        self.cwd = cwd
        self.extra_env = env or {}
        self.wrap = list(wrap)       # a program the command runs under (strace)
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
        env.update(self.extra_env)
        argv = self.wrap + self.program.argv
        self.screen = Screen(self.vtscreen, self.program.masks)
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        # The clock starts at exec, not at fork: the child sends the time it calls execve.
        clock_r, clock_w = os.pipe2(os.O_CLOEXEC)
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.close(clock_r)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                os.chdir(self.cwd)
                os.write(clock_w, struct.pack("d", time.monotonic()))
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(slave)
        os.close(clock_w)
        stamp = b""
        while len(stamp) < 8:
            part = os.read(clock_r, 8 - len(stamp))
            if not part:
                break
            stamp += part
        os.close(clock_r)
        self.started = struct.unpack("d", stamp)[0] if len(stamp) == 8 else time.monotonic()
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
        if self.own_home:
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
    session.first_cells = session.screen.cells()


def cells_unlike(a, b, masks=CLOCK_MASKS):
    """The cells of two screens that differ: in look anywhere, in text outside the masks
    (the clock's text may have moved on a second between the two)."""
    def masked(r, c):
        return any(r0 <= r <= r1 and c0 <= c <= c1 for r0, c0, r1, c1 in masks)
    out = []
    for r in range(ROWS):
        for c in range(COLS):
            x = a[r][c] if r < len(a) and c < len(a[r]) else None
            y = b[r][c] if r < len(b) and c < len(b[r]) else None
            if x is None or y is None:
                out.append((r + 1, c + 1, x, y))
            elif x[1:] != y[1:] or (x[0] != y[0] and not masked(r + 1, c + 1)):
                out.append((r + 1, c + 1, x, y))
    return out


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


def compare_first_frames(shell, floor):
    """How many cells of the floor's first frame differ from the shell's; stored with the floor."""
    if shell is None or floor is None or not hasattr(shell, "first_cells") or not hasattr(floor, "first_cells"):
        return
    diff = cells_unlike(shell.first_cells, floor.first_cells)
    floor.result["cells_unlike"] = len(diff)
    floor.result["cells_unlike_sample"] = [list(d) for d in diff[:8]]


STRACE_LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(?:<\.\.\. )?([a-z_0-9]+)(\(| resumed>)")


def count_syscalls(program, workdir, cwd, vtscreen, strace):
    """The system calls of one start up to its first settled frame, from a full trace of the
    process and its children (strace -f), counted by name. Calls of the idle time after the
    frame are left out by their time stamps."""
    trace = os.path.join(workdir, "strace-%d.txt" % os.getpid())
    session = Session(program, workdir, cwd, vtscreen, wrap=[strace, "-f", "-qq", "-ttt", "-o", trace])
    try:
        first_frame(session, [session])
        if "first_ms" not in session.result:
            return None
        # The trace's stamps are wall-clock time; the harness's are monotonic.
        frame_wall = time.time() - (time.monotonic() - session.last_change)
    finally:
        session.stop()
    counts = {}
    started = False
    with open(trace, errors="replace") as f:
        for line in f:
            m = STRACE_LINE.match(line)
            if not m:
                continue
            name = m.group(3)
            if not started:
                started = name == "execve"   # strace's own start before the program is not counted
                if not started:
                    continue
            if float(m.group(2)) > frame_wall:
                continue
            if m.group(4) == " resumed>":
                continue        # the second half of a call counted at its start
            counts[name] = counts.get(name, 0) + 1
    os.unlink(trace)
    return counts


def make_flat_folder(root, files):
    """A drive whose adlib/ holds `files` ROL names (S0000001.ROL ...), sparse files of
    varied sizes: made in seconds, each its own inode."""
    adlib = os.path.join(root, "adlib")
    os.makedirs(adlib)
    os.makedirs(os.path.join(root, "trakblas"))
    for n in range(1, files + 1):
        fd = os.open(os.path.join(adlib, "S%07d.ROL" % n), os.O_CREAT | os.O_WRONLY, 0o644)
        os.ftruncate(fd, 200 + (n * 7919) % 4000)
        os.close(fd)
    return adlib


def past_the_cap(programs, workdir, vtscreen, ref, starts):
    """First frame, VmHWM and PSS with CAP_SMALL and with CAP_LARGE files in C:\ADLIB, and the
    time of one listing of the large folder."""
    out = {}
    for files in (CAP_SMALL, CAP_LARGE):
        drive = os.path.join(workdir, "cap%d" % files)
        adlib = make_flat_folder(drive, files)
        row = {}
        for p in programs:
            # The same program with this drive as its C:.
            q = Program(p.name, p.argv, masks=p.masks, env=dict(p.env, QUIRNET_DRIVE_C=drive))
            times, peaks, psses, cells = [], [], [], None
            for k in range(starts + 1):   # the first start warms the page cache and is not counted
                s = Session(q, workdir, adlib, vtscreen)
                try:
                    first_frame(s, [s])
                    if "first_ms" in s.result and k > 0:
                        times.append(s.result["first_ms"])
                        peaks.append(peak_memory_kb(s.pid))
                        psses.append(pss_kb(s.pid))
                        cells = s.first_cells
                finally:
                    s.stop()
            row[p.name] = {"first_ms_all": times, "vmhwm_kb_all": peaks, "pss_kb_all": psses, "cells": cells}
        if "QUIRNET" in row and "floor" in row and row["QUIRNET"]["cells"] and row["floor"]["cells"]:
            row["floor"]["cells_unlike"] = len(cells_unlike(row["QUIRNET"]["cells"], row["floor"]["cells"]))
        for r in row.values():
            r.pop("cells")
        listing = subprocess.run([ref, "--list", adlib, "11"], capture_output=True, text=True).stdout.split()
        row["listing_ms"] = float(listing[0]) if listing else None
        out[files] = row
        shutil.rmtree(drive, ignore_errors=True)
    return out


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
        by_name = {s.program.name: s for s in sessions}
        compare_first_frames(by_name.get("QUIRNET"), by_name.get("floor"))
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
                s.result["pss_kb"] = pss_kb(s.pid)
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
    ("first_ms", "first frame, ms (from exec)", "%.1f"),
    ("first_bytes", "first frame, bytes", "%.0f"),
    ("cells_unlike", "first frame: cells unlike QUIRNET's", "%.0f"),
    ("idle_cpu_pct", "idle CPU, % of a core", "%.3f"),
    ("wakeups_per_s", "idle wakeups per s", "%.1f"),
    ("idle_bytes_per_s", "idle output, bytes/s", "%.1f"),
    ("vmhwm_kb", "VmHWM, kB", "%.0f"),
    ("pss_kb", "PSS, kB", "%.0f"),
    ("burst_ms", "200 Downs: settled, ms", "%.1f"),
    ("burst_bytes", "200 Downs: bytes", "%.0f"),
    ("moved", "200 Downs: entries moved", "%.0f"),
]
RATIO_SKIP = ("cells_unlike", "moved")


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


def med(results, name, key):
    v = values(results, name, key)
    return statistics.median(v) if v else None


def cell(vals, fmt):
    if not vals:
        return "n/a"
    m = statistics.median(vals)
    if len(vals) == 1 or min(vals) == max(vals):
        return fmt % m
    return "%s (%s-%s)" % (fmt % m, fmt % min(vals), fmt % max(vals))


def table(rows):
    widths = [max(len(r[i]) for r in rows if i < len(r)) + 2 for i in range(len(rows[0]))]
    rule = ["-" * (w - 2) for w in widths]
    out = []
    for r in [rows[0], rule] + rows[1:]:
        out.append("".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    return out


def ratio(a, b):
    if a is None or b is None:
        return "n/a"
    return "%.2fx" % (a / b) if b > 0 else "- (peer 0)"


def report(results, names):
    rows = [["median (min-max)"] + names]
    for key, label, fmt in METRICS:
        rows.append([label] + [cell(values(results, n, key), fmt) for n in names])
    out = table(rows) + [""]
    q = names[0]
    if len(names) < 2:
        return out
    rows = [["QUIRNET / peer (medians)"] + names[1:]]
    for key, label, fmt in METRICS:
        if key in RATIO_SKIP:
            continue
        rows.append([label] + [ratio(med(results, q, key), med(results, n, key)) for n in names[1:]])
    return out + table(rows)


def syscall_report(calls, names):
    rows = [["start-up system calls (to the first frame)"] + names]
    totals = {n: sum(calls[n].values()) if calls.get(n) else None for n in names}
    rows.append(["all"] + ["n/a" if totals[n] is None else str(totals[n]) for n in names])
    top = {}
    for n in ("QUIRNET", "floor"):
        for name, k in (calls.get(n) or {}).items():
            top[name] = max(top.get(name, 0), k)
    for name in sorted(top, key=lambda x: -top[x])[:12]:
        rows.append(["  " + name] + [str((calls.get(n) or {}).get(name, 0)) if calls.get(n) else "n/a" for n in names])
    return table(rows)


def cap_report(cap, names):
    rows = [["past the cap (C:\\ADLIB)"] + ["%s, %d files" % (n, f) for n in names for f in (CAP_SMALL, CAP_LARGE)]]
    for key, label, fmt in [("first_ms", "first frame, ms", "%.1f"), ("vmhwm_kb", "VmHWM, kB", "%.0f"),
                            ("pss_kb", "PSS, kB", "%.0f"), ("cells_unlike", "cells unlike QUIRNET's", "%.0f")]:
        rows.append([label] + [cell(values([cap[f]], n, key), fmt) for n in names for f in (CAP_SMALL, CAP_LARGE)])
    out = table(rows)
    listing = cap[CAP_LARGE].get("listing_ms")
    out.append("one listing of the %d-file folder (opendir/readdir, median of 11): %s ms"
               % (CAP_LARGE, "n/a" if listing is None else "%.1f" % listing))
    return out


def targets(results, calls, cap, q, floor):
    lines = []

    def judge(label, ok, figure):
        state = "n/a    " if ok is None else ("met    " if ok else "NOT MET")
        lines.append("[%s] %s: %s" % (state, label, figure))

    def ratio_target(label, key, other, limit, unit):
        a, b = med(results, q, key), med(results, other, key)
        if a is None or b is None or b == 0:
            judge(label, None, "no figure")
            return
        judge(label, a / b <= limit, "%.1f%s vs %.1f%s = %.2fx" % (a, unit, b, unit, a / b))

    def limit_target(label, key, limit, unit, fmt="%.3f", inclusive=False):
        a = med(results, q, key)
        if a is None:
            judge(label, None, "no figure")
            return
        judge(label, a <= limit if inclusive else a < limit, (fmt % a) + unit)

    unlike = values(results, floor, "cells_unlike")
    judge("the floor draws QUIRNET's first frame cell for cell (colours too)",
          all(u == 0 for u in unlike) if unlike else None,
          "cells unlike in each run: " + (", ".join(str(u) for u in unlike) or "none compared"))
    ratio_target("first frame at most 1.0x the floor's", "first_ms", floor, 1.0, " ms")
    ratio_target("VmHWM at most 1.0x the floor's", "vmhwm_kb", floor, 1.0, " kB")
    ratio_target("PSS at most 1.0x the floor's", "pss_kb", floor, 1.0, " kB")
    if calls.get(q) and calls.get(floor):
        a, b = sum(calls[q].values()), sum(calls[floor].values())
        lines.append("[figure ] start-up system calls: %d vs the floor's %d = %.2fx (no more than the work needs: "
                     "see the table)" % (a, b, a / b))
    limit_target("idle CPU under 0.05% of a core", "idle_cpu_pct", 0.05, " %")
    limit_target("at most 1 wakeup a second", "wakeups_per_s", 1, " /s", "%.2f", inclusive=True)
    limit_target("idle output under 40 bytes a second", "idle_bytes_per_s", 40, " B/s", "%.1f")
    limit_target("200 Downs with at most 580 bytes sent", "burst_bytes", 580, " bytes", "%.0f", inclusive=True)
    moved = [r[q].get("moved") for r in results if q in r]
    judge("no key lost: selection exactly 200 entries down in every run",
          all(m == BURST_KEYS for m in moved) if moved else None,
          "moved " + ", ".join("n/a" if m is None else str(m) for m in moved))
    if cap:
        small, large = med([cap[CAP_SMALL]], q, "first_ms"), med([cap[CAP_LARGE]], q, "first_ms")
        listing = cap[CAP_LARGE].get("listing_ms")
        if small is not None and large is not None and listing:
            judge("%d files cost at most 1.5 listings more than %d" % (CAP_LARGE, CAP_SMALL),
                  large - small <= 1.5 * listing,
                  "%.1f ms - %.1f ms = %.1f ms = %.2f listings of %.1f ms"
                  % (large, small, large - small, (large - small) / listing, listing))
        else:
            judge("%d files cost at most 1.5 listings more than %d" % (CAP_LARGE, CAP_SMALL), None, "no figure")
        small, large = med([cap[CAP_SMALL]], q, "vmhwm_kb"), med([cap[CAP_LARGE]], q, "vmhwm_kb")
        if small and large:
            judge("VmHWM with %d files at most 2x that with %d" % (CAP_LARGE, CAP_SMALL), large <= 2 * small,
                  "%.0f kB vs %.0f kB = %.2fx" % (large, small, large / small))
    return lines


def peers(workdir):
    out, missing = [], []
    for name, exe, argv, extra in [
        ("Open Cubic Player", "ocp-curses", ["-spdevpnone"], dict(rows=(4, 17), column=4, pattern=r"SONG(\d+)")),
        ("mc", "mc", ["-u", "-d", "-X"], dict(rows=(4, 19), column=4, pattern=r"SONG(\d+)")),
    ]:
        path = shutil.which(exe)
        if not path:
            missing.append(name)
            continue
        p = Program(name, [path] + argv, **extra)
        # A first start writes the peer's configuration; every timed start finds it there.
        p.home = tempfile.mkdtemp(prefix="home-%s-" % exe, dir=workdir)
        out.append(p)
    return out, missing


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="the build folder with quirnet and quirnet-songgen")
    ap.add_argument("--vtscreen", required=True)
    ap.add_argument("--ref", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--idle", type=float, default=10.0)
    ap.add_argument("--starts", type=int, default=3, help="starts per run for the first frame")
    ap.add_argument("--cap-starts", type=int, default=5, help="timed starts on each folder past the cap")
    ap.add_argument("--json", help="write every run's figures here")
    ap.add_argument("--only", help="comma-separated program names")
    ap.add_argument("--debug", action="store_true", help="show idle changes and the final screens")
    args, _ = ap.parse_known_args()

    build = os.path.abspath(args.build)
    workdir = tempfile.mkdtemp(prefix="quirnet-bench-")
    try:
        drive = os.path.join(workdir, "c")
        cwd = make_drive(drive, os.path.join(build, "quirnet-songgen"))
        quirnet_rows = dict(rows=(7, 23), column=10, pattern=r"\(\s*(\d+)\)")
        programs = [
            Program("QUIRNET", [os.path.join(build, "quirnet")],
                    masks=CLOCK_MASKS, env={"QUIRNET_DRIVE_C": drive}, **quirnet_rows),
            Program("floor", [os.path.abspath(args.ref)],
                    masks=CLOCK_MASKS, env={"QUIRNET_DRIVE_C": drive}, **quirnet_rows),
        ]
        more, missing = peers(workdir)
        programs += more
        if args.only:
            keep = set(args.only.split(","))
            programs = [p for p in programs if p.name in keep]
        names = [p.name for p in programs]

        print("QUIRNET shell benchmark: %d runs (first frame: %d starts each), %d songs, %dx%d pty, "
              "TERM=xterm-256color, idle %.0f s, %d cores"
              % (args.runs, max(1, args.starts), SONGS, COLS, ROWS, args.idle, os.cpu_count()))
        print("Settled: no change of the libvterm screen (clocks masked) for %.0f ms; times from exec"
              % (SETTLE * 1000))
        for m in missing:
            print("  %s is not installed (scripts/setup.sh bench installs it): left out" % m)
        # One untimed start of each, so that no program is timed from a cold page cache
        # and every peer finds its configuration written.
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
            brief = ", ".join("%s %s" % (name, "%.1f ms" % r[name]["first_ms"] if "first_ms" in r[name]
                                         else r[name].get("error", "?")) for name in names)
            print("  run %d (%.0f s): first frames %s" % (n + 1, time.monotonic() - t, brief), flush=True)
            for name in names:
                for key in ("error", "burst_error"):
                    if key in r[name]:
                        print("    %s: %s" % (name, r[name][key]))
        strace = shutil.which("strace")
        calls = {}
        if strace:
            for p in programs:
                calls[p.name] = count_syscalls(p, workdir, cwd, args.vtscreen, strace)
        else:
            print("  strace is not installed (scripts/setup.sh bench installs it): no system call counts")
        capped = [p for p in programs if p.name in ("QUIRNET", "floor")]
        cap = past_the_cap(capped, workdir, args.vtscreen, os.path.abspath(args.ref), args.cap_starts) if capped else {}
        print()
        print("\n".join(report(results, names)))
        print()
        if calls:
            print("\n".join(syscall_report(calls, names)))
            print()
        if cap:
            print("\n".join(cap_report(cap, [p.name for p in capped])))
            print()
        print("Down sent as: " + ", ".join("%s %s" % (n, results[0][n].get("burst_key", "?")) for n in names))
        if "QUIRNET" in names:
            print("QUIRNET highlighted row after the burst (last run): %s"
                  % results[-1]["QUIRNET"].get("selected_row"))
        if "floor" in names:
            sample_cells = results[-1]["floor"].get("cells_unlike_sample")
            if sample_cells:
                print("first cells unlike (row, column, QUIRNET's, floor's): %s" % sample_cells)
        print()
        if "QUIRNET" in names:
            print("Targets for QUIRNET (medians):")
            for l in targets(results, calls, cap, "QUIRNET", "floor"):
                print("  " + l)
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"runs": results, "syscalls": calls, "past_the_cap": {str(k): v for k, v in cap.items()}},
                          f, indent=1)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
