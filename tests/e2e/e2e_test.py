#!/usr/bin/env python3
"""End-to-end tests of the real saveconv executable in real folders.

Usage: e2e_test.py --tool PATH --make-samples PATH --golden DIR
                   [--runner CMD] [--peer-tool PATH] [--seccomp-exec PATH]
                   [unittest arguments]

The tool works on the folder that holds it, so every case copies it into a
fresh folder and runs it there. --runner is put in front of both programs
(wine for the Windows build). --peer-tool is the other build's saveconv; when
it exists, both must write the same bytes. --seccomp-exec is the launcher
that fails or kills a Linux run at chosen system calls.
"""

import argparse
import codecs
import concurrent.futures
import hashlib
import os
import re
import select
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

ARGS = None
HERE = os.path.dirname(os.path.abspath(__file__))
PATTERNS = (".ini", ".sav", ".pxsave")
# The hidden lock file: Windows holds it open during a run and it goes with
# the run; Linux makes one only where the folder itself cannot be locked.
LOCK_FILE = ".saveconv.lock"
# The record each run keeps in its backup folder.
RECORD_FILE = "saveconv-log.txt"


# Tests match lines by the pieces around their places; these pieces have
# names of their own: (entry, piece), pieces counted from 0 between places.
PIECES = {
    "kBackupCopyFailedBefore": ("BackupCopyFailed", 0),
    "kBackupCopyFailedAfter": ("BackupCopyFailed", 1),
    "kCheckAfterName": ("CheckFile", 1),
    "kCheckVersionEnd": ("CheckVersion", 1),
    "kCheckWouldEndBefore": ("CheckWouldEnd", 0),
    "kCheckWouldEndAfter": ("CheckWouldEnd", 1),
    "kNothingToConvertBefore": ("NothingToConvert", 0),
    "kNothingToConvertAfter": ("NothingToConvert", 1),
    "kBackingUpBefore": ("BackingUp", 0),
    "kBackingUpMiddle": ("BackingUp", 1),
    "kBackingUpAfter": ("BackingUp", 2),
    "kCauseSystemBefore": ("CauseSystem", 0),
    "kCauseSystemMiddle": ("CauseSystem", 1),
    "kCauseSystemAfter": ("CauseSystem", 2),
    "kSummaryCount": ("SummaryConverted", 1),
    "kSummaryNameIndent": ("SummaryName", 0),
    "kOriginalsBefore": ("Originals", 0),
    "kOriginalsAfter": ("Originals", 1),
    "kRestoreDoneBefore": ("RestoreDone", 0),
    "kRestoreDoneAfter": ("RestoreDone", 1),
    "kRestoreFolderBefore": ("RestoreMissing", 0),
    "kRestoreMissingAfter": ("RestoreMissing", 1),
    "kRestoreIncompleteAfter": ("RestoreIncomplete", 1),
    "kRestoreFailedAfter": ("RestoreFailed", 1),
    "kRestoreReplacedBefore": ("RestoreReplaced", 0),
    "kRestoreReplacedAfter": ("RestoreReplaced", 1),
    "kVersionLead": ("VersionLine", 0),
    "kGivenBackupFolderBefore": ("GivenBackupFolder", 0),
    "kGivenBackupFolderAfter": ("GivenBackupFolder", 1),
    "kRestoreNothingAfter": ("RestoreNothing", 1),
    "kRestoreAlreadyBefore": ("RestoreAlready", 0),
    "kRestoreAlreadyAfter": ("RestoreAlready", 1),
    "kRestoreCopyNotRegularAfter": ("RestoreCopyNotRegular", 1),
    "kRestoreCopyChangedAfter": ("RestoreCopyChanged", 1),
    "kRestoreCopyMissingAfter": ("RestoreCopyMissing", 1),
    "kRestoreTargetRefusedAfter": ("RestoreTargetRefused", 1),
    "kCheckRestoreWouldBefore": ("CheckRestoreWould", 0),
    "kCheckRestoreWouldAfter": ("CheckRestoreWould", 1),
}
# The undo script the Windows package puts beside the tool.
UNDO_SCRIPT = "元に戻す.cmd"
# The command the Linux build's hint names, as its read-mes quote it.
UNDO_COMMAND = "./saveconv --restore ○○/BackupNN"
PLACE = re.compile(r"\{[1-9]\}")


def load_catalog():
    """The tool's texts from driver/texts.inc: name -> (Japanese, English)."""
    path = os.path.join(HERE, "..", "..", "driver", "texts.inc")
    with open(path, encoding="utf-8") as f:
        source = f.read()
    literal = r'"((?:[^"\\]|\\.)*)"'
    def unescape(text):
        return text.replace("\\r", "\r").replace("\\n", "\n").replace('\\"', '"')
    return {name: (unescape(ja), unescape(en)) for name, ja, en in re.findall(
        r"^TEXT\((\w+),\s*" + literal + r",\s*" + literal + r"\)", source, re.M)}


CATALOG = load_catalog()


def load_messages(column=0):
    """The texts tests match lines with, by name, Japanese (column 0) or
    English (1): its code page 932 bytes, its UTF-8 bytes and the text. A
    text with places is given by its first piece that is not empty (the last
    when only that one is), and PIECES names the others."""
    def forms(text):
        return (text.encode("cp932"), text.encode("utf-8"), text)
    found = {}
    for name, texts in CATALOG.items():
        pieces = PLACE.split(texts[column])
        found["k" + name] = forms(pieces[0] or pieces[-1])
    for name, (entry, index) in PIECES.items():
        found[name] = forms(PLACE.split(CATALOG[entry][column])[index])
    return found


def text_of(name, *args, language="ja"):
    """A whole line of the catalog in a language, its places filled."""
    pattern = CATALOG[name][0 if language == "ja" else 1]
    return PLACE.sub(lambda m: str(args[int(m.group(0)[1]) - 1]), pattern)


def build_texts(system, column=0):
    """The texts that differ between the builds, as the build of system
    ("windows" or "linux") says them: the line under a save whose owner or
    access list cannot be kept, and the undo hint around its backup name."""
    def forms(text):
        return (text.encode("cp932"), text.encode("utf-8"), text)
    windows = system == "windows"
    skipped = CATALOG["SkippedAccessList" if windows else "SkippedOwner"][column]
    hint = CATALOG["UndoHintDrop" if windows else "UndoHintRun"][column]
    before, after = hint.replace("{2}", UNDO_SCRIPT).split("{1}")
    # What fills the hint's place where a read-me quotes it: the backup's
    # name beside the undo script, or on Linux the whole command.
    fill = "BackupNN" if windows else UNDO_COMMAND
    return {"kSkippedKeptMetadata": forms(skipped), "kUndoHintBefore": forms(before),
            "kUndoHintAfter": forms(after), "kUndoHintFill": forms(fill)}


MESSAGES = load_messages()
# What a console that is not Japanese shows instead.
ENGLISH = load_messages(1)
# Each build's Japanese texts; main() adds the build's under test to MESSAGES.
MESSAGES_OF = {system: dict(MESSAGES, **build_texts(system)) for system in ("windows", "linux")}
# The texts as the build under test prints them; filled in by main().
M = {}


def version_of(data):
    return struct.unpack_from("<I", data, 2)[0]


def files_in(folder):
    """Every plain file's bytes by name (the tools themselves and the run's
    record left out; no run leaves a lock file)."""
    tools = {os.path.basename(ARGS.tool), os.path.basename(ARGS.peer_tool), RECORD_FILE}
    return {
        name: read(os.path.join(folder, name))
        for name in sorted(os.listdir(folder))
        if name not in tools and os.path.isfile(os.path.join(folder, name))
    }


def snapshot_of(folder):
    """Every entry under folder with its bytes (files) and modification time."""
    found = {}
    for root, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(root, name)
            data = read(path) if os.path.isfile(path) else None
            found[os.path.relpath(path, folder)] = (data, os.stat(path).st_mtime_ns)
    return found


def described(data):
    return f"{len(data)} bytes, sha256 {hashlib.sha256(data).hexdigest()[:16]}"


def assert_same_files(case, got, wanted):
    """Files by name compared one by one; a mismatch is told by name, size
    and digest (a diff of whole saves takes minutes to format)."""
    case.assertEqual(sorted(got), sorted(wanted))
    differ = [f"{name}: {described(got[name])}, wanted {described(data)}"
              for name, data in sorted(wanted.items()) if got[name] != data]
    if differ:
        case.fail("files differ:\n" + "\n".join(differ))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def pass_on_stderr(done):
    """Passes what a run wrote to stderr on to the test's own, which CTest
    shows when the test fails: the cause of an exit code 1, or the runner's
    own failure to start the tool, which the exit code alone does not tell."""
    if done.stderr:
        sys.stderr.buffer.write(b"[the tool's stderr] " + done.stderr)
        sys.stderr.flush()


class Game:
    """A game folder with a tool in it; removed by the cleanup it is given."""

    def __init__(self, cleanup, files=None, tool=None, runner=None):
        self.folder = tempfile.mkdtemp(prefix="saveconv-e2e-")
        cleanup(self.remove)
        self.tool = tool or ARGS.tool
        self.runner = ARGS.runner if runner is None else runner
        shutil.copy2(self.tool, self.folder)
        for name, data in (files or {}).items():
            write(self.path(name), data)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def remove(self):
        for root, dirs, names in os.walk(self.folder):
            for name in dirs + names:
                os.chmod(os.path.join(root, name), 0o755)
        shutil.rmtree(self.folder)

    def command(self):
        return self.runner + [self.path(os.path.basename(self.tool))]

    def run(self, cwd=None, env=None):
        """Runs the tool with standard input at its end, by default from its
        own folder: (exit code, stdout)."""
        done = subprocess.run(self.command(), cwd=cwd or self.folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                              env=env)
        pass_on_stderr(done)
        return done.returncode, done.stdout

    def add_samples(self, versions=None):
        """The sample builder's saves, one per version, added to the folder."""
        before = set(os.listdir(self.folder))
        command = ARGS.runner + [ARGS.make_samples, "."]
        if versions:
            command += ["--versions", versions]
        subprocess.run(command, cwd=self.folder, check=True, stdout=subprocess.DEVNULL,
                       timeout=120)
        return sorted(set(os.listdir(self.folder)) - before)


class Samples:
    """A version-20 sample save (no container header, so its converted file
    is compressed and smaller) and what the tool turns it into; made once for
    the whole test program."""

    save = None
    converted = None

    @classmethod
    def make(cls, cleanup):
        if cls.save is None:
            game = Game(cleanup)
            [name] = game.add_samples(versions="20")
            cls.save = read(game.path(name))
            code, _ = game.run()
            assert code == 0, code
            cls.converted = read(game.path(name))
            assert version_of(cls.converted) == 41


def quiet(command):
    """The exit code of a command run without output; 127 when it is missing."""
    try:
        return subprocess.run(command, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode
    except FileNotFoundError:
        return 127


def take_path_option(flag):
    """Takes flag and the path after it off the command line (before the
    suites are parsed): the path made absolute, or None without the flag."""
    args = sys.argv[1:]
    if flag not in args:
        return None
    i = args.index(flag)
    path = os.path.abspath(args[i + 1])
    del args[i:i + 2]
    sys.argv[1:] = args
    return path


def posix_pattern(path):
    """A path, through its links, as a POSIX extended regular expression
    that matches it and nothing else (anchors left to the caller)."""
    return re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", os.path.realpath(path))


class OnOneFile(int):
    """A count of calls for watched_run taken on each file apart."""


def watched_run(case, command, cwd, calls, path, kill_at=None):
    """Runs command in cwd under the seccomp launcher, which counts the named
    system calls (comma-separated) made on files whose path matches path (a
    POSIX extended regular expression) and, given kill_at, kills the program
    (SIGKILL) at the kill_at-th of them (on any one file, for OnOneFile),
    before it is made: (exit code, stdout, calls counted, whether it
    killed). Skips the case where no seccomp filter can be set."""
    if not ARGS.seccomp_exec:
        case.skipTest("no --seccomp-exec launcher")
    launcher = [ARGS.seccomp_exec, "--calls", calls, "--path", path]
    if kill_at is not None:
        launcher += ["--kill-at-file" if isinstance(kill_at, OnOneFile) else "--kill-at",
                     str(kill_at)]
    done = subprocess.run(launcher + ["--"] + command, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if done.returncode == 125:
        case.skipTest(f"no seccomp filter here: {done.stderr!r}")
    counted = re.search(rb"seccomp_exec: matched (\d+) calls", done.stderr)
    case.assertTrue(counted, done.stderr)
    killed = b"seccomp_exec: killed at call " in done.stderr
    return done.returncode, done.stdout, int(counted.group(1)), killed


def mount_or_skip(case, command, target, what):
    """Mounts with command, unmounted when the case ends; skips the case where
    nothing can be mounted."""
    if quiet(command) != 0:
        case.skipTest(f"cannot make {what} here (needs root)")
    case.addCleanup(quiet, ["umount", target])


def linux_build_only(case):
    if sys.platform != "linux" or ARGS.runner:
        case.skipTest("needs the Linux build")


def run_all(games):
    """Runs the tool in each folder at the same time (Wine starts slowly)."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        return list(pool.map(Game.run, games))


def lines(*texts):
    """The bytes the tool prints for these lines, with its platform's line end."""
    return b"".join(t + EOL for t in texts)


def ends_the_run(line):
    """Whether the tool prints nothing more after this line (without its line
    end): the completion line or a line that cuts the run short."""
    last = ("kConversionDone", "kConversionError", "kBackupNumbersExhausted",
            "kBackupFolderNotCreated")
    return line in [M[name] for name in last] or line.startswith(M["kBackupCopyFailedBefore"])


def read_to_last_line(stream, seconds):
    """The tool's output up to the line that ends its run, read for at most
    the given time (after that line it waits for Enter, so a read would block):
    (output, whether that line or the end of the output came)."""
    out = b""
    deadline = time.monotonic() + seconds
    while not any(ends_the_run(line) for line in out.split(EOL)[:-1]):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([stream], [], [], remaining)[0]:
            return out, False
        chunk = os.read(stream.fileno(), 1 << 16)
        if not chunk:
            break
        out += chunk
    return out, True


class RunLeftWaiting:
    """A run of command in cwd, read up to its last line and left waiting for
    Enter there, when it still holds the game folder's lock: its output in
    out; end() presses Enter and gives its exit code."""

    def __init__(self, case, command, cwd):
        self.tool = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        case.addCleanup(self.end)
        self.out, ended = read_to_last_line(self.tool.stdout, 120)
        case.assertTrue(ended, f"no last line: {self.out!r}")

    def end(self):
        if self.tool.returncode is None:
            try:
                self.tool.stdin.write(b"\n")
                self.tool.stdin.close()
            except BrokenPipeError:
                pass
            self.tool.wait(timeout=120)
            self.tool.stdout.close()
        return self.tool.returncode


def _one_byte_shown_as_question_mark(error):
    return "?", error.start + 1


codecs.register_error("saveconv-shown", _one_byte_shown_as_question_mark)


def shown(name):
    """A name as the build under test prints it: on Linux its UTF-8 with each
    byte that is not part of a valid sequence shown as "?"."""
    if isinstance(name, str):
        name = name.encode()
    if EOL == b"\n":
        return name.decode("utf-8", errors="saveconv-shown").encode()
    return name


def converting(name):
    return shown(name) + M["kConverting"]


def platform_line_ends(text):
    """Golden output is code page 932 with "\\n" line ends, a message's own
    "\\r\\n" kept: the Windows build prints it so with "\\r\\n", the Linux
    build as UTF-8."""
    if EOL == b"\r\n":
        return re.sub(rb"(?<!\r)\n", EOL, text)
    return text.decode("cp932").encode("utf-8")


def listing_order(case, names, stdout):
    """The order in which the tool reported these files, each once: every
    "*.ini" before every "*.sav" before every "*.pxsave"; on Linux sorted by
    name within a pattern, so that runs repeat."""
    wanted = {converting(n): n for n in names}
    order = [wanted[line] for line in stdout.split(EOL) if line in wanted]
    case.assertEqual(sorted(order), sorted(names))
    groups = [[n for n in order if n.lower().endswith(p)] for p in PATTERNS]
    case.assertEqual(sum(groups, []), order)
    if EOL == b"\n":
        case.assertEqual(groups, [sorted(g) for g in groups])
    return order


def check_container(case, name, written, payload):
    """A version-41 file whose body inflates to the payload, or is stored as is."""
    case.assertEqual(written[:6], payload[:6], name)
    declared = struct.unpack_from("<I", written, 6)[0]
    if declared == 0:
        case.assertEqual(written[10:], payload[6:], name)
    else:
        case.assertEqual(declared, len(payload) - 6, name)
        case.assertEqual(zlib.decompress(written[10:]), payload[6:], name)


# Golden kinds that load or are refused; the others end the run.
LOADABLE = ("ok", "no_payload", "not_save", "newer")


def golden_cases():
    """Each golden file by name: (kind, bytes, expected stdout, payload path)."""
    expected = os.path.join(ARGS.golden, "expected")
    cases = {}
    for name in sorted(os.listdir(ARGS.golden)):
        kind = os.path.join(expected, name + ".kind")
        if os.path.exists(kind):
            cases[name] = (
                read(kind).decode().strip(),
                read(os.path.join(ARGS.golden, name)),
                platform_line_ends(read(os.path.join(expected, name + ".stdout"))),
                os.path.join(expected, name + ".payload"),
            )
    return cases


class MessagesTest(unittest.TestCase):
    def test_message_bytes_read_as_their_japanese(self):
        self.assertIn("kConverting", M)
        for system, texts in MESSAGES_OF.items():
            for name, (cp932, utf8, japanese) in texts.items():
                self.assertEqual(cp932.decode("cp932"), japanese, f"{system}: {name}")
                self.assertEqual(utf8.decode("utf-8"), japanese, f"{system}: {name}")
        self.assertNotEqual(MESSAGES_OF["windows"]["kUndoHintBefore"],
                            MESSAGES_OF["linux"]["kUndoHintBefore"])


class RunTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        samples = Game(cls.addClassCleanup)
        by_version = {version_of(read(samples.path(n))): samples.path(n)
                      for n in samples.add_samples(versions="20-41")}
        cls.old_save = read(by_version[20])  # the layout without a container header
        cls.new_save = read(by_version[41])

    def game(self, files=None):
        return Game(self.addCleanup, files)

    def test_backup_takes_first_free_number(self):
        cases = [
            ("seven taken", [f"Backup{n:02d}" for n in range(1, 8)], [], "Backup08"),
            ("only the last free", [f"Backup{n:02d}" for n in range(1, 99)], [], "Backup99"),
            ("first gap", ["Backup01", "Backup03"], [], "Backup02"),
            ("plain file", [], ["Backup01"], "Backup02"),
        ]
        for label, folders, plain_files, expected in cases:
            with self.subTest(label):
                game = self.game({"a.sav": self.old_save})
                for name in folders:
                    os.mkdir(game.path(name))
                for name in plain_files:
                    write(game.path(name), b"x")
                code, out = game.run()
                self.assertEqual((code, out), (0, lines(converting("a.sav"), M["kConversionDone"])))
                backups = sorted(n for n in os.listdir(game.folder) if n.startswith("Backup"))
                self.assertEqual(backups, sorted(folders + plain_files + [expected]))
                self.assertEqual(files_in(game.path(expected)), {"a.sav": self.old_save})
                self.assertEqual(version_of(read(game.path("a.sav"))), 41)

    def test_all_99_numbers_taken_ends_the_run(self):
        for with_100 in (False, True):
            with self.subTest(backup100=with_100):
                game = self.game({"a.sav": self.old_save})
                for n in range(1, 100 + with_100):
                    os.mkdir(game.path(f"Backup{n:02d}"))
                code, out = game.run()
                self.assertEqual((code, out), (1, lines(M["kBackupNumbersExhausted"])))
                self.assertEqual(os.path.exists(game.path("Backup100")), with_100)
                for n in range(1, 100 + with_100):
                    self.assertEqual(os.listdir(game.path(f"Backup{n:02d}")), [])
                self.assertEqual(read(game.path("a.sav")), self.old_save)

    def test_no_matching_files_makes_no_backup_folder(self):
        game = self.game({"readme.txt": b"not a save"})
        code, out = game.run()
        self.assertEqual((code, out), (0, lines(M["kConversionDone"])))
        self.assertEqual(files_in(game.folder), {"readme.txt": b"not a save"})
        self.assertFalse([n for n in os.listdir(game.folder) if n.startswith("Backup")])

    def test_folder_named_like_a_save_ends_the_run_at_the_backup(self):
        game = self.game({"settings.ini": b"[a]\r\n", "later.pxsave": self.old_save})
        os.mkdir(game.path("x.sav"))
        code, out = game.run()
        failed = M["kBackupCopyFailedBefore"] + b"x.sav" + M["kBackupCopyFailedAfter"]
        self.assertEqual((code, out), (1, lines(failed)))
        # The copies made before the failure are removed; their folder keeps
        # only the run's record. Nothing is converted.
        self.assertEqual(os.listdir(game.path("Backup01")), [RECORD_FILE])
        self.assertEqual(read(game.path("settings.ini")), b"[a]\r\n")
        self.assertEqual(read(game.path("later.pxsave")), self.old_save)

    def test_text_ini_is_reported_and_left_unchanged(self):
        settings = b"[Settings]\r\nVolume=80\r\nFullScreen=1\r\n"
        game = self.game({"config.ini": settings, "a.sav": self.old_save})
        code, out = game.run()
        expected = lines(converting("config.ini"), M["kNotASave"], converting("a.sav"),
                         M["kConversionDone"])
        self.assertEqual((code, out), (0, expected))
        self.assertEqual(read(game.path("config.ini")), settings)
        self.assertEqual(version_of(read(game.path("a.sav"))), 41)

    def test_damaged_save_ends_the_run(self):
        # Cut short, a save without compression decodes past its end.
        damaged = self.old_save[: len(self.old_save) * 2 // 3]
        files = {"early.ini": self.new_save, "damaged.sav": damaged, "later.pxsave": self.old_save}
        game = self.game(files)
        code, out = game.run()
        expected = lines(converting("early.ini"), converting("damaged.sav"), M["kConversionError"])
        self.assertEqual((code, out), (1, expected))
        after = files_in(game.folder)
        self.assertEqual(version_of(after["early.ini"]), 41)
        self.assertEqual(after["damaged.sav"], damaged)
        self.assertEqual(after["later.pxsave"], self.old_save)
        self.assertEqual(files_in(game.path("Backup01")), files)

    def test_waits_for_enter_before_it_ends(self):
        game = self.game({"a.sav": self.old_save})
        done = lines(M["kConversionDone"])
        with subprocess.Popen(game.command(), cwd=game.folder, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as tool:
            out, ended = read_to_last_line(tool.stdout, 60)
            if not ended:
                tool.kill()
            self.assertTrue(ended, f"no last line within 60 s: {out!r}")
            time.sleep(1)
            waiting = tool.poll() is None
            try:
                tool.stdin.write(b"\n")
                tool.stdin.close()
            except BrokenPipeError:
                pass  # it did not wait
            code = tool.wait(timeout=60)
        self.assertEqual(out, lines(converting("a.sav")) + done)
        self.assertTrue(waiting, "the tool ended before Enter was pressed")
        self.assertEqual(code, 0)

    def test_a_second_run_in_the_folder_ends_without_waiting_for_the_first(self):
        names = [f"save{n:03d}.sav" for n in range(300)]
        game = self.game({name: self.old_save for name in names})
        another = lines(M["kAnotherRun"])
        with subprocess.Popen(game.command(), cwd=game.folder, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as first:
            # Once the first run has begun its conversion, and while it waits
            # for Enter at its end (when the folder stands still): it holds
            # the folder until it has Enter, which it gets only after both.
            out = b""
            while converting(names[0]) not in out.split(EOL):
                chunk = os.read(first.stdout.fileno(), 1 << 16)
                self.assertTrue(chunk, out)
                out += chunk
            during = game.run()
            rest, ended = read_to_last_line(first.stdout, 300)
            self.assertTrue(ended)
            before = snapshot_of(game.folder)
            waiting = game.run()
            after = snapshot_of(game.folder)
            self.assertIsNone(first.poll(), "the first run ended before it had Enter")
            first.stdin.write(b"\n")
            first.stdin.close()
            code = first.wait(timeout=120)
        self.assertEqual(during, (1, another))
        self.assertEqual(waiting, (1, another))
        self.assertEqual(after, before)
        self.assertEqual(code, 0)
        self.assertEqual((out + rest).split(EOL)[-2], M["kConversionDone"])
        self.assertEqual([n for n in os.listdir(game.folder) if n.startswith("Backup")],
                         ["Backup01"])
        for name in names:
            self.assertEqual(version_of(read(game.path(name))), 41, name)

    def test_read_only_save_is_skipped(self):
        game = self.game({"locked.sav": self.old_save, "open.sav": self.old_save})
        os.chmod(game.path("locked.sav"), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        code, out = game.run()
        order = listing_order(self, ["locked.sav", "open.sav"], out)
        self.assertEqual((code, out), (0, lines(*map(converting, order), M["kConversionDone"])))
        self.assertEqual(read(game.path("locked.sav")), self.old_save)
        self.assertEqual(version_of(read(game.path("open.sav"))), 41)

    def test_every_version_converted_and_read_back(self):
        game = self.game()
        names = game.add_samples()
        before = files_in(game.folder)
        self.assertEqual(sorted(version_of(before[n]) for n in names), list(range(42)))
        code, out = game.run()
        order = listing_order(self, names, out)
        self.assertEqual((code, out), (0, lines(*map(converting, order), M["kConversionDone"])))
        converted = files_in(game.folder)
        for name in names:
            self.assertEqual(converted[name][:6], b"\x05\x00\x29\x00\x00\x00", name)
        assert_same_files(self, files_in(game.path("Backup01")), before)

        # Read back by the tool itself: every file loads and would be written
        # as it is, so none is replaced (its identity and time kept) and the
        # run keeps no copies, only its record.
        identities = {n: os.stat(game.path(n)) for n in names}
        code, out = game.run()
        self.assertEqual((code, out), (0, lines(*map(converting, order), M["kConversionDone"])))
        assert_same_files(self, files_in(game.folder), converted)
        for name, before in identities.items():
            after = os.stat(game.path(name))
            self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns),
                             name)
        self.assertEqual(os.listdir(game.path("Backup02")), [RECORD_FILE])

    def test_same_bytes_as_the_other_build(self):
        if not ARGS.peer_tool or not os.path.exists(ARGS.peer_tool):
            self.skipTest("no build of the other platform")
        golden = {n: c[1] for n, c in golden_cases().items() if c[0] in LOADABLE}
        games = [self.game(golden), Game(self.addCleanup, golden, ARGS.peer_tool, runner=[])]
        for game in games:
            game.add_samples()
        assert_same_files(self, files_in(games[0].folder), files_in(games[1].folder))
        self.assertEqual([code for code, _ in run_all(games)], [0, 0])
        assert_same_files(self, files_in(games[0].folder), files_in(games[1].folder))


class GoldenTest(unittest.TestCase):
    """The sample saves of an independent implementation, through the real tool."""

    @classmethod
    def setUpClass(cls):
        cls.cases = golden_cases()

    def test_loadable_cases_together(self):
        cases = {n: c for n, c in self.cases.items() if c[0] in LOADABLE}
        self.assertTrue(cases)
        originals = {n: c[1] for n, c in cases.items()}
        game = Game(self.addCleanup, originals)
        code, out = game.run()
        order = listing_order(self, cases, out)
        expected = b"".join(lines(converting(n)) + cases[n][2] for n in order)
        self.assertEqual((code, out), (0, expected + lines(M["kConversionDone"])))
        after = files_in(game.folder)
        for name, (kind, original, _, payload) in cases.items():
            if kind == "ok":
                check_container(self, name, after[name], read(payload))
            else:
                self.assertEqual(after[name], original, name)
        self.assertEqual(files_in(game.path("Backup01")), originals)

    def test_damaged_cases_each_alone(self):
        cases = {n: c for n, c in self.cases.items() if c[0] not in LOADABLE}
        self.assertTrue(cases)
        games = [Game(self.addCleanup, {name: case[1]}) for name, case in cases.items()]
        for game, result, (name, (kind, original, printed, _)) in zip(
            games, run_all(games), cases.items()
        ):
            with self.subTest(name, kind=kind):
                self.assertEqual(result, (1, lines(converting(name)) + printed))
                self.assertEqual(files_in(game.folder), {name: original})
                # Its first save stopped the run: no copy kept, only the record.
                self.assertEqual(os.listdir(game.path("Backup01")), [RECORD_FILE])


def main():
    global ARGS, EOL
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--make-samples", required=True)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--runner", default="")
    parser.add_argument("--peer-tool", default="")
    parser.add_argument("--seccomp-exec", default="")
    ARGS, rest = parser.parse_known_args()
    for name in ("tool", "make_samples", "golden", "peer_tool", "seccomp_exec"):
        if getattr(ARGS, name):
            setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    ARGS.runner = ARGS.runner.split() if ARGS.runner else []
    EOL = b"\r\n" if ARGS.tool.lower().endswith(".exe") else b"\n"
    system = "windows" if EOL == b"\r\n" else "linux"
    MESSAGES.update(build_texts(system))
    ENGLISH.update(build_texts(system, 1))
    M.update({name: forms[0] if EOL == b"\r\n" else forms[1]
              for name, forms in MESSAGES.items()})
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
