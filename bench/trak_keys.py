#!/usr/bin/env python3
"""trak.exe's listener keys, measured live on both private sound servers: how soon a mute, a
solo and a volume step are heard, whether a millisecond around any of them falls near silent,
how often the player wakes with its screen, what a frame of a 32-channel module costs beside a
4-channel one, and how soon a view switch (Tab, help, a channel scroll) is on screen.

Started by bench/run.sh (--part trak, and in all). Songs of our own: every channel of a MOD
holds a looped tone of its own pitch (channel c: about 259 * 2^(c % 4) Hz), so the recording
tells which channels sound. It never fails on a number: it prints the figures and the goals.
"""

import argparse
import array
import json
import math
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import player  # noqa: E402

RATE = 48000
MS = RATE // 1000
PERIOD = 214


def tone_hz(channel):
    return 3546894.6 / PERIOD / (64 >> (channel % 4))


def tone_mod(channels, orders=16):
    """As tests/common/tone_mod.h makes it."""
    b = bytearray()
    b += b"Tones".ljust(20, b"\0")
    for s in range(31):
        words = (64 >> s) if s < 4 else 0
        b += (("tone %d" % (s + 1)).encode() if s < 4 else b"").ljust(22, b"\0")
        b += bytes([words >> 8, words & 0xFF, 0, 48 if s < 4 else 0, 0, 0,
                    (words >> 8) if s < 4 else 0, (words & 0xFF) if s < 4 else 1])
    b += bytes([orders, 0]) + bytes(128)
    b += b"M.K." if channels == 4 else ("%dCHN" % channels).encode() if channels < 10 else ("%dCH" % channels).encode()
    for row in range(64):
        for c in range(channels):
            sample = c % 4 + 1
            if row == 0:
                b += bytes([(sample & 0x10) | (PERIOD >> 8), PERIOD & 0xFF, (sample & 0x0F) << 4, 0])
            else:
                b += bytes(4)
    for s in range(4):
        cycle = 64 >> s
        b += bytes((round(100 * math.sin(2 * math.pi * i / cycle)) & 0xFF) for i in range(2 * cycle))
    return bytes(b)


class Recording:
    """parec on the null sink's monitor, raw: every frame, and how many had come by when."""

    def __init__(self, server):
        self.proc = subprocess.Popen(
            ["parec", "--server", server.server, "-d", "bench.monitor", "--latency-msec=5", "--format=s16le",
             "--rate=%d" % RATE, "--channels=2", "--raw"], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.fd = self.proc.stdout.fileno()
        self.data = bytearray()
        self.left = array.array("h")

    def read(self):
        try:
            chunk = os.read(self.fd, 1 << 16)
        except BlockingIOError:
            return
        self.data += chunk
        whole = len(self.data) // 4 * 4
        if whole:
            frames = array.array("h", bytes(self.data[:whole]))
            self.left.extend(frames[0::2])
            del self.data[:whole]

    def frames(self):
        return len(self.left)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def pump(sessions, rec, seconds, done=None):
    until = time.monotonic() + seconds
    while True:
        now = time.monotonic()
        if done is not None and done():
            return True
        if now >= until:
            return False
        fds = [s.master for s in sessions if s.alive] + [rec.fd]
        ready, _, _ = select.select(fds, [], [], min(until - now, 0.005))
        if rec.fd in ready:
            rec.read()
        for s in sessions:
            if s.alive and s.master in ready:
                s.read()


def strength(x, start, hz, n=10 * MS):
    """Hann-windowed Goertzel over n frames of the left channel, 0 .. 1."""
    w = 2 * math.pi * hz / RATE
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    for i in range(n):
        hann = 0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))
        s = x[start + i] / 32768.0 * hann + c * s1 - s2
        s2, s1 = s1, s
    return math.sqrt(max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) * 4 / n


def rms(x, start, n):
    return math.sqrt(sum((v / 32768.0) ** 2 for v in x[start:start + n]) / n)


def quietest_ms(x, start, end):
    """The quietest millisecond, sliding by a quarter of one (a running sum: fast enough)."""
    sq = [(v / 32768.0) ** 2 for v in x[start:end]]
    acc = sum(sq[:MS])
    least = acc
    for i in range(MS, len(sq)):
        acc += sq[i] - sq[i - MS]
        least = min(least, acc)
    return math.sqrt(max(0.0, least) / MS)


def press(s, rec, keys, seconds):
    rec.read()
    at = rec.frames()
    os.write(s.master, keys)
    pump([s], rec, seconds)
    return at


def changed_after(x, key, hz, ref, gone):
    """ms from the key until the tone is gone (< 1/10) or back (> 1/2), and stays so: most of
    the 300 ms after (a note struck again on another channel splashes over its pitch for a
    window or two); None when not within 500 ms."""
    def there(at):
        v = strength(x, at, hz)
        return v < ref / 10 if gone else v > ref / 2
    for at in range(key, key + 500 * MS, MS // 2):
        if there(at):
            after = [there(a) for a in range(at, at + 300 * MS, 10 * MS)]
            if sum(after) >= 0.8 * len(after):
                return (at - key) / MS
    return None


def before(x, key, hz):
    vals = [strength(x, at, hz) for at in range(key - 200 * MS, key - 10 * MS, 5 * MS)]
    return sum(vals) / len(vals)


def start_trak(workdir, folder, song, server, vtscreen):
    program = harness.Program("trak.exe", [os.path.join(folder, "trak.exe"), song],
                              env={"PULSE_SERVER": server.server, "SDL_AUDIODRIVER": "pulseaudio"})
    s = harness.Session(program, workdir, folder, vtscreen)
    s.start()
    return s


def mutes(s, rec, runs):
    """Mute and bring back channel 3, solo channel 1 and bring all back: ms until heard, and
    the quietest millisecond around each change beside the level after it."""
    times, holes = [], 0
    steps = [(b"3", [2], True), (b"3", [2], False), (b"s", [1, 2, 3], True), (b"s", [1, 2, 3], False)]
    for _ in range(runs):
        for keys, channels, gone in steps:
            rec.read()
            refs = {c: before(rec.left, rec.frames(), tone_hz(c)) for c in channels}
            key = press(s, rec, keys, 0.7)
            for c in channels:
                ref = refs[c] if gone else before(rec.left, key + 600 * MS, tone_hz(c))
                ms = changed_after(rec.left, key, tone_hz(c), ref, gone)
                times.append(ms if ms is not None else float("inf"))
            level = quietest_ms(rec.left, key + 100 * MS, key + 300 * MS)
            if quietest_ms(rec.left, key - 20 * MS, key + 100 * MS) < 0.25 * level:
                holes += 1
    return times, holes, len(steps) * runs


def volumes(s, rec):
    """16 steps (down to 20 %, up again): ms until the new level is heard, and the steps with
    a near-silent millisecond around them."""
    times, holes, percent = [], 0, 100
    for i in range(16):
        nxt = percent - 10 if i < 8 else percent + 10
        rec.read()
        n = rec.frames()
        was = quietest_ms(rec.left, n - 100 * MS, n)
        level = rms(rec.left, n - 100 * MS, 100 * MS)
        key = press(s, rec, b"-" if i < 8 else b"+", 0.25)
        if quietest_ms(rec.left, key - 20 * MS, key + 150 * MS) < was * min(1.0, nxt / percent) * 0.25:
            holes += 1
        want = level * nxt / percent
        found = None
        for at in range(key, key + 150 * MS, MS // 2):
            if abs(rms(rec.left, at, 5 * MS) - want) < want * 0.03:
                found = (at - key) / MS
                break
        times.append(found if found is not None else float("inf"))
        percent = nxt
    return times, holes


def window_cost(s, rec, seconds):
    pump([s], rec, 0.7)
    c0, w0, _ = harness.sample(s.pid)
    begin = time.monotonic()
    b0 = s.total
    pump([s], rec, seconds)
    span = time.monotonic() - begin
    c1, w1, _ = harness.sample(s.pid)
    return {"cpu_pct": (c1 - c0) / 1e9 / span * 100, "wakeups_per_s": (w1 - w0) / span,
            "bytes_per_s": (s.total - b0) / span}


def mixing_pct(folder, song, workdir):
    """The CPU that rendering the song costs, as % of a core at its own pace: a render to a
    file with no terminal, its CPU time over the song's length. Taken off the live CPU, what
    is left is the screen's (and the output's) share."""
    out = tempfile.mkdtemp(prefix="render-", dir=workdir)
    env = dict(os.environ, QUIRNET_RENDER_DIR=out)
    proc = subprocess.Popen([os.path.join(folder, "trak.exe"), song], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    _, _, usage = os.wait4(proc.pid, 0)
    wav = [f for f in os.listdir(out) if f.lower().endswith(".wav")]
    if not wav:
        return None
    seconds = (os.path.getsize(os.path.join(out, wav[0])) - 44) / 4 / RATE
    return (usage.ru_utime + usage.ru_stime) / seconds * 100


def screen_has(s, text):
    return any(text in row for row, _ in s.screen.dump())


def view_switch_ms(s, rec, key, text):
    pump([s], rec, 0.2)
    t = time.monotonic()
    os.write(s.master, key)
    if not pump([s], rec, 1.0, lambda: screen_has(s, text)):
        return float("inf")
    return (time.monotonic() - t) * 1000


def sounding(s, rec):
    """Until the song has sounded for a second."""
    start = rec.frames()
    def loud():
        n = rec.frames()
        return n - start > RATE * 1.2 and rms(rec.left, n - RATE // 2, RATE // 2) > 0.01
    return pump([s], rec, 8, loud)


def one_server(kind, args, folder, workdir):
    server = player.SERVERS[kind](tempfile.mkdtemp(prefix="srv-", dir=workdir))
    result = {}
    try:
        server.warm()
        rec = Recording(server)
        try:
            s = start_trak(workdir, folder, "TONES4.MOD", server, args.vtscreen)
            try:
                if not sounding(s, rec):
                    raise RuntimeError("no sound from trak.exe; recorded %d frames" % rec.frames())
                result["mute_ms"], result["mute_holes"], result["mute_changes"] = mutes(s, rec, args.runs)
                result["volume_ms"], result["volume_holes"] = volumes(s, rec)
                result["four"] = window_cost(s, rec, args.window)
                result["tab_ms"] = view_switch_ms(s, rec, b"\t", "Samples")
                result["help_ms"] = view_switch_ms(s, rec, b"h", "Keys")
                os.write(s.master, b" ")
                pump([s], rec, 0.2)
                os.write(s.master, b"\t")
                pump([s], rec, 0.2)
            finally:
                s.stop()
            s = start_trak(workdir, folder, "TONES32.MOD", server, args.vtscreen)
            try:
                sounding(s, rec)
                result["thirty_two"] = window_cost(s, rec, args.window)
                result["scroll_ms"] = view_switch_ms(s, rec, b">>>>>>", "+1")
            finally:
                s.stop()
        finally:
            rec.stop()
    finally:
        server.stop()
    return result


def fmt(v, spec="%.1f"):
    return "—" if v is None else ("never" if v == float("inf") else spec % v)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--vtscreen", required=True)
    ap.add_argument("--runs", type=int, default=3, help="rounds of the mute keys")
    ap.add_argument("--window", type=float, default=3.0)
    ap.add_argument("--servers", default="pulseaudio,pipewire")
    ap.add_argument("--json")
    args, _ = ap.parse_known_args()
    workdir = tempfile.mkdtemp(prefix="bench-trak-")
    folder = os.path.join(workdir, "songs")
    os.makedirs(folder)
    os.symlink(os.path.join(args.build, "quirnet-player"), os.path.join(folder, "trak.exe"))
    for n in (4, 32):
        with open(os.path.join(folder, "TONES%d.MOD" % n), "wb") as f:
            f.write(tone_mod(n))
    results = {}
    mixing = {n: mixing_pct(folder, "TONES%d.MOD" % n, workdir) for n in (4, 32)}
    for kind in args.servers.split(","):
        try:
            results[kind] = one_server(kind, args, folder, workdir)
            for key, n in (("four", 4), ("thirty_two", 32)):
                if key in results[kind] and mixing[n] is not None:
                    results[kind][key]["frame_cpu_pct"] = results[kind][key]["cpu_pct"] - mixing[n]
        except RuntimeError as e:
            results[kind] = {"error": str(e)}
    print("trak.exe's listener keys (%d rounds of mutes, 16 volume steps, %.0f s windows)" % (args.runs, args.window))
    print("mixing alone (a render), %% of a core at the song's pace: 4 channels %s, 32 channels %s"
          % (fmt(mixing[4], "%.2f"), fmt(mixing[32], "%.2f")))
    print("%-44s %14s %14s" % ("", "PulseAudio", "PipeWire"))
    rows = [
        ("mute/solo heard, ms (median / max)", lambda r: "%s / %s" % (fmt(statistics.median(r["mute_ms"])), fmt(max(r["mute_ms"])))),
        ("changes with a near-silent ms around", lambda r: "%d of %d" % (r["mute_holes"], r["mute_changes"])),
        ("volume step heard, ms (median / max)", lambda r: "%s / %s" % (fmt(statistics.median(r["volume_ms"])), fmt(max(r["volume_ms"])))),
        ("volume steps with a near-silent ms", lambda r: "%d of 16" % r["volume_holes"]),
        ("4 channels: wakeups/s", lambda r: fmt(r["four"]["wakeups_per_s"], "%.0f")),
        ("4 channels: CPU %", lambda r: fmt(r["four"]["cpu_pct"], "%.2f")),
        ("4 channels: terminal bytes/s", lambda r: fmt(r["four"]["bytes_per_s"], "%.0f")),
        ("32 channels: wakeups/s", lambda r: fmt(r["thirty_two"]["wakeups_per_s"], "%.0f")),
        ("32 channels: CPU %", lambda r: fmt(r["thirty_two"]["cpu_pct"], "%.2f")),
        ("32 channels: terminal bytes/s", lambda r: fmt(r["thirty_two"]["bytes_per_s"], "%.0f")),
        ("32 / 4 live CPU (mixing included)", lambda r: fmt(r["thirty_two"]["cpu_pct"] / r["four"]["cpu_pct"], "%.2fx")),
        ("4 channels: CPU % less the mixing", lambda r: fmt(r["four"]["frame_cpu_pct"], "%.2f")),
        ("32 channels: CPU % less the mixing", lambda r: fmt(r["thirty_two"]["frame_cpu_pct"], "%.2f")),
        ("32 / 4 frame cost: CPU", lambda r: fmt(r["thirty_two"]["frame_cpu_pct"] / r["four"]["frame_cpu_pct"], "%.2fx")),
        ("32 / 4 frame cost: bytes", lambda r: fmt(r["thirty_two"]["bytes_per_s"] / r["four"]["bytes_per_s"], "%.2fx")),
        ("Tab to the names page, ms", lambda r: fmt(r["tab_ms"])),
        ("h to the help page, ms", lambda r: fmt(r["help_ms"])),
        ("six > to the scrolled view, ms", lambda r: fmt(r["scroll_ms"])),
    ]
    for label, get in rows:
        cells = []
        for kind in ("pulseaudio", "pipewire"):
            r = results.get(kind)
            try:
                cells.append(get(r) if r and "error" not in r else (r or {}).get("error", "not run")[:14])
            except (KeyError, ZeroDivisionError, statistics.StatisticsError):
                cells.append("—")
        print("%-44s %14s %14s" % (label, cells[0], cells[1]))
    print("\nGoals:")
    for kind, r in results.items():
        if "error" in r:
            print("  %s: %s" % (kind, r["error"]))
            continue
        goals = [
            ("mute, solo within 20 ms", max(r["mute_ms"]) < 20),
            ("volume within 20 ms", max(r["volume_ms"]) < 20),
            ("no hole around a step, mute or solo", r["volume_holes"] == 0 and r["mute_holes"] == 0),
            ("at most 40 wakeups/s with the screen", r["four"]["wakeups_per_s"] <= 40),
            ("32-channel frame at most 1.5x a 4-channel one",
             r["thirty_two"].get("frame_cpu_pct", 1e9) <= 1.5 * r["four"].get("frame_cpu_pct", 0) and
             r["thirty_two"]["bytes_per_s"] <= 1.5 * r["four"]["bytes_per_s"]),
            ("a view switch within one frame (50 ms)", max(r["tab_ms"], r["help_ms"], r["scroll_ms"]) <= 50),
        ]
        for label, ok in goals:
            print("  %-11s %-48s %s" % (player.SERVERS[kind].name, label, "met" if ok else "NOT met"))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1, default=str)


if __name__ == "__main__":
    main()
