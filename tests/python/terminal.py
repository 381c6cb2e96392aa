"""Runs the built program in a pseudo-terminal and reads its screen through
libvterm, a complete terminal emulator, cell by cell with colours."""

import ctypes
import fcntl
import os
import re
import resource
import signal
import struct
import subprocess
import tempfile
import termios
import threading
import sys
import time

from goldens import GOLDEN, PROMPT, load_golden  # noqa: F401 (for the tests that take them from here)

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.environ.get("FROSTWHIM", os.path.join(HERE, "..", "..", "build", "frostwhim"))

SHOW_SECONDS = 36.455  # the show's timed waits, from the answer to the exit

# Keys as a terminal sends them.
ENTER, BACKSPACE, ESC, CTRL_C, CTRL_H, CTRL_Z = b"\r", b"\x7f", b"\x1b", b"\x03", b"\x08", b"\x1a"
LEFT, HOME, F1, F5 = b"\x1b[D", b"\x1b[H", b"\x1bOP", b"\x1b[15~"

# The palette entries the program picks for the PC's colours, read backwards.
NEAREST_256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]
ANSI_ORDER = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour -> ANSI colour
# The VGA's own colours, as the program sends them to a direct-colour
# terminal (black as #010101: 0 to 7 would be palette entries there).
VGA_RGB = [0x010101, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]


class _Color(ctypes.Structure):
    _fields_ = [("type", ctypes.c_uint8), ("a", ctypes.c_uint8), ("b", ctypes.c_uint8), ("c", ctypes.c_uint8)]


class _Cell(ctypes.Structure):
    _fields_ = [("chars", ctypes.c_uint32 * 6), ("width", ctypes.c_char), ("attrs", ctypes.c_uint32),
                ("fg", _Color), ("bg", _Color)]


class _Pos(ctypes.Structure):
    _fields_ = [("row", ctypes.c_int), ("col", ctypes.c_int)]


class _Rect(ctypes.Structure):
    _fields_ = [("start_row", ctypes.c_int), ("end_row", ctypes.c_int), ("start_col", ctypes.c_int),
                ("end_col", ctypes.c_int)]


_vterm = ctypes.CDLL("libvterm.so.0")
for _name in ("vterm_new", "vterm_obtain_screen", "vterm_obtain_state"):
    getattr(_vterm, _name).restype = ctypes.c_void_p
_vterm.vterm_input_write.restype = ctypes.c_size_t
_vterm.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
_vterm.vterm_set_size.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_vterm.vterm_screen_get_cell.argtypes = [ctypes.c_void_p, _Pos, ctypes.POINTER(_Cell)]
_vterm.vterm_state_get_cursorpos.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Pos)]
_vterm.vterm_free.argtypes = [ctypes.c_void_p]
_vterm.vterm_screen_get_text.restype = ctypes.c_size_t
_vterm.vterm_screen_get_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, _Rect]


class Cell:
    __slots__ = ("char", "fg", "bg", "bold")

    def __init__(self, char, fg, bg, bold):
        self.char, self.fg, self.bg, self.bold = char, fg, bg, bold

    def __repr__(self):
        return "Cell(%r, fg=%s, bg=%s)" % (self.char, self.fg, self.bg)


def _pc_colour(colour, bold, palette, layer):
    """The PC colour number a terminal colour stands for; 'default' where the
    cell was left on the terminal's own colour, or ('rgb', ...) / ('index', n)
    for one the program never picks."""
    if colour.type & (0x02 if layer == "fg" else 0x04):
        return "default"
    if colour.type & 0x01 == 0:
        rgb = colour.a << 16 | colour.b << 8 | colour.c
        if palette == "direct" and rgb in VGA_RGB:
            return VGA_RGB.index(rgb)
        return ("rgb", colour.a, colour.b, colour.c)
    index = colour.a
    if palette == "direct":
        return ("index", index)  # a palette entry where only true colours belong
    if index in NEAREST_256 and palette == 256:
        return NEAREST_256.index(index)
    if index < 8:
        pc = ANSI_ORDER.index(index)
        return pc + 8 if bold and layer == "fg" and palette == 8 else pc
    if index < 16 and palette in (8, 16):
        return ANSI_ORDER.index(index - 8) + 8
    return ("index", index)


class _ColourSpaceField:
    """This libvterm reads the empty colour-space field of the ITU form of a
    direct colour, ESC [ 38:2::R:G:B m (xterm-direct's), as a red of 255 and
    shifts the rest; xterm skips it. Drops the field before the emulator sees
    it, holding back a sequence that a read cut in two."""

    _partial = re.compile(rb"\x1b(\[[0-9:;]*)?\Z")
    _field = re.compile(rb"(?<=[34]8:2):(?=:[0-9]*:[0-9]*:[0-9]*[;m])")

    def __init__(self):
        self.held = b""

    def feed(self, data):
        data = self.held + data
        cut = self._partial.search(data, max(len(data) - 64, 0))
        self.held = data[cut.start():] if cut else b""
        return self._field.sub(b"", data[:cut.start()] if cut else data)


class Terminal:
    """A pseudo-terminal of `rows` x `columns` with the program running in it."""

    def __init__(self, rows=25, columns=80, term="xterm-256color", lang="C.UTF-8", env=None,
                 palette=None, stdin=None, stderr=None, argv=None, job_control=True):
        self.rows, self.columns = rows, columns
        self.job_control = job_control
        self.palette = palette or ("direct" if term and "direct" in term else 256 if term and "256" in term
                                   else 16 if term and "16" in term else 8)
        self.colour_space_field = _ColourSpaceField()
        self.dir = tempfile.mkdtemp(prefix="frostwhim-term-")
        self.output = []  # (seconds since start, bytes) as the terminal received them
        self.lock = threading.Lock()
        self.master, slave = os.openpty()
        self.slave_name = os.ttyname(slave)
        self._set_size(slave, rows, columns)
        self.stty_before = self.stty()

        self.vt = _vterm.vterm_new(rows, columns)
        _vterm.vterm_set_utf8(ctypes.c_void_p(self.vt), 1)
        self.screen_ = _vterm.vterm_obtain_screen(ctypes.c_void_p(self.vt))
        self.state = _vterm.vterm_obtain_state(ctypes.c_void_p(self.vt))
        _vterm.vterm_screen_enable_altscreen(ctypes.c_void_p(self.screen_), 1)
        _vterm.vterm_screen_reset(ctypes.c_void_p(self.screen_), 1)

        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/"),
                       "LANG": lang, "LC_ALL": lang, "SDL_AUDIODRIVER": "dummy"}
        if term is not None:
            environment["TERM"] = term
        environment.update(env or {})
        environment = {name: value for name, value in environment.items() if value is not None}

        def become_terminal_child():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # signals that dump core leave none behind
            os.setsid()
            fcntl.ioctl(0 if stdin is None else 1, termios.TIOCSCTTY, 0)

        self.stderr_path = os.path.join(self.dir, "stderr")
        stderr_file = open(self.stderr_path, "wb") if stderr == "file" else None
        self.started = time.monotonic()
        self.pid_path = os.path.join(self.dir, "pid")
        self.status_path = os.path.join(self.dir, "status")
        command = [sys.executable, os.path.join(HERE, "job_shell.py"), self.pid_path, self.status_path]
        if not job_control:
            command = []  # the program itself leads the session: for timing its start
        command += argv or [os.path.abspath(PROGRAM)]
        self.process = subprocess.Popen(
            command,
            stdin=slave if stdin is None else stdin, stdout=slave,
            stderr=stderr_file if stderr_file else slave,
            env=environment, preexec_fn=become_terminal_child, close_fds=True)
        os.close(slave)
        if stderr_file:
            stderr_file.close()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    @staticmethod
    def _set_size(fd, rows, columns):
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            now = time.monotonic() - self.started
            with self.lock:
                self.output.append((now, data))
                emulated = self.colour_space_field.feed(data)
                _vterm.vterm_input_write(ctypes.c_void_p(self.vt), emulated, len(emulated))

    def stty(self):
        with open(self.slave_name, "rb+", buffering=0) as tty:
            return subprocess.run(["stty", "-g"], stdin=tty, stdout=subprocess.PIPE, check=True,
                                  text=True).stdout.strip()

    def send(self, data):
        os.write(self.master, data)

    def resize(self, rows, columns):
        with self.lock:
            self.rows, self.columns = rows, columns
            _vterm.vterm_set_size(ctypes.c_void_p(self.vt), rows, columns)
        self._set_size(self.master, rows, columns)  # the kernel sends SIGWINCH

    def report_size(self, rows, columns):
        """The size the kernel reports to the program (0 to 65535 either way),
        while the emulator keeps its own."""
        self._set_size(self.master, rows, columns)

    def screen(self):
        cell = _Cell()
        rows = []
        with self.lock:
            for r in range(self.rows):
                row = []
                for c in range(self.columns):
                    _vterm.vterm_screen_get_cell(ctypes.c_void_p(self.screen_), _Pos(r, c), ctypes.byref(cell))
                    char = chr(cell.chars[0]) if cell.chars[0] else " "
                    bold = bool(cell.attrs & 1)
                    row.append(Cell(char, _pc_colour(cell.fg, bold, self.palette, "fg"),
                                    _pc_colour(cell.bg, bold, self.palette, "bg"), bold))
                rows.append(row)
        return rows

    def text_rows(self):
        """The characters of each row, without trailing blanks: one call into
        the emulator a row, cheap enough to poll."""
        rows = []
        buffer = ctypes.create_string_buffer(self.columns * 4 + 4)
        with self.lock:
            for r in range(self.rows):
                length = _vterm.vterm_screen_get_text(ctypes.c_void_p(self.screen_), buffer, len(buffer),
                                                      _Rect(r, r + 1, 0, self.columns))
                rows.append(buffer.raw[:length].decode("utf-8", "replace").rstrip())
        return rows

    def cursor(self):
        pos = _Pos()
        with self.lock:
            _vterm.vterm_state_get_cursorpos(ctypes.c_void_p(self.state), ctypes.byref(pos))
        return pos.col + 1, pos.row + 1

    @property
    def pid(self):
        """The program's own process, the terminal's foreground job."""
        if not self.job_control:
            return self.process.pid
        deadline = time.monotonic() + 5
        while not os.path.exists(self.pid_path):
            if time.monotonic() > deadline:
                raise AssertionError("the job did not start")
            time.sleep(0.01)
        with open(self.pid_path) as f:
            return int(f.read())

    def time_of(self, needle):
        """Seconds from the start until the terminal first received `needle`."""
        with self.lock:
            seen = b""
            for at, data in self.output:
                seen += data
                if needle in seen:
                    return at
        return None

    def pending_input(self):
        """Bytes typed into the terminal that nobody has read."""
        with open(self.slave_name, "rb", buffering=0) as tty:
            return struct.unpack("i", fcntl.ioctl(tty, termios.FIONREAD, b"\0\0\0\0"))[0]

    def bytes_received(self):
        with self.lock:
            return b"".join(data for _, data in self.output)

    def wait_for(self, predicate, timeout, what="the screen", interval=0.05):
        """Waits until `predicate` holds for the rows' text (a list of strings,
        trailing blanks dropped); gives the whole screen then."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.text_rows()
            if predicate(rows):
                return self.screen()
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, "\n".join(rows)))
            time.sleep(interval)

    def wait_for_text(self, text, timeout=10):
        needle = text.rstrip() or text  # the rows come without trailing blanks
        return self.wait_for(lambda rows: any(needle in row for row in rows), timeout, repr(text))

    def wait_for_cursor(self, position, timeout=10, interval=0.02):
        """Waits until the cursor stands at `position`, (column, row) from 1: a
        program may move it in a write of its own after the text's (Wine's
        console does), so a look right after the text may see it before it
        moves."""
        deadline = time.monotonic() + timeout
        while True:
            at = self.cursor()
            if at == position:
                return
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for the cursor at %s; it stands at %s" % (position, at))
            time.sleep(interval)

    def wait_for_exit(self, timeout=60):
        """The exit code, or minus the signal number that ended the program."""
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end within %s s" % timeout)
        self.reader.join(2)  # the last output is in the emulator
        if not self.job_control:
            return self.process.returncode
        with open(self.status_path) as f:
            return int(f.read())

    def stderr_text(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def close(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except (OSError, AssertionError):
                pass
            self.process.kill()
            self.process.wait()
        try:
            os.close(self.master)
        except OSError:
            pass
        self.reader.join(2)
        if self.vt:
            _vterm.vterm_free(ctypes.c_void_p(self.vt))
            self.vt = None


class ShowClock:
    """For test cases that act at a moment of the verse: answers the prompt,
    notes when the verse's first letters appeared, and sleeps to moments
    counted from there."""

    def reach_verse(self, t, answer):
        self.terminal = t
        t.wait_for_text(PROMPT, 10)
        t.send(answer + ENTER)
        self.answered = time.monotonic()
        t.wait_for_text("Dashing through the snow", 5)
        self.verse_at = t.time_of(b"Dashing")
        return t

    def at_verse(self, seconds):
        delay = self.verse_at + seconds - (time.monotonic() - self.terminal.started)
        if delay > 0:
            time.sleep(delay)


class Replay:
    """A second emulator to feed recorded output into, chunk by chunk, to see
    when each cell changed."""

    def __init__(self, rows=25, columns=80):
        self.vt = _vterm.vterm_new(rows, columns)
        _vterm.vterm_set_utf8(ctypes.c_void_p(self.vt), 1)
        self.screen = _vterm.vterm_obtain_screen(ctypes.c_void_p(self.vt))
        _vterm.vterm_screen_enable_altscreen(ctypes.c_void_p(self.screen), 1)
        _vterm.vterm_screen_reset(ctypes.c_void_p(self.screen), 1)
        self.cell = _Cell()

    def feed(self, data):
        _vterm.vterm_input_write(ctypes.c_void_p(self.vt), data, len(data))

    def at(self, column, row):
        """(character, raw foreground index) of a cell, 1-based."""
        _vterm.vterm_screen_get_cell(ctypes.c_void_p(self.screen), _Pos(row - 1, column - 1), ctypes.byref(self.cell))
        return (chr(self.cell.chars[0]) if self.cell.chars[0] else " "), self.cell.fg.a

    def close(self):
        _vterm.vterm_free(ctypes.c_void_p(self.vt))


def differences(rows, golden, lyric_rows=(), lyric_variants=()):
    """What differs between the screen and a golden screen, cell for cell. On
    `lyric_rows` a dark-gray letter may already be lit white, as long as the
    lit letters come first; the text there may read with `lyric_variants`."""
    problems = []
    lit = []
    for r in range(min(len(rows), len(golden["characters"]))):
        want_chars = golden["characters"][r]
        got_chars = "".join(c.char for c in rows[r])[:len(want_chars)]
        variants = [want_chars] + [want_chars.replace(old, new) for old, new in lyric_variants if r + 1 in lyric_rows]
        if got_chars not in variants:
            problems.append("row %d\n want |%s|\n  got |%s|" % (r + 1, want_chars, got_chars))
        for c in range(min(len(want_chars), len(rows[r]))):
            cell = rows[r][c]
            want_bg = int(golden["background"][r][c], 16)
            if cell.bg != want_bg:
                problems.append("row %d column %d background: want %s, got %s" % (r + 1, c + 1, want_bg, cell.bg))
            want_fg = golden["foreground"][r][c]
            if want_fg == "." or cell.char == " ":
                continue
            want = int(want_fg, 16)
            if r + 1 in lyric_rows and want == 8:
                if cell.fg not in (8, 15):
                    problems.append("row %d column %d lyric colour %s" % (r + 1, c + 1, cell.fg))
                lit.append(cell.fg == 15)
            elif cell.fg != want:
                problems.append("row %d column %d %r foreground: want %s, got %s"
                                % (r + 1, c + 1, cell.char, want, cell.fg))
    if any(later and not earlier for earlier, later in zip(lit, lit[1:])):
        problems.append("the lit syllables are not the first letters of the board")
    return problems[:20]


def row_text(cells, r):
    """The characters of row `r` (from 1) of a screen of cells, without
    trailing blanks."""
    return "".join(c.char for c in cells[r - 1]).rstrip()


def marks_left(cells):
    """What a screen cleared in the terminal's own colours would not have: a
    character, or a background painted over the terminal's own (a light
    theme gets its background back only where it was never painted)."""
    return [c for row in cells for c in row if c.char != " " or c.bg != "default"]


def last_sgr_resets(output):
    """Whether the terminal was left with its own colours and a visible cursor:
    the last colour change is a reset and the cursor was shown after it was
    last hidden."""
    sgrs = re.findall(rb"\x1b\[([0-9;]*)m", output)
    colours_reset = bool(sgrs) and sgrs[-1] in (b"", b"0", b"39;49", b"49;39")
    shown = output.rfind(b"\x1b[?25h")
    hidden = output.rfind(b"\x1b[?25l")
    return colours_reset and shown >= hidden

