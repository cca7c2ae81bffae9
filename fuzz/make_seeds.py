#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/. Only needed to change the seeds; the
files it writes are committed and the test run uses those."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# Command line: a byte of starting options, then the arguments, one a line.
for name, opts, args in [
    ("defaults", 3, []),
    ("switches", 3, [b"-a", b"+A", b"-T"]),
    ("off-then-help", 0, [b"+t", b"help", b"-A"]),
    ("question", 1, [b"-A", b"?"]),
    ("run-together", 2, [b"-A-T", b"+at", b"/?", b"-A" + b" " * 78]),
]:
    write("fuzz_command_line", name, bytes([opts]) + b"\n".join(args))

# Catalogue: a length byte, then the name.
def entries(names):
    return b"".join(bytes([len(n)]) + n for n in names)

write("fuzz_insert_sorted", "songs", entries([b"ZAP.MOD", b"AXEL.ROL", b"MIDDLE.MUS", b"AXEL.ROL", b"B.MOD"]))
write("fuzz_insert_sorted", "ties", entries([b"SAME", b"SAME", b"SAME", b"SAM", b"SAMEX", b""]))
write("fuzz_insert_sorted", "high-bytes", entries([b"\xe9T\xc9.MOD", b"ete.mod", b"\x00", b"\xff\xff", b"A" * 12]))
write("fuzz_insert_sorted", "descending", entries([bytes([c]) * 3 for c in range(0x7a, 0x60, -1)]))

# DOS names: a pattern, then the host names, separated by "/".
for name, parts in [
    ("modules", [b"*.MOD", b"Monkey Island.mod", b"monkey island 2.MOD", b"SONG.MOD", b"song.mod", b"x.rol"]),
    ("case-twins", [b"S?NG.*", b"readme.txt", b"README.TXT", b"ReadMe.txt", b"a", b"A"]),
    ("odd", [b"*", b".hidden", b"..", b".", b"name with.many.dots.mus", b"Caf\xc3\xa9.rol", b"\x00nul", b"~~~~~~~~.~~~"]),
    ("similar", [b"*.*"] + [b"longname %d.mod" % i for i in range(12)]),
]:
    write("fuzz_dosname", name, b"/".join(parts))

# Key decoder: FuzzedDataProvider reads raw bytes from the front and the integers that
# pick operations from the back, so a script is laid out as both halves.
def script(ops):
    front, back = b"", []
    for op in ops:
        kind = op[0]
        if kind == "feed":
            back += [0, len(op[1])]
            front += op[1]
        elif kind == "char":
            back += [4, op[1] - 0x20]
        else:
            back.append({"esc": 5, "expire": 6, "drain": 7, "break": 8, "reset": 9}[kind])
            if kind == "reset":
                back.append(1)
    return front + bytes(reversed(back))

write("fuzz_key_decoder", "cursor-keys", script([
    ("feed", b"\x1b[A\x1b[B\x1bOC\x1b[1;5D"), ("drain",), ("feed", b"\x1b[5~\x1b[6~\x1b[H\x1b[F"), ("drain",)]))
write("fuzz_key_decoder", "split-reads", script([
    ("feed", b"\x1b"), ("feed", b"["), ("feed", b"2"), ("feed", b"1~"), ("drain",), ("esc",), ("char", ord("q"))]))
write("fuzz_key_decoder", "text-and-utf8", script([
    ("feed", b"abc\r\n\x7f\xc3\xa9\xe2\x96\x91\xf0\x9f\x98\x80"), ("expire",), ("drain",), ("feed", b"\x1b\x1b[A\x1bx")]))
write("fuzz_key_decoder", "linux-console-and-break", script([
    ("feed", b"\x1b[[A\x1b[[E\x03\x1b[?1;2c\x1bOM"), ("break",), ("drain",), ("feed", b"\x1b[3"), ("reset",),
    ("feed", b"\x1bO"), ("expire",)]))

# Interpreter tail: the words, separated by NUL.
for name, words in [
    ("play", [b"/c", b"trak.exe", b"SONG.MOD", b">NUL"]),
    ("redirect-all", [b"/C", b"playrol.exe", b"A.ROL", b"<", b"in.txt", b">>", b"log.txt", b"", b"B.ROL"]),
    ("replace", [b"", b"/c", b"p", b">a", b">b", b"<x", b"<y"]),
    ("errors", [b"/c", b">", b">>"]),
]:
    write("fuzz_cmd_tail", name, b"\0".join(words))

# Key queue: a delay byte, then operations (see fuzz_key_queue.cpp); the third was found by
# the fuzzer (a key half read, then keys handed in and everything handed over).
write("fuzz_key_queue", "keys-then-hand-over", b"\x64\x00\x20\x1b[A\x1b[1;5Bab\x1b\x02\x01\x03\x40\x04\x10\x05\x01")
write("fuzz_key_queue", "full-buffer-and-hand-in",
      b"\x0a\x01\xc8" + b"a" * 46 + b"\x1b\x02\x01\x03\x60\x04\x14\x06\x05\x00Hq\x1b\x04\x10")

# The song targets: songs and banks of our own generator (QUIRNET_SONGGEN names the built
# quirnet-songgen; without it these seeds are left as they are). The AdLib targets take a
# 16-bit little-endian song size, the song, then its bank.
import subprocess
import tempfile

SONGGEN = os.environ.get("QUIRNET_SONGGEN")


def generated(kind, seed=None):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "song." + kind)
        args = [SONGGEN, kind, path] + (["--seed", str(seed)] if seed is not None else [])
        subprocess.run(args, check=True)
        with open(path, "rb") as f:
            return f.read()


if SONGGEN:
    for kind, bank, target in [("rol", "bnk", "fuzz_rol_song"), ("mus", "snd", "fuzz_mus_song")]:
        for seed in (1, 7):
            song = generated(kind, seed)
            write(target, "seed-%d" % seed, len(song).to_bytes(2, "little") + song + generated(bank))
    for seed in (1, 7):
        write("fuzz_module_song", "seed-%d" % seed, generated("mod", seed))
# Module texts: an even first byte and a module, or an odd first byte (half of it the
# length bound) and text.
def mod(channels, title, sample):
    b = title.ljust(20, b"\0")[:20]
    for s in range(31):
        b += (sample if s == 0 else b"").ljust(22, b"\0")[:22]
        b += b"\x00\x10\x00\x40\x00\x00\x00\x10" if s == 0 else b"\x00\x00\x00\x00\x00\x00\x00\x01"
    b += b"\x01\x7f" + b"\0" * 128 + (b"M.K." if channels == 4 else b"%dCH" % channels)
    for r in range(64):
        for c in range(channels):
            period = (428, 381, 339, 285)[(r + c) % 4] if (r + c) % 3 == 0 else 0
            b += bytes([period >> 8, period & 0xFF, (0x10 if period else 0) | (c % 15 + 1), r])
    return b + bytes(range(0, 256, 8))

def it(title, sample, message):
    b = bytearray(192)
    def u16(at, v):
        b[at:at + 2] = bytes([v & 0xFF, v >> 8])
    def u32(at, v):
        u16(at, v & 0xFFFF), u16(at + 2, v >> 16)
    b[0:4] = b"IMPM"
    b[4:4 + len(title[:26])] = title[:26]
    for at, v in ((32, 2), (34, 0), (36, 1), (38, 1), (40, 0x214), (42, 0x214), (44, 1), (46, 1)):
        u16(at, v)
    b[48:53] = bytes([128, 48, 6, 125, 128])
    for c in range(64):
        b[64 + c] = 32 if c < 4 else 0xA0
        b[128 + c] = 64
    b += b"\x00\xff" + b"\0" * 8
    u32(194, len(b))
    s = bytearray(80)
    s[0:4] = b"IMPS"
    s[17], s[19] = 64, 64
    s[20:20 + len(sample[:26])] = sample[:26]
    b += s
    u16(54, len(message))
    u32(56, len(b))
    return bytes(b + message)

write("fuzz_module_text", "mod", b"\x00" + mod(4, b"Cloud Nine", b"quirnet melody"))
write("fuzz_module_text", "wide-mod", b"\x02" + mod(16, b"Wide\x1b[2J", b"wide\x07sample"))
write("fuzz_module_text", "it-message", b"\x00" + it(b"Greeter\x01", b"kick\x1b]0;x\x07",
                                                     b"Greetings to\rall trackers\r\x01\x1b[31m" + b"m" * 200))
write("fuzz_module_text", "text", b"\x51" + "caf\u00e9 \u2591\x1b[2J\r\n\x00second name\x00\x7f\tthird".encode())
