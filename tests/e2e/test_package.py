#!/usr/bin/env python3
"""Tests of the packages that scripts/package makes, unpacked as a player
would unpack them.

Usage: test_package.py [--build] [--runner CMD] [unittest arguments]
--build runs scripts/package first, and RebuildTest runs it again: built
apart, and signed; --runner runs the Windows executable (wine; its folder
also holds Wine's cmd). The packages are read from dist/.
"""

import argparse
import functools
import io
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
import zlib

import e2e_test as e2e

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
WINDOWS_README = "saveconv_お読みください.txt"
LINUX_README = "saveconv_お読みください.txt"
ENGLISH_README = "saveconv_README.txt"
RESTORE_CMD = "元に戻す.cmd"
ARGS = None


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(saveconv VERSION ([0-9.]+)", f.read()).group(1)


VERSION = project_version()
PACKAGES = {
    "windows": (f"saveconv-{VERSION}-windows-x64.zip", "saveconv.exe", b"\r\n"),
    "linux": (f"saveconv-{VERSION}-linux-x64.tar.gz", "saveconv", b"\n"),
}
CONTENTS = {
    "windows": ["saveconv.exe", RESTORE_CMD, WINDOWS_README, ENGLISH_README],
    "linux": ["saveconv", LINUX_README, ENGLISH_README],
}
# Each read-me: its name, whether it starts with a UTF-8 byte-order mark, its
# line end; words it must hold, and words of the other system it must not.
READMES = {
    "windows": (WINDOWS_README, True, b"\r\n",
                ["saveconv.exe", RESTORE_CMD, "--restore", "saveconv-log.txt", "BackupNN",
                 "WindowsによってPCが保護されました", "[詳細情報]", "[実行]"],
                ["./saveconv", "端末", "chmod"]),
    "linux": (LINUX_README, False, b"\n",
              ["./saveconv", "./saveconv --restore", "saveconv-log.txt", "BackupNN", "uname -r"],
              ["saveconv.exe", ".cmd", "コマンドプロンプト", "ダブルクリック", "Windows"]),
}
# The English read-mes, in the same form.
ENGLISH_READMES = {
    "windows": (ENGLISH_README, True, b"\r\n",
                ["saveconv.exe", RESTORE_CMD, "--restore", "saveconv-log.txt", "BackupNN",
                 "[Windows protected your PC]", "[More info]", "[Run anyway]"],
                ["./saveconv", "terminal", "chmod"]),
    "linux": (ENGLISH_README, False, b"\n",
              ["./saveconv", "./saveconv --restore", "saveconv-log.txt", "BackupNN", "uname -r"],
              ["saveconv.exe", ".cmd", "command prompt", "Double-click", "double-click",
               "Windows"]),
}

# In the read-mes 「…」 quotes a line the tool prints; in it these stand for
# what varies: a file name, a name or number, a backup folder's name.
PLACEHOLDERS = ("○○.sav", "○○", "BackupNN", e2e.UNDO_COMMAND)
# The lines each read-me explains, as the tool puts them together: its
# texts by name and, between them, placeholders. Each read-me gets them in
# its own build's texts, so that it explains the lines that build prints.
EXPLAINED = [
    ("kBackingUpBefore", "BackupNN", "kBackingUpMiddle", "○○", "kBackingUpAfter"),
    ("kSkippedReadOnly",), ("kSkippedKeptMetadata",),
    ("kCauseDamaged",), ("kCauseDiskFull",), ("kCauseInUse",),
    ("kNothingToConvertBefore", "○○", "kNothingToConvertAfter"),
    ("kAnotherRun",),
    ("kOriginalsBefore", "BackupNN", "kOriginalsAfter"),
    ("kPressEnter",),
    ("kNumbersExhaustedAdvice",),
    ("kGivenBackupFolderBefore", "BackupNN", "kGivenBackupFolderAfter"),
    ("kUndoHintBefore", "kUndoHintFill", "kUndoHintAfter"),
    ("○○.sav", "kRestoring"),
    ("kRestoreDoneBefore", "BackupNN", "kRestoreDoneAfter"),
    ("○○", "kRestoreLeft"),
    ("kRestoreAlreadyBefore", "BackupNN", "kRestoreAlreadyAfter"),
    ("kRestoreNoBackup",),
    ("kBackupCopyFailedBefore", "○○.sav", "kRestoreTargetRefusedAfter"),
    ("kBackupCopyFailedBefore", "○○.sav", "kRestoreCopyChangedAfter"),
    ("kBackupCopyFailedBefore", "○○.sav", "kRestoreCopyNotRegularAfter"),
    ("kBackupCopyFailedBefore", "○○.sav", "kRestoreCopyMissingAfter"),
]
# The lines of a run that each read-me explains, in the same form.
RUN_LINES = [
    ("kConversionDone",), ("kNotASave",), ("kLoadFailed",), ("kConversionError",),
    ("kBackupNumbersExhausted",), ("kBackupFolderNotCreated",), ("○○.sav", "kConverting"),
    ("kInvalidClassId", "○○"), ("kBackupCopyFailedBefore", "○○", "kBackupCopyFailedAfter"),
    ("kNewerVersion",),
]


def japanese(system):
    """A build's texts by name, as its read-me quotes them: a line split over
    two (the newer version's) as one."""
    return {name: text.replace("\r\n", "")
            for name, (_, _, text) in e2e.MESSAGES_OF[system].items()}


def line_of(parts, texts):
    return "".join(texts.get(part, part) if part.startswith("k") else part for part in parts)


# The English read-mes quote in "…" the lines as an English console shows
# them, with these for the Japanese ones' placeholders.
IN_ENGLISH = {"○○.sav": "XX.sav", "○○": "XX", "BackupNN": "BackupNN",
              e2e.UNDO_COMMAND: "./saveconv --restore XX/BackupNN"}
# What fills a place of a catalog text in a read-me: a placeholder, or the
# undo script the Windows build names.
FILLERS = (*PLACEHOLDERS, *IN_ENGLISH.values(), e2e.UNDO_SCRIPT)


def text_pattern(text):
    """A catalog text as a pattern of the lines a read-me quotes from it, each
    place filled with a filler and captured as p1, p2..."""
    filler = "|".join(map(re.escape, FILLERS))
    pattern, seen = "", set()
    for piece in re.split(r"(\{[1-9]\})", text):
        if e2e.PLACE.fullmatch(piece):
            group = "p" + piece[1]
            pattern += f"(?P={group})" if group in seen else f"(?P<{group}>{filler})"
            seen.add(group)
        else:
            pattern += re.escape(piece)
    return re.compile(pattern)


def one_line(text, joint):
    """A text as a read-me quotes it: one shown over two lines (the newer
    version's) as one."""
    return joint.join(part for part in text.split("\r\n") if part)


# Each catalog entry: the pattern of its Japanese lines, its English text.
CATALOG_LINES = [(text_pattern(one_line(ja, "")), one_line(en, " "))
                 for ja, en in e2e.CATALOG.values()]
ENGLISH_LINES = [text_pattern(en) for _, en in CATALOG_LINES]


def in_english(line):
    """What an English console shows where a Japanese one shows line (with
    placeholders): each entry's English that gives it."""
    found = set()
    for japanese_line, english in CATALOG_LINES:
        match = japanese_line.fullmatch(line)
        if match:
            fill = {k: IN_ENGLISH.get(v, v) for k, v in match.groupdict().items()}
            found.add(e2e.PLACE.sub(lambda m: fill["p" + m.group(0)[1]], english))
    return found


def unpack(archive, folder):
    """Unpacks into folder; the names the archive holds."""
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            z.extractall(folder)
            return sorted(z.namelist())
    with tarfile.open(archive) as t:
        if hasattr(tarfile, "data_filter"):
            t.extractall(folder, filter="data")
        else:
            t.extractall(folder)
        return sorted(t.getnames())


def composed_of(line, texts):
    """Whether line is a run of the given texts and placeholders, one text
    at least: a line the tool prints from those texts."""
    @functools.lru_cache(maxsize=None)
    def rest(at, seen_text):
        if at == len(line):
            return seen_text
        return (any(line.startswith(t, at) and rest(at + len(t), True) for t in texts)
                or any(line.startswith(p, at) and rest(at + len(p), seen_text)
                       for p in PLACEHOLDERS))
    return rest(0, False)


def windows_path(path):
    """A Linux path as Wine's drive Z: shows it."""
    return "Z:" + path.replace("/", "\\")


def run_needs(binary):
    """What an ELF executable needs of the system to start: its program
    interpreter and the shared libraries it names."""
    headers = subprocess.run(["readelf", "-lW", binary], stdout=subprocess.PIPE, check=True,
                             text=True).stdout
    dynamic = subprocess.run(["readelf", "-dW", binary], stdout=subprocess.PIPE, check=True,
                             text=True).stdout
    return (re.findall(r"Requesting program interpreter: (.*)\]", headers)
            + re.findall(r"\(NEEDED\).*\[(.*)\]", dynamic))


def oldest_kernel(binary):
    """The oldest Linux an ELF executable's C library was built for: its ABI tag."""
    notes = subprocess.run(["readelf", "-n", binary], stdout=subprocess.PIPE, check=True,
                           text=True).stdout
    [version] = re.findall(r"OS: Linux, ABI: ([0-9.]+)", notes)
    return version


def fixed_file_version(exe):
    """The file version of a PE executable's version resource."""
    at = exe.index(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
    ms, ls = struct.unpack_from("<II", exe, at + 8)
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def version_string(exe, key):
    """A string of the version resource: the UTF-16 value after its key."""
    at = exe.index(key.encode("utf-16-le") + b"\0\0") + 2 * len(key) + 2
    at += -at % 4
    end = at
    while exe[end:end + 2] != b"\0\0":
        end += 2
    return exe[at:end].decode("utf-16-le")


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if ARGS.build:
            subprocess.run([os.path.join(ROOT, "scripts", "package")], check=True,
                           stdout=subprocess.DEVNULL)
        cls.folder = tempfile.mkdtemp(prefix="saveconv-package-")
        cls.addClassCleanup(subprocess.run, ["rm", "-rf", cls.folder])
        cls.unpacked = {}
        for system, (archive, tool, _) in PACKAGES.items():
            into = os.path.join(cls.folder, system)
            os.mkdir(into)
            cls.unpacked[system] = (into, unpack(os.path.join(ROOT, "dist", archive), into))

    def test_each_package_holds_the_tool_and_the_read_me(self):
        for system in PACKAGES:
            with self.subTest(system):
                self.assertEqual(self.unpacked[system][1], sorted(CONTENTS[system]))

    def test_the_tool_reports_the_version(self):
        for system, (_, tool, eol) in PACKAGES.items():
            with self.subTest(system):
                runner = []
                if system == "windows":
                    if not ARGS.runner:
                        self.skipTest("no Wine")
                    runner = ARGS.runner
                path = os.path.join(self.unpacked[system][0], tool)
                done = subprocess.run(runner + [path, "--version"], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                      timeout=120)
                self.assertEqual((done.returncode, done.stdout),
                                 (0, f"saveconv {VERSION}".encode() + eol))

    def test_windows_file_properties_show_the_version(self):
        with open(os.path.join(self.unpacked["windows"][0], "saveconv.exe"), "rb") as f:
            exe = f.read()
        numbers = tuple(int(n) for n in VERSION.split("."))
        self.assertEqual(fixed_file_version(exe), numbers + (0,) * (4 - len(numbers)))
        self.assertEqual(version_string(exe, "FileVersion"), VERSION)
        self.assertEqual(version_string(exe, "ProductVersion"), VERSION)
        self.assertEqual(version_string(exe, "ProductName"), "saveconv")
        self.assertTrue(version_string(exe, "FileDescription"))

    def read_me(self, system, language="ja"):
        name, bom = (READMES if language == "ja" else ENGLISH_READMES)[system][:2]
        with open(os.path.join(self.unpacked[system][0], name), "rb") as f:
            data = f.read()
        return data[3:].decode("utf-8") if bom else data.decode("utf-8")

    @staticmethod
    def read_mes():
        """(system, language, entry) of each read-me."""
        for language, table in (("ja", READMES), ("en", ENGLISH_READMES)):
            for system, entry in table.items():
                yield system, language, entry

    def test_each_read_me_keeps_its_systems_form(self):
        # Windows: Notepad of every version reads UTF-8 with a byte-order
        # mark and CRLF; Linux: plain UTF-8 with LF, as its tools expect.
        for system, language, (name, bom, eol, _, _) in self.read_mes():
            with self.subTest(system, language=language):
                with open(os.path.join(self.unpacked[system][0], name), "rb") as f:
                    data = f.read()
                self.assertEqual(data.startswith(b"\xef\xbb\xbf"), bom, "UTF-8 byte-order mark")
                self.assertTrue(data.endswith(eol))
                self.assertEqual(data.count(b"\n"), data.count(eol), "a line end of another form")
                self.assertEqual(data.count(b"\r"), eol.count(b"\r") * data.count(eol),
                                 "a CR outside a line end")
                text = self.read_me(system, language)
                self.assertIn(f"saveconv {VERSION}", text)
                self.assertNotRegex(text, r"@[A-Z]+@", "a placeholder left unfilled")

    def test_each_read_me_speaks_of_its_own_system(self):
        for system, language, (_, _, _, words, foreign) in self.read_mes():
            with self.subTest(system, language=language):
                text = self.read_me(system, language)
                self.assertEqual([w for w in words if w not in text], [], "missing")
                self.assertEqual([w for w in foreign if w in text], [], "another system's")

    def test_read_mes_quote_the_tools_own_lines(self):
        for system in READMES:
            with self.subTest(system):
                texts = japanese(system)
                own = set(texts.values()) - {""}
                quoted = set(re.findall(r"「(.*?)」", self.read_me(system)))
                self.assertEqual(sorted(q for q in quoted if not composed_of(q, own)), [],
                                 "quoted but not a line of this build")
                explained = {line_of(parts, texts) for parts in RUN_LINES + EXPLAINED}
                self.assertEqual(sorted(explained - quoted), [],
                                 "a line of this build the read-me does not explain")

    def test_english_read_mes_quote_the_english_consoles_lines(self):
        for system in ENGLISH_READMES:
            with self.subTest(system):
                text = self.read_me(system, "en")
                # Japanese only in the names of the files beside it.
                ascii_apart = text.replace(RESTORE_CMD, "").replace(WINDOWS_README, "")
                self.assertEqual(re.findall(r"[^\x00-\x7f]+", ascii_apart), [], "not English")
                quoted = set(re.findall(r'"(.*?)"', text))
                self.assertEqual(sorted(q for q in quoted
                                        if not any(p.fullmatch(q) for p in ENGLISH_LINES)),
                                 [], "quoted but not a line of the tool")
                # The lines the Japanese read-me of this build explains.
                texts = japanese(system)
                english = {line: in_english(line)
                           for line in (line_of(parts, texts) for parts in RUN_LINES + EXPLAINED)}
                self.assertEqual({line: e for line, e in english.items() if len(e) != 1}, {},
                                 "not one English line")
                self.assertEqual(sorted(e for found in english.values() for e in found - quoted),
                                 [], "a line of this build the read-me does not explain")

    def test_linux_tool_needs_nothing_of_the_system(self):
        self.assertEqual(run_needs(os.path.join(self.unpacked["linux"][0], "saveconv")), [])

    def test_linux_tool_converts_in_a_root_that_holds_nothing_else(self):
        # No C library, loader, /proc or /dev: what the oldest system offers
        # at least.
        if subprocess.run(["unshare", "--user", "--map-root-user", "true"],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no user namespaces here")
        root = tempfile.mkdtemp(dir=self.folder)
        shutil.copy(os.path.join(self.unpacked["linux"][0], "saveconv"), root)
        os.mkdir(os.path.join(root, "game"))
        name = "v23_s1.sav"
        golden = os.path.join(ROOT, "tests", "golden")
        shutil.copy(os.path.join(golden, name), os.path.join(root, "game"))
        done = subprocess.run(["unshare", "--user", "--map-root-user", f"--root={root}",
                               "/saveconv", "/game"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        utf8 = {n: forms[1] for n, forms in e2e.MESSAGES.items()}
        self.assertEqual((done.returncode, done.stdout),
                         (0, name.encode() + utf8["kConverting"] + b"\n"
                          + utf8["kConversionDone"] + b"\n"), done.stderr)
        e2e.check_container(self, name, e2e.read(os.path.join(root, "game", name)),
                            e2e.read(os.path.join(golden, "expected", name + ".payload")))

    def test_linux_read_me_states_the_kernel_the_tool_needs(self):
        kernel = oldest_kernel(os.path.join(self.unpacked["linux"][0], "saveconv"))
        stated = re.findall(r"カーネルが ([0-9][0-9.]*) 以降", self.read_me("linux"))
        self.assertEqual(stated, [kernel])
        stated = re.findall(r"kernel ([0-9][0-9.]*) or newer", self.read_me("linux", "en"))
        self.assertEqual(stated, [kernel])

    def test_restore_launcher_is_ascii_with_crlf(self):
        # cmd.exe reads a batch file in the console's code page: only ASCII
        # reads the same in every one.
        with open(os.path.join(self.unpacked["windows"][0], RESTORE_CMD), "rb") as f:
            data = f.read()
        data.decode("ascii")
        self.assertTrue(data.endswith(b"\r\n"))
        self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
        self.assertEqual(data.count(b"\r"), data.count(b"\r\n"))

    def wine_cmd(self):
        if not ARGS.runner:
            self.skipTest("no Wine")
        return ARGS.runner + ["cmd", "/c"]

    def game_folder(self, name, tool):
        """A game folder under a fresh folder, holding the launcher and the
        given saveconv.exe, and Backup01; started from elsewhere."""
        game = os.path.join(tempfile.mkdtemp(dir=self.folder), name)
        os.mkdir(game)
        shutil.copy(os.path.join(self.unpacked["windows"][0], RESTORE_CMD), game)
        shutil.copy(tool, os.path.join(game, "saveconv.exe"))
        os.mkdir(os.path.join(game, "Backup01"))
        return game

    def test_restore_launcher_starts_the_tool_in_its_folder(self):
        cmd = self.wine_cmd()
        stand_in = os.path.join(self.folder, "show_start.exe")
        if not os.path.exists(stand_in):
            subprocess.run(["x86_64-w64-mingw32-g++", "-std=c++20", "-municode", "-static", "-O1",
                            "-o", stand_in, os.path.join(ROOT, "tests", "e2e", "show_start.cpp")],
                           check=True)
        # Rows: the game folder's name, what is dropped onto the launcher
        # ({backup}: its Backup01) and what the tool gets for it, and how cmd
        # is told to run it. A folder name with parentheses and "&" reaches
        # the launcher only through "call" (cmd's own quote rule for /c),
        # under which Wine's cmd reports exit code 1: there the exit code is
        # not compared. A trailing backslash would escape the quote around
        # the argument; a drive root keeps its own, and the tool takes the
        # quote it leaves for the root.
        for name, drop, given, how, code in [
            ("game", None, None, [], 7),
            ("game", "{backup}", "{backup}", [], 7),
            ("game", "{backup}\\", "{backup}", [], 7),
            ("game", "Z:\\", 'Z:"', [], 7),
            ("ゲーム (体験版) & 1", None, None, ["call"], None),
            ("ゲーム (体験版) & 1", "{backup}", "{backup}", ["call"], None),
            ("ゲーム (体験版) & 1", "{backup}\\", "{backup}", ["call"], None),
        ]:
            with self.subTest(name=name, drop=drop):
                game = self.game_folder(name, stand_in)
                backup = windows_path(os.path.join(game, "Backup01"))
                dropped = [drop.format(backup=backup)] if drop else []
                arrived = [given.format(backup=backup)] if given else []
                done = subprocess.run(
                    cmd + how + [windows_path(os.path.join(game, RESTORE_CMD))] + dropped,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                    cwd=self.folder, env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=120)
                self.assertEqual(done.stdout.decode("utf-8").splitlines(),
                                 [windows_path(game), "--restore"] + arrived, done.stderr)
                if code is not None:
                    self.assertEqual(done.returncode, code)

    def test_restore_launcher_puts_a_backup_back(self):
        cmd = self.wine_cmd()
        # Rows: which backup folder is dropped onto the launcher (none: the
        # newest run's), and which one's bytes come back.
        for drop, wanted in [(None, "Backup02"), ("Backup01", "Backup01")]:
            with self.subTest(drop=drop):
                game = self.game_folder("game",
                                        os.path.join(self.unpacked["windows"][0], "saveconv.exe"))
                os.mkdir(os.path.join(game, "Backup02"))
                for folder, data, start in (("Backup01", b"first", "2024-05-01T21:07:09+09:00"),
                                            ("Backup02", b"second", "2024-05-02T21:07:09+09:00")):
                    e2e.write(os.path.join(game, folder, "a.sav"), data)
                    e2e.write(os.path.join(game, folder, "saveconv-log.txt"), (
                        f"\ufeffsaveconv {VERSION}\t{start}\trun\t{windows_path(game)}\r\n"
                        "backup\t1\tcomplete\r\n"
                        f"a.sav\t20\tconverted\t5\t5\tcopy crc32 {zlib.crc32(data):08X}\r\n"
                        f"end\texit 0\t{start}\r\n").encode())
                e2e.write(os.path.join(game, "a.sav"), b"now")
                dropped = [windows_path(os.path.join(game, drop))] if drop else []
                done = subprocess.run(
                    cmd + [windows_path(os.path.join(game, RESTORE_CMD))] + dropped,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, input=b"\r\n",
                    cwd=self.folder, env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=120)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(e2e.read(os.path.join(game, "a.sav")),
                                 e2e.read(os.path.join(game, wanted, "a.sav")))
                self.assertEqual(e2e.read(os.path.join(game, "Backup03", "a.sav")), b"now",
                                 "what the restore replaced, backed up first")


def package(*args, env=None, **kwargs):
    """scripts/package run with the arguments, its output dropped."""
    return subprocess.run([os.path.join(ROOT, "scripts", "package"), *args],
                          stdout=subprocess.DEVNULL, env=dict(os.environ, **(env or {})),
                          **kwargs)


def archives(folder):
    """The bytes of the two archives in folder, by system."""
    found = {}
    for system, (archive, _, _) in PACKAGES.items():
        with open(os.path.join(folder, archive), "rb") as f:
            found[system] = f.read()
    return found


def differing_entries(first, second):
    """The entries whose bytes or header differ between two zip or tar archives."""
    def entries(data):
        if data.startswith(b"PK"):
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                return {i.filename: (z.read(i), i.date_time, i.external_attr, i.create_system)
                        for i in z.infolist()}
        with tarfile.open(fileobj=io.BytesIO(data)) as t:
            return {m.name: (t.extractfile(m).read(), m.mtime, m.mode, m.uid, m.gid, m.uname,
                             m.gname) for m in t.getmembers()}
    a, b = entries(first), entries(second)
    return sorted(n for n in a.keys() | b.keys() if a.get(n) != b.get(n)) or "none"


def typed_at_the_prompt(command, answer, env):
    """Runs command with a pseudo-terminal as its standard input and types
    answer once it asks on standard error: (exit code, standard error)."""
    parent, child = pty.openpty()
    try:
        process = subprocess.Popen(command, stdin=child, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, env=env)
    finally:
        os.close(child)
    try:
        said = b""
        while b"Password" not in said:
            chunk = os.read(process.stderr.fileno(), 4096)
            if not chunk:
                break
            said += chunk
        os.write(parent, answer.encode() + b"\n")
        said += process.communicate(timeout=900)[1]
    finally:
        os.close(parent)
    return process.returncode, said


class RebuildTest(unittest.TestCase):
    """scripts/package run again, from fresh build folders elsewhere and
    with another umask, then with --sign: the same archives, and a signed
    saveconv.exe."""

    PASSWORD = "pfx password"

    @classmethod
    def setUpClass(cls):
        if not ARGS.build:
            raise unittest.SkipTest("the packages are not built here")
        cls.folder = tempfile.mkdtemp(prefix="saveconv-rebuild-")
        cls.addClassCleanup(subprocess.run, ["rm", "-rf", cls.folder])
        cls.first = archives(os.path.join(ROOT, "dist"))
        cls.out = os.path.join(cls.folder, "out")
        package("--out", cls.out, check=True, preexec_fn=lambda: os.umask(0o077))
        cls.again = archives(cls.out)
        # A certificate of the test's own, for code signing.
        cls.cert, key, cls.pfx = (os.path.join(cls.folder, n)
                                  for n in ("cert.pem", "key.pem", "cert.pfx"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                        "-keyout", key, "-out", cls.cert, "-days", "2",
                        "-subj", "/CN=saveconv test signer",
                        "-addext", "extendedKeyUsage=codeSigning"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cls.cert,
                        "-out", cls.pfx, "-passout", "pass:" + cls.PASSWORD], check=True)
        # Built already: the runs from here on only sign and pack.
        package("--sign", cls.pfx, "--out", cls.out, env={"SIGN_PASSWORD": cls.PASSWORD},
                check=True)
        cls.signed = archives(cls.out)

    def test_the_same_sources_give_the_same_archives(self):
        for system in PACKAGES:
            with self.subTest(system):
                first, again = self.first[system], self.again[system]
                if first != again:
                    self.fail(f"archives differ, entries: {differing_entries(first, again)}")

    def unzipped(self, data, name):
        folder = tempfile.mkdtemp(dir=self.folder)
        archive = os.path.join(folder, "package.zip")
        e2e.write(archive, data)
        unpack(archive, folder)
        return os.path.join(folder, name)

    def test_signed_tool_verifies_against_the_certificate_and_runs(self):
        signed = self.unzipped(self.signed["windows"], "saveconv.exe")
        done = subprocess.run(["osslsigncode", "verify", "-CAfile", self.cert, "-in", signed],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn("Subject: /CN=saveconv test signer", done.stdout)
        # The signature is all that signing added.
        bare = os.path.join(self.folder, "bare.exe")
        subprocess.run(["osslsigncode", "remove-signature", "-in", signed, "-out", bare],
                       check=True, stdout=subprocess.DEVNULL)
        self.assertTrue(e2e.read(bare) == e2e.read(self.unzipped(self.first["windows"],
                                                                 "saveconv.exe")))
        if not ARGS.runner:
            self.skipTest("no Wine")
        done = subprocess.run(ARGS.runner + [signed, "--version"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual((done.returncode, done.stdout),
                         (0, f"saveconv {VERSION}".encode() + b"\r\n"))

    def test_signing_changes_nothing_else(self):
        self.assertTrue(self.signed["linux"] == self.first["linux"])
        for name in CONTENTS["windows"][1:]:
            with self.subTest(name):
                self.assertEqual(e2e.read(self.unzipped(self.signed["windows"], name)),
                                 e2e.read(self.unzipped(self.first["windows"], name)))

    def test_password_asked_for_on_a_terminal_and_refused_without_one(self):
        env = {k: v for k, v in os.environ.items() if k != "SIGN_PASSWORD"}
        refused = os.path.join(self.folder, "refused")
        done = subprocess.run([os.path.join(ROOT, "scripts", "package"), "--sign", self.pfx,
                               "--out", refused], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.assertEqual((done.returncode, done.stdout), (2, b""), done.stderr)
        self.assertIn(b"SIGN_PASSWORD", done.stderr)
        self.assertFalse(os.path.exists(refused))

        code, said = typed_at_the_prompt(
            [os.path.join(ROOT, "scripts", "package"), "--sign", self.pfx, "--out", self.out],
            self.PASSWORD, env)
        self.assertEqual(code, 0, said)
        signed = self.unzipped(archives(self.out)["windows"], "saveconv.exe")
        done = subprocess.run(["osslsigncode", "verify", "-CAfile", self.cert, "-in", signed],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", action="store_true")
    parser.add_argument("--runner", default="")
    ARGS, rest = parser.parse_known_args()
    ARGS.runner = ARGS.runner.split() if ARGS.runner else []
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
