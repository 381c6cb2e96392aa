"""FROSTWHI.COM on an emulated PC with no DOS: QEMU's i386 machine with
its own BIOS, booting the loader (loader.S) that stands in for DOS. The
test drives it through QEMU's gdb stub (a breakpoint in the program, the
screen's memory read while the machine stands still) and through QMP (the
keys typed); the loader reports on the debug port how the program ended."""

import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
DOS_BUILD = os.environ.get("FROSTWHIM_DOS_BUILD", os.path.join(ROOT, "build-dos"))
LOADER = os.environ.get("FROSTWHIM_DOS_LOADER", "")
QEMU = shutil.which("qemu-system-i386")

SECTOR = 512
LOADER_SECTORS = 4
PROGRAM_SEGMENT = 0x2000
PROGRAM_BASE = PROGRAM_SEGMENT * 16
SCREEN = 0xB8000
BREAK_FLAG = 0x0FF0  # where the loader notes a Ctrl-Break (loader.S)
SETTINGS = SECTOR  # the loader's settings, at the start of its second sector
MONOCHROME_EQUIPMENT = 0x30  # the equipment word's initial video mode: 80 x 25 monochrome


def missing():
    """Why these tests cannot run here, or None."""
    if not QEMU:
        return "qemu-system-i386 is not installed (scripts/install-deps --dos)"
    if not LOADER or not os.path.exists(LOADER):
        return "the loader was not built"
    if not os.path.exists(os.path.join(DOS_BUILD, "FROSTWHI.COM")):
        return "build-dos/FROSTWHI.COM is not built (make dos)"
    return None


def symbol(name):
    """A function's offset in the program, from the linked program's symbols
    (`name` demangled, as "frostwhim::dos::DosConsole::Pause")."""
    out = subprocess.run(["nm", "-C", os.path.join(DOS_BUILD, "frostwhim_com")], stdout=subprocess.PIPE,
                         check=True, text=True).stdout
    for line in out.splitlines():
        address, _, rest = line.partition(" ")
        kind, _, full = rest.partition(" ")
        if kind in "Tt" and full.split("(")[0] == name:
            return int(address, 16)
    raise KeyError(name)


class _Gdb:
    """The least of gdb's remote protocol: breakpoints, continue, memory."""

    def __init__(self, path):
        self.sock = _connect(path)
        self.buffer = b""

    def _packet(self, data):
        body = data.encode("ascii")
        self.sock.sendall(b"$%s#%02x" % (body, sum(body) & 0xFF))

    def _read_packet(self, timeout):
        self.sock.settimeout(timeout)
        while True:
            start = self.buffer.find(b"$")
            end = self.buffer.find(b"#", start)
            if start >= 0 and end >= 0 and len(self.buffer) >= end + 3:
                body = self.buffer[start + 1:end]
                self.buffer = self.buffer[end + 3:]
                self.sock.sendall(b"+")
                return body.decode("ascii")
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("the emulator closed its gdb stub")
            self.buffer += chunk

    def command(self, data, timeout=10):
        self._packet(data)
        return self._read_packet(timeout)

    def resume(self):
        self._packet("c")

    def wait_stop(self, timeout):
        """The stop reply after a resume: True at a breakpoint, False when the
        machine went away (the program ended and the loader left)."""
        try:
            reply = self._read_packet(timeout)
        except (EOFError, ConnectionResetError):
            return False
        return reply.startswith("T") or reply.startswith("S")

    def read(self, address, length):
        out = b""
        while len(out) < length:
            part = min(length - len(out), 2048)
            reply = self.command("m%x,%x" % (address + len(out), part))
            out += bytes.fromhex(reply)
        return out


def _connect(path, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            return s
        except OSError:
            s.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def linked(name):
    """A value the linker script sets (an absolute symbol), as "__bss_end"."""
    out = subprocess.run(["nm", os.path.join(DOS_BUILD, "frostwhim_com")], stdout=subprocess.PIPE,
                         check=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == name:
            return int(fields[0], 16)
    raise KeyError(name)


class Pc:
    """One run of the program on a fresh emulated PC, stopped before its
    first instruction. The PC and its DOS as the loader's settings make
    them: `stack_top` (SP at the start: the top of the block DOS gave),
    `equipment` (bits set in the BIOS's equipment word), `video_mode` (set
    before the start), `timer_mode` (channel 0's, 2 or 3), `dos_breaks`
    (False: a DOS that never acts on a break, as DOSBox's); `fill` is the
    byte the program's memory holds beyond its image."""

    def __init__(self, stack_top=0xFFFE, equipment=0, video_mode=0xFF, timer_mode=3, dos_breaks=True, fill=0):
        self.dir = tempfile.mkdtemp(prefix="frostwhim-qemu-")
        image = os.path.join(self.dir, "disk.img")
        with open(LOADER, "rb") as f:
            loader = bytearray(f.read())
        loader[SETTINGS:SETTINGS + 7] = struct.pack("<HHBBB", stack_top, equipment, video_mode, timer_mode,
                                                    1 if dos_breaks else 0)
        with open(os.path.join(DOS_BUILD, "FROSTWHI.COM"), "rb") as f:
            program = f.read()
        assert len(loader) <= LOADER_SECTORS * SECTOR and len(program) <= 127 * SECTOR
        with open(image, "wb") as f:
            f.write(bytes(loader).ljust(LOADER_SECTORS * SECTOR, b"\0") + program.ljust(127 * SECTOR, bytes([fill])))
        self.debug_log = os.path.join(self.dir, "debug.txt")
        gdb_path = os.path.join(self.dir, "gdb")
        qmp_path = os.path.join(self.dir, "qmp")
        self.process = subprocess.Popen(
            [QEMU, "-display", "none", "-no-reboot", "-S", "-m", "4",
             "-drive", "file=%s,format=raw,if=ide" % image,
             "-debugcon", "file:" + self.debug_log,
             "-chardev", "socket,id=gdb,path=%s,server=on,wait=off" % gdb_path, "-gdb", "chardev:gdb",
             "-qmp", "unix:%s,server=on,wait=off" % qmp_path],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.gdb = _Gdb(gdb_path)
        self.qmp = _connect(qmp_path)
        self.qmp_file = self.qmp.makefile("rw", encoding="utf-8")
        self.qmp_file.readline()  # the greeting
        self._qmp("qmp_capabilities")
        self.gdb.command("?")
        self.breakpoint = None
        self.stopped_at_breakpoint = False
        self.running = False

    def _qmp(self, command, **arguments):
        self.qmp_file.write(json.dumps({"execute": command, "arguments": arguments}) + "\n")
        self.qmp_file.flush()
        while True:
            reply = json.loads(self.qmp_file.readline())
            if "return" in reply or "error" in reply:
                return reply

    def keys(self, *names):
        """Types each key (QEMU's key names: "y", "ret", "ctrl-pause", ...)."""
        for name in names:
            keys = [{"type": "qcode", "data": part} for part in name.split("-")]
            self._qmp("send-key", keys=keys)
            time.sleep(0.15)

    def note_break(self):
        """Ctrl-Break as the BIOS reports it at this very moment, the machine
        stopped: its flag in the BIOS's data set, and the loader's, which
        its INT 1Bh would set."""
        self.gdb.command("M%x,1:80" % 0x471)
        self.gdb.command("M%x,1:01" % BREAK_FLAG)

    def queue_key(self, word):
        """A key as the BIOS's keyboard interrupt queues it (scan code in the
        high byte, character in the low), put at the tail of the BIOS's
        buffer while the machine stands still: QEMU drops keys sent to a
        stopped machine."""
        head, tail = struct.unpack("<HH", self.gdb.read(0x41A, 4))
        start, end = struct.unpack("<HH", self.gdb.read(0x480, 4))
        after = start if tail + 2 >= end else tail + 2
        assert after != head, "the BIOS's keyboard buffer is full"
        self.gdb.command("M%x,2:%s" % (0x400 + tail, struct.pack("<H", word).hex()))
        self.gdb.command("M%x,2:%s" % (0x41C, struct.pack("<H", after).hex()))

    def break_at(self, offset):
        self.breakpoint = PROGRAM_BASE + offset
        self.gdb.command("Z0,%x,1" % self.breakpoint)

    def clear_break(self):
        """Takes the breakpoint away (the machine stopped)."""
        if self.breakpoint is not None:
            self.gdb.command("z0,%x,1" % self.breakpoint)
            self.breakpoint = None
        self.stopped_at_breakpoint = False

    def run_to_break(self, timeout=60):
        """Runs until the breakpoint; False if the program ended instead."""
        self._resume()
        return self.wait_for_break(timeout)

    def wait_for_break(self, timeout=60):
        """After resume: waits for the breakpoint; False if the program ended
        first (the machine is then stopped)."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                hit = self.gdb.wait_stop(0.2)
                break
            except TimeoutError:
                if "end" in self.report():
                    self.stop()
                    return False
                if time.monotonic() > deadline:
                    raise
        self.running = not hit
        self.stopped_at_breakpoint = hit
        return hit

    def _resume(self):
        # Off the breakpoint first, with it taken away for one step, as gdb
        # itself does: the emulator would stop on it again at once.
        if self.breakpoint is not None and self.stopped_at_breakpoint:
            self.gdb.command("z0,%x,1" % self.breakpoint)
            self.gdb.command("s")
            self.gdb.command("Z0,%x,1" % self.breakpoint)
        self.gdb.resume()
        self.running = True

    def memory(self, address, length):
        """The emulated PC's memory (the machine stopped)."""
        return self.gdb.read(address, length)

    def screen(self, at=SCREEN):
        """25 rows of 80 (glyph byte, attribute byte), and the BIOS's cursor
        (1-based column, row); `at` 0xB0000 for a monochrome screen."""
        memory = self.gdb.read(at, 4000)
        cursor = self.gdb.read(0x450, 2)
        cells = [[(memory[(r * 80 + c) * 2], memory[(r * 80 + c) * 2 + 1]) for c in range(80)] for r in range(25)]
        return cells, (cursor[0] + 1, cursor[1] + 1)

    def resume(self):
        """Lets the program go on from where it stands."""
        self._resume()

    def finish(self, timeout=60):
        """Lets the program run to its end, the breakpoint taken away: the
        loader's report as a dict, the machine then stopped with the screen
        as the program left it."""
        self.stop()
        self.clear_break()
        self.gdb.resume()
        self.running = True
        deadline = time.monotonic() + timeout
        while "end" not in self.report():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("the program did not end: %s" % self.report())
            time.sleep(0.1)
        self.stop()
        return self.report()

    def stop(self):
        """Stops the machine where it is, if it runs."""
        if self.running:
            self.gdb.sock.sendall(b"\x03")
            self.gdb.wait_stop(10)
            self.running = False
            self.stopped_at_breakpoint = False

    def report(self):
        report = {}
        if not os.path.exists(self.debug_log):
            return report
        with open(self.debug_log, encoding="ascii", errors="replace") as f:
            for line in f.read().splitlines():
                key, _, value = line.partition(" ")
                report[key] = value
        return report

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for s in (self.qmp, self.gdb.sock):
            s.close()
        shutil.rmtree(self.dir, ignore_errors=True)
