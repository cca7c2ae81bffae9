#!/usr/bin/env python3
"""QUIRNET's players beside the libraries' own speed and beside other players.

Started by bench/run.sh. See bench/README.md for what each figure means. Render speed needs
nothing but the build; the live figures need a sound server, and the benchmark starts its
own, one after the other: a private PulseAudio and a private PipeWire (pipewire, wireplumber and
pipewire-pulse in a D-Bus session of their own), each with a null sink, recorded from the sink's
monitor by parec at a 5 ms latency. It never fails on a number: it prints tables and which
goals are met.
"""

import argparse
import array
import json
import os
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

RATE = 48000
LOUD = 256              # a sample louder than this (of 32767) is sound
WARM = 0.7              # seconds of playing before the live window
STOP_WAIT = 1.0         # seconds of recording after Esc
SOUND_TIMEOUT = 5.0
MENU_WAIT = 3.0         # seconds for the shell's menu to come back after Esc


# ---- the songs ----

def make_songs(folder, songgen):
    """adlib/ and trakblas/ of a drive C:, with the players linked in as the shell finds them.
    The generated songs are a few seconds long; the benchmark stretches them (a slower basic
    tempo for ROL and MUS, a longer order list for the MOD) so that a render takes long
    enough to time and a live window fits inside the song."""
    adlib, trak = os.path.join(folder, "adlib"), os.path.join(folder, "trakblas")
    os.makedirs(adlib)
    os.makedirs(trak)

    def gen(*args):
        subprocess.run([songgen] + list(args), check=True, stdout=subprocess.DEVNULL)

    gen("bnk", os.path.join(adlib, "standard.bnk"))
    gen("rol", os.path.join(adlib, "song.rol"), "--seed", "1")
    gen("mus", os.path.join(adlib, "waltz.mus"), "--seed", "3")   # no rest of 150 ms or more, once slowed
    gen("snd", os.path.join(adlib, "waltz.snd"))
    gen("mod", os.path.join(trak, "tune.mod"))
    patch(os.path.join(adlib, "song.rol"), 197, "<f", lambda t: t / 8)       # basic tempo
    patch(os.path.join(adlib, "waltz.mus"), 60, "<H", lambda t: max(1, t // 8))
    with open(os.path.join(trak, "tune.mod"), "r+b") as f:
        f.seek(950)
        f.write(bytes([64]))      # 64 orders, all of them pattern 0
    return adlib, trak


def patch(path, offset, fmt, change):
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        struct.pack_into(fmt, data, offset, change(struct.unpack_from(fmt, data, offset)[0]))
        f.seek(0)
        f.write(data)


def link_players(adlib, trak, player):
    for folder, name in ((adlib, "playrol.exe"), (adlib, "play.exe"), (trak, "trak.exe")):
        os.symlink(player, os.path.join(folder, name))


def wav_seconds(path):
    """Length of a PCM WAV from its header's byte rate and its data chunk."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return None
    pos, rate, size = 12, None, None
    while pos + 8 <= len(data):
        tag, n = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if tag == b"fmt ":
            rate = struct.unpack_from("<I", data, pos + 16)[0]
        elif tag == b"data":
            size = min(n, len(data) - pos - 8)
            break
        pos += 8 + n + (n & 1)
    return size / rate if rate and size is not None else None


# ---- render speed ----

def render(argv, cwd, env, folder, runs):
    """Wall time of whole runs (start to exit) of a program that writes one WAV into the
    empty `folder`, whatever its name: song seconds per wall second over the runs."""
    out = []
    for _ in range(runs):
        for name in os.listdir(folder):
            os.unlink(os.path.join(folder, name))
        t = time.monotonic()
        p = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
        wall = time.monotonic() - t
        wavs = [n for n in os.listdir(folder) if n.lower().endswith(".wav")]
        seconds = wav_seconds(os.path.join(folder, wavs[0])) if len(wavs) == 1 else None
        if p.returncode != 0 or not seconds:
            return {"error": "status %d, %s" % (p.returncode, p.stderr.decode(errors="replace").strip()[-160:])}
        out.append(seconds / wall)
    return {"x_all": out, "song_s": seconds}


def decode(decoder, args, cwd, runs):
    out, lead = [], None
    for _ in range(runs):
        p = subprocess.run([decoder] + args, cwd=cwd, capture_output=True, text=True)
        fields = p.stdout.split()
        if p.returncode != 0 or len(fields) < 4:
            return {"error": p.stderr.strip()[-160:]}
        out.append(float(fields[2]))
        lead = float(fields[3])
    return {"x_all": out, "song_s": float(fields[0]), "lead_in_s": lead}


# ---- the sound server and the recorder ----

class Pulse:
    name = "PulseAudio"
    daemon = "pulseaudio"   # the process "server stopped" stops
    recorder_ms = 5         # the recorder's latency

    def __init__(self, folder):
        self.folder = folder
        self.socket = os.path.join(folder, "native")
        env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=folder)
        env.pop("PULSE_SERVER", None)
        self.log = open(os.path.join(folder, "pulse.log"), "wb")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--enable-memfd=no",
             "--use-pid-file=no", "--system=no",
             "-L", "module-null-sink sink_name=bench rate=%d" % RATE,
             "-L", "module-native-protocol-unix auth-anonymous=1 socket=%s" % self.socket],
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        self.server = "unix:" + self.socket
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if subprocess.run(["pactl", "--server", self.server, "info"], capture_output=True).returncode == 0:
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("the private PulseAudio did not start; see %s" % self.log.name)

    def pids(self):
        """The processes whose CPU is the server's."""
        return [self.proc.pid]

    def warm(self):
        """Half a second of a tone through the server: the first stream after its start was seen
        to reach the monitor 1.6 s late, which no player should be charged for."""
        tone = array.array("h", [(8000 if (i // 2) % 110 < 55 else -8000) for i in range(RATE)])
        subprocess.run(["pacat", "--server", self.server, "-d", "bench", "--format=s16le", "--rate=%d" % RATE,
                        "--channels=2", "--raw"], input=tone.tobytes(), stdout=subprocess.DEVNULL, timeout=10)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(3)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


class PipeWire(Pulse):
    """PipeWire as Debian 12's desktops run it, as the tests start it (tests/common/pipewire_server.h):
    its configuration only added to (the null sink, the socket, a desktop's smallest period and
    latency where a virtual machine would raise them), no device monitors. proc is pipewire-pulse,
    the process a client talks to (stopped for "server stopped"); the server's CPU is that of all
    three."""
    name = "PipeWire"
    daemon = "pipewire-pulse"

    def __init__(self, folder):
        self.folder = folder
        self.socket = os.path.join(folder, "native")
        self.server = "unix:" + self.socket
        self.env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, PIPEWIRE_RUNTIME_DIR=folder,
                        XDG_CONFIG_HOME=os.path.join(folder, "config"), XDG_STATE_HOME=os.path.join(folder, "state"),
                        XDG_DATA_HOME=os.path.join(folder, "data"),
                        DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "bus"))
        for name in ("PULSE_SERVER", "PIPEWIRE_REMOTE", "PIPEWIRE_CONFIG_DIR", "DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.write_config()
        self.log = open(os.path.join(folder, "pipewire.log"), "wb")
        self.beneath = []
        self.proc = None
        try:
            for argv, made in ((["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--address=unix:path=" + os.path.join(folder, "bus")], "bus"),
                               (["pipewire"], "pipewire-0"), (["wireplumber"], None)):
                self.beneath.append(self.spawn(argv))
                if made:
                    self.wait_for(os.path.join(folder, made), self.beneath[-1])
            self.proc = self.spawn(["pipewire-pulse"])
            self.wait_for(self.socket, self.proc)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                clients = subprocess.run(["pactl", "--server", self.server, "list", "short", "clients"],
                                         capture_output=True, text=True)
                if clients.returncode == 0 and "wireplumber" in clients.stdout:
                    return
                time.sleep(0.05)
            raise RuntimeError("wireplumber did not come")
        except RuntimeError as e:
            self.stop()
            raise RuntimeError("the private PipeWire did not start (%s); see %s" % (e, self.log.name))

    def write_config(self):
        conf = os.path.join(self.folder, "config")
        for sub in ("pipewire/pipewire.conf.d", "pipewire/pipewire-pulse.conf.d", "wireplumber/main.lua.d",
                    "wireplumber/bluetooth.lua.d"):
            os.makedirs(os.path.join(conf, sub), exist_ok=True)
        files = {
            "pipewire/pipewire.conf.d/bench.conf":
                "context.properties = {\n    default.clock.rate = %d\n"
                "    vm.overrides = { default.clock.min-quantum = 16 }\n}\n"
                "context.objects = [\n    { factory = adapter\n        args = {\n"
                "            factory.name = support.null-audio-sink\n            node.name = bench\n"
                "            node.description = bench\n            media.class = Audio/Sink\n"
                "            audio.position = [ FL FR ]\n            audio.rate = %d\n"
                "            priority.session = 2000\n            object.linger = true\n"
                "            monitor.channel-volumes = true\n        }\n    }\n]\n" % (RATE, RATE),
            "pipewire/pipewire-pulse.conf.d/bench.conf":
                "pulse.properties = {\n    server.address = [ \"unix:%s\" ]\n"
                "    vm.overrides = { pulse.min.quantum = 256/48000 }\n}\n" % self.socket,
            "wireplumber/main.lua.d/51-bench.lua":
                "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n",
            "wireplumber/bluetooth.lua.d/51-bench.lua": "bluez_monitor.enabled = false\n",
        }
        for rel, text in files.items():
            with open(os.path.join(conf, rel), "w") as f:
                f.write(text)

    def spawn(self, argv):
        return subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)

    @staticmethod
    def wait_for(path, proc):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(path):
                return
            if proc.poll() is not None:
                raise RuntimeError("%s ended" % proc.args[0])
            time.sleep(0.02)
        raise RuntimeError("no %s" % os.path.basename(path))

    def pids(self):
        return [p.pid for p in [self.proc] + self.beneath[1:] if p is not None]

    def stop(self):
        for p in [self.proc] + self.beneath[::-1]:
            if p is None or p.poll() is not None:
                continue
            p.terminate()
            try:
                p.wait(3)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.log.close()


class PipeWireAlone(PipeWire):
    """The same PipeWire with a recorder that asks for 100 ms, more than any player here: the
    period of the graph is then the one the player's own stream asks for, as on a desktop where
    the player is the only program sounding. (A 5 ms recorder makes the whole graph run in
    periods of 256 frames; PipeWire stops a stream at a period's end.) The times are read from
    chunks of 100 ms, each placed by its arrival."""
    name = "PipeWire, the player's period"
    recorder_ms = 100


SERVERS = {"pulseaudio": Pulse, "pipewire": PipeWire, "pipewire-alone": PipeWireAlone}
PIPEWIRE_PROGRAMS = ["pipewire", "pipewire-pulse", "wireplumber", "dbus-daemon"]
SERVER_PROGRAMS = {"pulseaudio": ["pulseaudio"], "pipewire": PIPEWIRE_PROGRAMS, "pipewire-alone": PIPEWIRE_PROGRAMS}


class Recorder:
    """parec on the null sink's monitor: every chunk with the time it arrived."""

    def __init__(self, pulse):
        self.proc = subprocess.Popen(
            ["parec", "--server", pulse.server, "-d", "bench.monitor", "--latency-msec=%d" % pulse.recorder_ms,
             "--format=s16le",
             "--rate=%d" % RATE, "--channels=2", "--raw"], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.fd = self.proc.stdout.fileno()
        self.chunks = []        # (arrival, first loud frame or None, last loud frame or None, frames)
        self.rest = b""

    def read(self):
        try:
            data = os.read(self.fd, 1 << 16)
        except BlockingIOError:
            return
        now = time.monotonic()
        data = self.rest + data
        whole = len(data) // 4 * 4
        self.rest = data[whole:]
        samples = array.array("h", data[:whole])
        first = last = None
        for i, v in enumerate(samples):
            if v > LOUD or v < -LOUD:
                if first is None:
                    first = i // 2
                last = i // 2
        self.chunks.append((now, first, last, len(samples) // 2))

    def first_sound_after(self, t):
        """When the first loud frame after t was played: its chunk's arrival less the frames after it."""
        for now, first, _, frames in self.chunks:
            if now > t and first is not None:
                return now - (frames - first) / RATE
        return None

    def last_sound_after(self, t):
        last = None
        for now, _, lastloud, frames in self.chunks:
            if now > t and lastloud is not None:
                last = now - (frames - lastloud) / RATE
        return last

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def pump(sessions, recorder, until, done=None):
    """Reads the terminals and the recorder until `done()` or the deadline."""
    while True:
        now = time.monotonic()
        if done is not None and done(now):
            return True
        if now >= until:
            return False
        fds = [s.master for s in sessions if s.alive] + [recorder.fd]
        ready, _, _ = select.select(fds, [], [], min(until - now, 0.005))
        if recorder.fd in ready:
            recorder.read()
        for s in sessions:
            if s.alive and s.master in ready:
                s.read()


def cpu_of(pids):
    cpu = sw = 0
    for pid in pids:
        c, s, _ = harness.sample(pid)
        cpu += c
        sw += s
    return cpu, sw


# ---- live runs ----

def server_with_recorder_alone(pulse, recorder, window):
    """The sound server's CPU, % of a core, with no player: only the recorder on its monitor."""
    quiet_from = time.monotonic()
    pump([], recorder, quiet_from + 3,
         lambda now: now - max(quiet_from, recorder.last_sound_after(quiet_from) or 0) >= 0.3)
    p0, _ = cpu_of(pulse.pids())
    begin = time.monotonic()
    pump([], recorder, begin + window)
    p1, _ = cpu_of(pulse.pids())
    return (p1 - p0) / 1e9 / (time.monotonic() - begin) * 100


class Live:
    """How one player is started and stopped live.
    start: "exec" (the clock runs from exec) or "enter" (keys first, then Enter starts it);
    select: the keys that pick the song before Enter, each written on its own once the
    screen has settled; stop: what is written to end the song; pause: the player's own pause
    key (None: it has none); menu: the shell, whose menu screen must come back whole after Esc."""

    def __init__(self, name, argv, cwd, env=None, start="exec", select=(), stop=b"\x1b", home=None, masks=(),
                 pause=None, menu=False, after=()):
        self.after = after      # keys written once the song sounds, before the CPU window
        self.name, self.argv, self.cwd, self.env = name, argv, cwd, env or {}
        self.start, self.select, self.stop = start, select, stop
        self.home = home
        self.masks = masks
        self.pause = pause
        self.menu = menu


def wait_loud(s, recorder):
    """Until the song sounds right now, so that a rest in it is not taken for a key's silence."""
    since = time.monotonic()
    return pump([s], recorder, since + 4, lambda now: (recorder.last_sound_after(since) or 0) > now - 0.006)


def silence_after(recorder, t1):
    """ms from t1 to the last loud sample, 0 when none came after it; None while it still sounds."""
    last = recorder.last_sound_after(t1 - 0.05)
    if last is not None and last > t1 + STOP_WAIT - 0.1:
        return None
    return max(0.0, (last - t1) * 1000) if last is not None else 0.0


def menu_watch(s, menu_hash, since):
    """A pump condition that notes when the screen (clocks masked) is the menu's again: the
    time of the read that made it so. It never ends the pump by itself."""
    seen = {}

    def look(now):
        if "at" not in seen and s.hash == menu_hash and s.last_change is not None:
            seen["at"] = max(s.last_change, since)
        return False
    return seen, look


def pause_test(live, s, recorder, r):
    """The pause key written while the song sounds; the silence it brings; the key again to
    resume, and the song must sound again before anything else is timed."""
    if not wait_loud(s, recorder):
        r["space_silence_state"] = "not sounding"
        return True
    t = time.monotonic()
    os.write(s.master, live.pause)
    pump([s], recorder, t + STOP_WAIT)
    r["space_silence_ms"] = silence_after(recorder, t)
    if r["space_silence_ms"] is None:
        r["space_silence_state"] = "no silence"
        return True
    t = time.monotonic()
    os.write(s.master, live.pause)
    pump([s], recorder, t + 2, lambda now: recorder.first_sound_after(t) is not None)
    if recorder.first_sound_after(t) is None:
        r["error"] = "no sound within 2 s of resuming with %r" % live.pause
        return False
    return True


def menu_with_server_stopped(s, pulse, recorder, menu_hash, r):
    """Enter on the song again; once it sounds, the sound server is stopped (SIGSTOP) and Esc
    written; the time until the menu is whole on screen. The server runs again (SIGCONT)
    after MENU_WAIT at the latest, and what the shell does then is noted too."""
    since = time.monotonic()
    pump([s], recorder, since + 3, lambda now: now - max(since - harness.SETTLE, s.last_change or 0) >= harness.SETTLE)
    if s.hash != menu_hash:
        r["menu_stopped_state"] = "menu not shown before Enter"
        return
    t = time.monotonic()
    os.write(s.master, b"\r")
    pump([s], recorder, t + SOUND_TIMEOUT, lambda now: recorder.first_sound_after(t) is not None)
    if recorder.first_sound_after(t) is None:
        r["menu_stopped_state"] = "no sound after Enter"
        return
    pump([s], recorder, time.monotonic() + 0.5)
    os.kill(pulse.proc.pid, signal.SIGSTOP)
    try:
        t1 = time.monotonic()
        os.write(s.master, b"\x1b")
        seen, look = menu_watch(s, menu_hash, t1)
        pump([s], recorder, t1 + MENU_WAIT, lambda now: look(now) or "at" in seen)
    finally:
        os.kill(pulse.proc.pid, signal.SIGCONT)
    if "at" in seen:
        r["menu_stopped_ms"] = (seen["at"] - t1) * 1000
        return
    cont = time.monotonic()
    pump([s], recorder, cont + MENU_WAIT, lambda now: look(now) or "at" in seen)
    r["menu_stopped_state"] = "not within %.0f s" % MENU_WAIT
    if "at" in seen:
        r["menu_after_cont_ms"] = (seen["at"] - cont) * 1000


def live_once(live, pulse, recorder, workdir, vtscreen, window, lead_in):
    env = dict(live.env, PULSE_SERVER=pulse.server, SDL_AUDIODRIVER="pulseaudio")
    program = harness.Program(live.name, live.argv, masks=live.masks, env=env)
    program.home = live.home
    s = harness.Session(program, workdir, live.cwd, vtscreen)
    r = {}
    menu_hash = None
    # Whatever played before has died away: 300 ms without a loud sample.
    quiet_from = time.monotonic()
    pump([], recorder, quiet_from + 3,
         lambda now: now - max(quiet_from, recorder.last_sound_after(quiet_from) or 0) >= 0.3)
    try:
        if live.start == "exec":
            s.start()
            t0 = s.started
        else:
            s.start()
            if not pump([s], recorder, s.started + harness.START_TIMEOUT, harness.settled_since(s, s.started)):
                return {"error": "no settled screen before Enter"}
            for key in live.select:
                since = time.monotonic()
                os.write(s.master, key)
                pump([s], recorder, since + 2, harness.settled_since(s, since))
            menu_hash = s.hash      # the menu as it must come back after Esc (clocks masked)
            t0 = time.monotonic()
            os.write(s.master, b"\r")
        pump([s], recorder, t0 + SOUND_TIMEOUT, lambda now: recorder.first_sound_after(t0) is not None)
        heard = recorder.first_sound_after(t0)
        if heard is None:
            tail = " | ".join(t.strip() for t, _ in s.screen.dump() if t.strip())[-240:]
            return {"error": "no sound within %.0f s; screen: %s" % (SOUND_TIMEOUT, tail)}
        r["first_sound_ms"] = (heard - t0 - lead_in) * 1000
        for key in live.after:
            os.write(s.master, key)
        pump([s], recorder, heard + WARM)
        pids = [s.pid]
        c0, w0 = cpu_of(pids)
        p0, pw0 = cpu_of(pulse.pids())
        begin = time.monotonic()
        pump([s], recorder, begin + window)
        span = time.monotonic() - begin
        c1, w1 = cpu_of(pids)
        p1, pw1 = cpu_of(pulse.pids())
        r["cpu_pct"] = (c1 - c0) / 1e9 / span * 100
        r["wakeups_per_s"] = (w1 - w0) / span
        r["pulse_cpu_pct"] = (p1 - p0) / 1e9 / span * 100
        r["both_cpu_pct"] = r["cpu_pct"] + r["pulse_cpu_pct"]
        r["vmhwm_kb"] = harness.peak_memory_kb(s.pid)
        still = recorder.last_sound_after(begin + span - 0.2)
        if still is None:
            r["error"] = "the song went silent inside the live window"
        if live.pause is None:
            r["space_silence_state"] = "no pause key"
        elif not pause_test(live, s, recorder, r):
            return r
        # The stop key goes out while the song sounds, so a rest in the song is not taken for
        # the player's silence.
        if not wait_loud(s, recorder):
            r["silence_state"] = "not sounding"
        t1 = time.monotonic()
        os.write(s.master, live.stop)
        if live.menu:
            seen, look = menu_watch(s, menu_hash, t1)
            pump([s], recorder, t1 + max(STOP_WAIT, MENU_WAIT),
                 lambda now: look(now) or ("at" in seen and now >= t1 + STOP_WAIT))
        else:
            pump([s], recorder, t1 + STOP_WAIT)
        r["silence_ms"] = None if "silence_state" in r else silence_after(recorder, t1)
        if "silence_state" in r:
            r["error"] = "the song did not sound before %r" % live.stop
        elif r["silence_ms"] is None:
            r["silence_state"] = "no silence"
            r["error"] = "still sounding %.0f ms after %r" % (STOP_WAIT * 1000, live.stop)
        if live.menu:
            if "at" in seen:
                r["menu_ms"] = (seen["at"] - t1) * 1000
                menu_with_server_stopped(s, pulse, recorder, menu_hash, r)
            else:
                r["menu_state"] = "not within %.0f s" % MENU_WAIT
                r["menu_stopped_state"] = "not timed (no menu after Esc)"
    finally:
        s.stop()
    return r


# ---- a song beside a folder of many files ----

FOLDER_SIZES = (10, 100000)


def make_big_folder(root, files, tune, player):
    """`files` names beside the song, of the shape whose aliases share stems and extensions
    ("file 0.mod", "file 1.txt", "file 2.mus", ...), the song last in byte order among them."""
    os.makedirs(root)
    for n in range(files):
        fd = os.open(os.path.join(root, "file %d.%s" % (n, ("mod", "txt", "mus")[n % 3])), os.O_CREAT | os.O_WRONLY,
                     0o644)
        os.close(fd)
    shutil.copy(tune, os.path.join(root, "file 99999x.mod"))
    os.symlink(player, os.path.join(root, "trak.exe"))
    return root


def folder_first_sound(build, workdir, vtscreen, pulse, recorder, tune, runs):
    """trak.exe on the same song in a folder of 10 and of 100 000 names: exec to first sound
    (live) and a whole render (exec to exit), one untimed start first."""
    out = {}
    for files in FOLDER_SIZES:
        root = make_big_folder(os.path.join(workdir, "folder%d" % files), files, tune,
                               os.path.join(build, "quirnet-player"))
        argv = [os.path.join(root, "trak.exe"), "file 99999x.mod"]
        row = {"first_sound_ms_all": [], "render_s_all": []}
        for k in range(runs + 1):
            if pulse is not None:
                env = {"PULSE_SERVER": pulse.server, "SDL_AUDIODRIVER": "pulseaudio"}
                s = harness.Session(harness.Program("trak.exe", argv, env=env), workdir, root, vtscreen)
                quiet_from = time.monotonic()
                pump([], recorder, quiet_from + 3,
                     lambda now: now - max(quiet_from, recorder.last_sound_after(quiet_from) or 0) >= 0.3)
                try:
                    s.start()
                    t0 = s.started
                    pump([s], recorder, t0 + SOUND_TIMEOUT, lambda now: recorder.first_sound_after(t0) is not None)
                    heard = recorder.first_sound_after(t0)
                    if k > 0:
                        if heard is None:
                            row["error"] = "no sound within %.0f s" % SOUND_TIMEOUT
                        else:
                            row["first_sound_ms_all"].append((heard - t0) * 1000)
                    os.write(s.master, b"\x1b")
                    pump([s], recorder, time.monotonic() + 0.5)
                finally:
                    s.stop()
            # Esc written at once after exec: the time to the player's end (its terminal closed).
            quiet = {"PULSE_SERVER": pulse.server} if pulse is not None else {}
            s = harness.Session(harness.Program("trak.exe", argv, env=quiet), workdir, root, vtscreen)
            try:
                s.start()
                t1 = time.monotonic()
                os.write(s.master, b"\x1b")
                pump([s], recorder, t1 + 5, lambda now: not s.alive)
                if k > 0 and not s.alive:
                    row.setdefault("esc_ms_all", []).append((time.monotonic() - t1) * 1000)
            finally:
                s.stop()
            rdir = os.path.join(workdir, "folder-render")
            shutil.rmtree(rdir, ignore_errors=True)
            os.makedirs(rdir)
            t = time.monotonic()
            p = subprocess.run(argv, cwd=root, env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                                    "QUIRNET_RENDER_DIR": rdir}, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if k > 0:
                if p.returncode == 0:
                    row["render_s_all"].append(time.monotonic() - t)
                else:
                    row["error"] = "render status %d" % p.returncode
        out[files] = row
        shutil.rmtree(root, ignore_errors=True)
    return out


def folder_report(folders):
    rows = [["trak.exe in a folder of (median (min-max))", "first sound, ms", "Esc at exec to end, ms",
             "whole render, s"]]
    for files in FOLDER_SIZES:
        r = folders.get(files, {})
        rows.append(["%d names" % files, r.get("error") or cell(r.get("first_sound_ms_all"), "%.1f"),
                     cell(r.get("esc_ms_all"), "%.1f"), cell(r.get("render_s_all"), "%.3f")])
    lines = harness.table(rows)
    lines.append("the song is \"file 99999x.mod\", last in byte order among names of one alias stem "
                 "(\"file N.mod\", \".txt\", \".mus\"); first sound from exec, as the live rows; Esc written "
                 "just after exec, to the player's end (its terminal closed)")
    return lines


# ---- report ----

def med(vals):
    return statistics.median(vals) if vals else None


cell = harness.cell


def key_name(key):
    names = {None: "none", b"\x1b": "Esc", b"\x1b\x1b": "Esc Esc", b" ": "Space", b"\x03": "Ctrl-C", b"\x10": "Ctrl-P"}
    return names.get(key) or key.decode(errors="replace")


def key_cell(live_results, name, key):
    """The median of the runs that have the figure, and what the others saw instead
    (e.g. "no silence 3/3": the key did not silence the song)."""
    runs = live_results.get(name, [])
    vals = [r[key] for r in runs if r.get(key) is not None]
    states = [r[key.replace("_ms", "_state")] for r in runs if r.get(key) is None
              and r.get(key.replace("_ms", "_state"))]
    out = cell(vals, "%.1f") if vals else ""
    if states:
        common = max(set(states), key=states.count)
        out = (out + ", " if out else "") + "%s %d/%d" % (common, states.count(common), len(runs))
    if key == "menu_stopped_ms":
        after = [r["menu_after_cont_ms"] for r in runs if r.get("menu_after_cont_ms") is not None]
        if after:
            out += "; %s after SIGCONT" % cell(after, "%.0f")
    return out or "n/a"


def live_values(live_results, name, key):
    return [r[key] for r in live_results.get(name, []) if r.get(key) is not None]


def live_rows(build, drive, adlib, trak, workdir):
    """The players run live, each with the kind of its song."""
    ocp_home = tempfile.mkdtemp(prefix="home-ocp-", dir=workdir)
    shell_env = {"QUIRNET_DRIVE_C": drive}
    shell = [os.path.join(build, "quirnet")]
    return [
        ("MOD", Live("trak.exe TUNE.MOD", [os.path.join(trak, "trak.exe"), "TUNE.MOD"], trak, pause=b" ")),
        ("MOD", Live("shell, Enter on TUNE.MOD", shell, adlib, shell_env, start="enter",
                     select=[b"\x1b[B"], masks=harness.CLOCK_MASKS, pause=b" ", menu=True)),
        ("MOD", Live("openmpt123 with its display", [shutil.which("openmpt123") or "openmpt123",
                                                      "tune.mod"], trak, stop=b"q", pause=b" ")),
        ("MOD", Live("Open Cubic Player, Enter on tune.mod",
                     [shutil.which("ocp-curses") or "ocp-curses", "-spdevpsdl2"], trak, start="enter",
                     select=[b"t", b"u", b"n", b"e"], stop=b"\x1b\x1b", home=ocp_home,
                     pause=b"\x10")),     # its p fades out over a second; Ctrl-P pauses
        ("ROL", Live("playrol.exe SONG.ROL", [os.path.join(adlib, "playrol.exe"), "SONG.ROL"], adlib,
                     pause=b" ")),
        ("ROL", Live("playrol.exe SONG.ROL, voices page (Tab)", [os.path.join(adlib, "playrol.exe"), "SONG.ROL"],
                     adlib, pause=b" ", after=[b"\t"])),
        ("ROL", Live("playrol.exe SONG.ROL, QUIRNET_OPL=woody", [os.path.join(adlib, "playrol.exe"), "SONG.ROL"],
                     adlib, {"QUIRNET_OPL": "woody"}, pause=b" ")),
        ("ROL", Live("shell, Enter on SONG.ROL", shell, adlib, shell_env, start="enter",
                     masks=harness.CLOCK_MASKS, pause=b" ", menu=True)),
        ("ROL", Live("adplay (woody, ALSA to Pulse)", [shutil.which("adplay") or "adplay", "-o",
                                                       "song.rol"], adlib, stop=b"\x03")),
        ("ROL", Live("adplay -e nuked", [shutil.which("adplay") or "adplay", "-o", "-e", "nuked",
                                         "song.rol"], adlib, stop=b"\x03")),
        ("MUS", Live("play.exe WALTZ.MUS WALTZ.SND", [os.path.join(adlib, "play.exe"), "WALTZ.MUS",
                                                      "WALTZ.SND"], adlib, pause=b" ")),
    ]


def live_part(server_class, lives, workdir, args, live_runs, lead_in):
    """Every live row, live_runs times, on a fresh server of the class: the results of each row's
    runs, and the server's CPU with the recorder alone before each round."""
    results, server_alone = {}, []
    folder = tempfile.mkdtemp(prefix="server-", dir=workdir)
    pulse = server_class(folder)
    recorder = Recorder(pulse)
    pulse.warm()
    try:
        # OCP writes its configuration on its first start: one untimed start.
        for kind, l in lives:
            if l.home is not None and os.path.exists(l.argv[0]) and not os.listdir(l.home):
                live_once(l, pulse, recorder, workdir, args.vtscreen, 0.3, 0)
        for n in range(live_runs):
            server_alone.append(server_with_recorder_alone(pulse, recorder, args.window))
            for kind, l in lives:
                if not os.path.exists(l.argv[0]):
                    results.setdefault(l.name, []).append({"error": "not installed"})
                    continue
                if recorder.proc.poll() is not None:     # parec lost its stream
                    recorder.stop()
                    recorder = Recorder(pulse)
                r = live_once(l, pulse, recorder, workdir, args.vtscreen, args.window, lead_in.get(kind, 0))
                results.setdefault(l.name, []).append(r)
                if "error" in r:
                    print("  %s on %s, run %d: %s" % (l.name, pulse.name, n + 1, r["error"]))
    finally:
        recorder.stop()
        pulse.stop()
    return results, server_alone


def print_live(server_class, lives, results, server_alone, lead_in):
    server = server_class.name
    print()
    print("On %s:" % server)
    rows = [["live (median (min-max))", "CPU %", "+ %s %%" % server, "wakeups/s", "first sound ms", "VmHWM kB"]]
    for kind, l in lives:
        rows.append([l.name] + [cell(live_values(results, l.name, key), fmt) for key, fmt in
                                [("cpu_pct", "%.2f"), ("both_cpu_pct", "%.2f"), ("wakeups_per_s", "%.0f"),
                                 ("first_sound_ms", "%.1f"), ("vmhwm_kb", "%.0f")]])
    print("\n".join(harness.table(rows)))
    print("%s with the recorder alone (no player, the same window before each round): %s %%"
          % (server, cell(server_alone, "%.2f")))
    if issubclass(server_class, PipeWire):
        print("PipeWire's CPU is that of pipewire, pipewire-pulse and wireplumber together; the recorder "
              "asks for %d ms" % server_class.recorder_ms)
    print("first sound: from exec, or from Enter for the shell and Open Cubic Player, to the first "
          "sample louder than %d at the sink's monitor, less the song's own lead-in (MOD %.1f ms, "
          "ROL %.1f ms, MUS %.1f ms)" % (LOUD, lead_in.get("MOD", 0) * 1000, lead_in.get("ROL", 0) * 1000,
                                        lead_in.get("MUS", 0) * 1000))
    print()
    rows = [["keys, ms (median (min-max))", "stop key", "to silence", "pause key", "to silence",
             "Esc to menu whole", "the same, server stopped"]]
    for kind, l in lives:
        rows.append([l.name, key_name(l.stop), key_cell(results, l.name, "silence_ms"),
                     key_name(l.pause), key_cell(results, l.name, "space_silence_ms"),
                     key_cell(results, l.name, "menu_ms") if l.menu else "-",
                     key_cell(results, l.name, "menu_stopped_ms") if l.menu else "-"])
    print("\n".join(harness.table(rows)))
    print("to silence: from the key, written while the song sounds, to the last loud sample; the pause key "
          "is written again and the song must sound before the stop key is timed. Esc to menu whole: from "
          "Esc to the read after which the shell's screen (clock and credits masked) is again the menu "
          "captured before Enter; server stopped: Enter again, and SIGSTOP to the sound server (%s) just "
          "before Esc (SIGCONT after %.0f s at most)"
          % (server_class.daemon, MENU_WAIT))


def side_by_side(lives, by_server):
    """Silence after the stop key and the pause key, and the menu's return, on each server."""
    servers = list(by_server)
    head = ["keys to silence, ms (median)"]
    for label in ("stop key", "pause key", "Esc to menu"):
        head += ["%s: %s" % (label, s) for s in servers]
    rows = [head]
    for kind, l in lives:
        row = [l.name]
        for key in ("silence_ms", "space_silence_ms", "menu_ms"):
            for s in servers:
                if (key == "space_silence_ms" and l.pause is None) or (key == "menu_ms" and not l.menu):
                    row.append("-")
                else:
                    vals = live_values(by_server[s], l.name, key)
                    row.append("%.1f" % med(vals) if vals else key_cell(by_server[s], l.name, key))
        rows.append(row)
    return rows


OURS = ("trak.exe TUNE.MOD", "shell, Enter on TUNE.MOD", "playrol.exe SONG.ROL", "shell, Enter on SONG.ROL",
        "play.exe WALTZ.MUS WALTZ.SND")


def server_goals(by_server):
    """Space and Esc silent within 10 ms on every server, and the same figures on each (within 10 ms)."""
    lines = []
    servers = list(by_server)
    for s in servers[1:]:
        for key, label in (("silence_ms", "Esc"), ("space_silence_ms", "Space")):
            for name in OURS:
                vals = live_values(by_server[s], name, key)
                a = med(vals)
                state = "n/a    " if a is None else ("met    " if a <= 10 else "NOT MET")
                lines.append("[%s] %s to silence at most 10 ms on %s (%s): %s"
                             % (state, label, s, name, "%.1f ms" % a if a is not None
                                else key_cell(by_server[s], name, key)))
    for s in servers[1:]:
        for key, label in (("silence_ms", "Esc"), ("space_silence_ms", "Space")):
            for name in OURS:
                a, b = med(live_values(by_server[servers[0]], name, key)), med(live_values(by_server[s], name, key))
                if a is None or b is None:
                    lines.append("[n/a    ] %s to silence on %s as on %s (%s)" % (label, s, servers[0], name))
                    continue
                lines.append("[%s] %s to silence on %s as on %s within 10 ms (%s): %.1f ms vs %.1f ms"
                             % ("met    " if abs(a - b) <= 10 else "NOT MET", label, s, servers[0], name, b, a))
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--vtscreen", required=True)
    ap.add_argument("--decode", required=True)
    ap.add_argument("--runs", type=int, default=5, help="renders of each song, and live runs (at most 3)")
    ap.add_argument("--window", type=float, default=3.0, help="seconds of the live CPU window")
    ap.add_argument("--json")
    ap.add_argument("--only", help="comma-separated names of rows")
    ap.add_argument("--servers", default="pulseaudio,pipewire,pipewire-alone",
                    help="the sound servers the live rows run on, in turn (comma-separated): pulseaudio, pipewire "
                         "(5 ms recorder), pipewire-alone (100 ms recorder: the player sets the period)")
    args, _ = ap.parse_known_args()
    for key in args.servers.split(","):
        if key not in SERVERS:
            ap.error("--servers: %s is not one of %s" % (key, ", ".join(SERVERS)))
    runs = max(1, args.runs)
    live_runs = min(3, runs)

    build = os.path.abspath(args.build)
    workdir = tempfile.mkdtemp(prefix="quirnet-bench-player-")
    keep = set(args.only.split(",")) if args.only else None

    def wanted(name):
        return keep is None or name in keep or any(k in name for k in keep)

    try:
        drive = os.path.join(workdir, "c")
        adlib, trak = make_songs(drive, os.path.join(build, "quirnet-songgen"))
        link_players(adlib, trak, os.path.join(build, "quirnet-player"))
        base_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": workdir, "LANG": "C.UTF-8",
                    "TERM": "xterm-256color"}
        print("QUIRNET player benchmark: renders %dx each, live %dx each (window %.1f s), %d cores"
              % (runs, live_runs, args.window, os.cpu_count()))

        # Render speed.
        out = os.path.join(workdir, "out")
        os.makedirs(out)
        renv = dict(base_env, QUIRNET_RENDER_DIR=out)
        renders = {}
        plan = [
            ("MOD", "trak.exe TUNE.MOD", [os.path.join(trak, "trak.exe"), "TUNE.MOD"], trak, renv),
            ("MOD", "openmpt123", ["openmpt123", "--batch", "--quiet", "--no-float", "--force", "-o",
                                   os.path.join(out, "out.wav"), "tune.mod"], trak, base_env),
            ("ROL", "playrol.exe SONG.ROL", [os.path.join(adlib, "playrol.exe"), "SONG.ROL"], adlib, renv),
            ("ROL", "playrol.exe SONG.ROL, QUIRNET_OPL=woody", [os.path.join(adlib, "playrol.exe"), "SONG.ROL"], adlib,
             dict(renv, QUIRNET_OPL="woody")),
            ("ROL", "adplay (woody)", ["adplay", "-o", "-O", "disk", "-d", os.path.join(out, "out.wav"), "song.rol"],
             adlib, base_env),
            ("ROL", "adplay -e nuked", ["adplay", "-o", "-e", "nuked", "-O", "disk", "-d", os.path.join(out, "out.wav"),
                                        "song.rol"], adlib, base_env),
            ("MUS", "play.exe WALTZ.MUS WALTZ.SND", [os.path.join(adlib, "play.exe"), "WALTZ.MUS", "WALTZ.SND"], adlib,
             renv),
            ("MUS", "adplay (woody)", ["adplay", "-o", "-O", "disk", "-d", os.path.join(out, "out.wav"), "waltz.mus"],
             adlib, base_env),
        ]
        lead_in = {}
        for kind, label, args_, folder, cmd in [
            ("MOD", "libopenmpt alone, 16-bit", ["mod", "tune.mod"], trak, None),
            ("MOD", "libopenmpt alone, float", ["mod", "tune.mod", "float"], trak, None),
            ("ROL", "libadplug alone, Nuked one chip", ["rol", "song.rol"], adlib, None),
            ("MUS", "libadplug alone, Nuked one chip", ["mus", "waltz.mus"], adlib, None),
        ]:
            r = decode(args.decode, args_, folder, runs)
            renders.setdefault(kind, []).append((label, r))
            if "lead_in_s" in r and kind not in lead_in:
                lead_in[kind] = max(0.0, r["lead_in_s"])
        for kind, label, argv, folder, env in plan:
            if not wanted(label.split()[0]):
                continue
            exe = argv[0]
            if "/" not in exe and not shutil.which(exe):
                renders.setdefault(kind, []).append((label, {"error": "%s is not installed" % exe}))
                continue
            renders[kind].append((label, render(argv, folder, env, out, runs)))

        print()
        rows = [["render, x real time (min-max)", "song", "median (min-max)"]]
        for kind in ("MOD", "ROL", "MUS"):
            for label, r in renders.get(kind, []):
                rows.append(["%s: %s" % (kind, label), "%.1f s" % r["song_s"] if "song_s" in r else "",
                             r.get("error") or cell(r["x_all"], "%.0f")])
        print("\n".join(harness.table(rows)))

        # Live, on each server in turn.
        lives = live_rows(build, drive, adlib, trak, workdir)
        lives = [(k, l) for k, l in lives if wanted(l.name.split()[0].rstrip(","))]
        lives_by_server, alone_by_server = {}, {}
        for key in args.servers.split(","):
            server = SERVERS[key]
            missing = [p for p in SERVER_PROGRAMS[key] + ["parec", "pactl"] if not shutil.which(p)]
            if missing:
                print("\n%s: %s missing (scripts/setup.sh bench installs them): no live figures on it"
                      % (server.name, " ".join(missing)))
                continue
            results, alone = live_part(server, lives, workdir, args, live_runs, lead_in)
            lives_by_server[server.name], alone_by_server[server.name] = results, alone
            print_live(server, lives, results, alone, lead_in)
        if len(lives_by_server) > 1:
            print()
            print("\n".join(harness.table(side_by_side(lives, lives_by_server))))
            print("the same keys and songs on each server, one after the other; the recorder asks for 5 ms, "
                  "or 100 ms where the player sets the period")

        # A song beside a folder of many names, on the first server.
        folders = {}
        if wanted("folder") and shutil.which("parec") and shutil.which("pulseaudio"):
            folder = tempfile.mkdtemp(prefix="server-", dir=workdir)
            pulse = Pulse(folder)
            recorder = Recorder(pulse)
            pulse.warm()
            try:
                folders = folder_first_sound(build, workdir, args.vtscreen, pulse, recorder,
                                             os.path.join(trak, "tune.mod"), live_runs)
            finally:
                recorder.stop()
                pulse.stop()
            print()
            print("\n".join(folder_report(folders)))

        print()
        print("Goals for the players (medians):")
        first = next(iter(lives_by_server), None)
        for line in goals(renders, lives_by_server.get(first, {}), alone_by_server.get(first, []),
                          first or "PulseAudio"):
            print("  " + line)
        for line in server_goals(lives_by_server):
            print("  " + line)
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"renders": renders, "live": lives_by_server, "server_alone_cpu_pct": alone_by_server,
                           "folders": folders}, f,
                          indent=1)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def goals(renders, live, server_alone=(), server="PulseAudio"):
    lines = []

    def judge(label, ok, figure):
        state = "n/a    " if ok is None else ("met    " if ok else "NOT MET")
        lines.append("[%s] %s: %s" % (state, label, figure))

    def speed(kind, prefix):
        for label, r in renders.get(kind, []):
            if label.startswith(prefix) and r.get("x_all"):
                return med(r["x_all"])
        return None

    for kind, ours, lib in [("MOD", "trak.exe", "libopenmpt alone, 16-bit"), ("ROL", "playrol.exe", "libadplug"),
                            ("MUS", "play.exe", "libadplug")]:
        a, b = speed(kind, ours), speed(kind, lib)
        judge("%s render at least 0.9x the libraries' own speed" % ours, None if a is None or b is None else a >= 0.9 * b,
              "n/a" if a is None or b is None else "%.0fx vs %.0fx = %.2f" % (a, b, a / b))
    a, b = speed("MOD", "trak.exe"), speed("MOD", "openmpt123")
    judge("trak.exe render at least 1.5x openmpt123's", None if a is None or b is None else a >= 1.5 * b,
          "n/a" if a is None or b is None else "%.0fx vs %.0fx = %.2f" % (a, b, a / b))

    def m(name, key):
        return med(live_values(live, name, key))

    a, b = m("trak.exe TUNE.MOD", "cpu_pct"), m("openmpt123 with its display", "cpu_pct")
    judge("live CPU of trak.exe with its screen at most openmpt123's with its display",
          None if a is None or b is None else a <= b, "n/a" if a is None or b is None else "%.2f%% vs %.2f%%" % (a, b))
    a, b = m("trak.exe TUNE.MOD", "both_cpu_pct"), m("Open Cubic Player, Enter on tune.mod", "both_cpu_pct")
    judge("trak.exe + %s at most 0.5x Open Cubic Player + %s" % (server, server),
          None if a is None or b is None else a <= 0.5 * b,
          "n/a" if a is None or b is None else "%.2f%% vs %.2f%% = %.2f" % (a, b, a / b if b else 0))
    a = m("playrol.exe SONG.ROL", "cpu_pct")
    judge("a ROL live at most 3% of a core", None if a is None else a <= 3, "n/a" if a is None else "%.2f%%" % a)
    for name in ("trak.exe TUNE.MOD", "playrol.exe SONG.ROL"):
        a = m(name, "wakeups_per_s")
        judge("%s at most 60 wakeups/s" % name.split()[0], None if a is None else a <= 60,
              "n/a" if a is None else "%.0f /s" % a)
    a, b = m("shell, Enter on TUNE.MOD", "first_sound_ms"), m("openmpt123 with its display", "first_sound_ms")
    judge("Enter to first sound for a MOD at most openmpt123's own start",
          None if a is None or b is None else a <= b, "n/a" if a is None or b is None else "%.1f ms vs %.1f ms" % (a, b))
    a = m("shell, Enter on SONG.ROL", "first_sound_ms")
    judge("Enter to first sound for a ROL at most 20 ms", None if a is None else a <= 20,
          "n/a" if a is None else "%.1f ms" % a)
    for name in ("shell, Enter on TUNE.MOD", "trak.exe TUNE.MOD", "shell, Enter on SONG.ROL", "playrol.exe SONG.ROL"):
        a = m(name, "silence_ms")
        judge("Esc to silence under 30 ms (%s)" % name, None if a is None else a < 30,
              "n/a" if a is None else "%.1f ms" % a)
    # The goals of the players a listener stays in: a fraction of the peers' and the server's cost,
    # keys silent at once, the menu back within the lone-Esc wait.
    a, b = m("trak.exe TUNE.MOD", "cpu_pct"), m("openmpt123 with its display", "cpu_pct")
    judge("live CPU of trak.exe with its screen at most 0.7x openmpt123's with its display",
          None if a is None or b is None else a <= 0.7 * b,
          "n/a" if a is None or b is None else "%.2f%% vs %.2f%% = %.2f" % (a, b, a / b if b else 0))
    a = m("playrol.exe SONG.ROL", "cpu_pct")
    judge("a ROL live at most 2.5% of a core", None if a is None else a <= 2.5, "n/a" if a is None else "%.2f%%" % a)
    # The AdLib players: the voices page at trak.exe's cost, the shell's screen at its own; the
    # live CPU against the song's own render per second of song.
    a = m("playrol.exe SONG.ROL, voices page (Tab)", "wakeups_per_s")
    judge("playrol.exe with the voices page at most 40 wakeups/s", None if a is None else a <= 40,
          "n/a" if a is None else "%.0f /s" % a)
    for name in ("playrol.exe SONG.ROL", "playrol.exe SONG.ROL, QUIRNET_OPL=woody"):
        # speed() takes the first row of the prefix: the nuked row comes before the woody one.
        a, x = m(name, "cpu_pct"), speed("ROL", name)
        own = None if not x else 100.0 / x
        judge("%s live CPU at most 1.25x its own render per second of song" % name,
              None if a is None or own is None else a <= 1.25 * own,
              "n/a" if a is None or own is None else "%.2f%% vs %.2f%% = %.2f" % (a, own, a / own))
    a, b = speed("ROL", "playrol.exe SONG.ROL, QUIRNET_OPL=woody"), speed("ROL", "playrol.exe SONG.ROL")
    judge("QUIRNET_OPL=woody renders at a quarter of nuked's CPU or less",
          None if not a or not b else b / a <= 0.25,
          "n/a" if not a or not b else "%.0fx vs %.0fx real time: CPU %.2f of nuked's" % (a, b, b / a))
    for name, limit in (("trak.exe TUNE.MOD", 40), ("playrol.exe SONG.ROL", 20), ("play.exe WALTZ.MUS WALTZ.SND", 20)):
        a = m(name, "wakeups_per_s")
        judge("%s at most %d wakeups/s" % (name.split()[0], limit), None if a is None else a <= limit,
              "n/a" if a is None else "%.0f /s" % a)

    def within(label, name, key, limit):
        a = m(name, key)
        if a is not None:
            judge(label, a <= limit, "%.1f ms" % a)
            return
        shown = key_cell(live, name, key)
        judge(label, False if live.get(name) and shown != "n/a" else None, shown)

    for name in OURS:
        within("Esc to silence at most 10 ms on %s (%s)" % (server, name), name, "silence_ms", 10)
    for name in OURS:
        within("Space to silence at most 10 ms on %s (%s)" % (server, name), name, "space_silence_ms", 10)
    for name in ("shell, Enter on TUNE.MOD", "shell, Enter on SONG.ROL"):
        within("Esc to the menu whole at most 100 + 30 ms (%s)" % name, name, "menu_ms", 130)
        within("the same with the sound server stopped (%s)" % name, name, "menu_stopped_ms", 130)
    # The server's own cost of the 5 ms recorder weighs on both sides of the 0.5x goal alike.
    a, b, z = m("trak.exe TUNE.MOD", "both_cpu_pct"), m("Open Cubic Player, Enter on tune.mod", "both_cpu_pct"), \
        med(server_alone)
    if a is not None and b is not None and z is not None and b > z:
        lines.append("[figure ] the same less %s with the recorder alone (%.2f%%): %.2f%% vs %.2f%% = %.2f"
                     % (server, z, a - z, b - z, (a - z) / (b - z)))
    a = m("trak.exe TUNE.MOD", "vmhwm_kb")
    lines.append("[figure ] VmHWM of trak.exe (and whatever it runs) while playing: %s"
                 % ("n/a" if a is None else "%.0f kB" % a))
    return lines


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    main()
