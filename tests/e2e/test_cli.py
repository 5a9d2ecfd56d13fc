#!/usr/bin/env python3
"""End-to-end tests of what the real executable prints and which files and
arguments it takes.

Usage: as e2e_test.py (the same arguments); the suites are OutputTest (the
Linux build's UTF-8 lines and a reader that goes away), ListingTest,
OptionTest, CheckTest, SampleBuilderTest (the sample builder's arguments) and
StopTest (starts that an error stops).
"""

import os
import re
import resource
import socket
import stat
import subprocess
import tempfile
import unittest

import e2e_test as e2e
from e2e_test import Game, M, Samples, lines, read, version_of

HERE = os.path.dirname(os.path.abspath(__file__))
SETTINGS = b"[Settings]\r\nVolume=80\r\nFullScreen=1\r\n"


def project_version():
    with open(os.path.join(HERE, "..", "..", "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(saveconv VERSION ([0-9.]+)", f.read()).group(1)


def japanese(name):
    """A message as its Japanese text."""
    return e2e.MESSAGES[name][2]


def golden(name):
    return read(os.path.join(e2e.ARGS.golden, name))


# Another user than the one the tests run as (root here): whatever a run may
# do as an ordinary user.
OTHER_USER = 65534


def as_other_user():
    os.setgroups([])
    os.setgid(OTHER_USER)
    os.setuid(OTHER_USER)


def run(game, args=(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, cwd=None,
        other_user=False):
    """Runs the tool, by default in its folder, with arguments: (exit code,
    stdout)."""
    done = subprocess.run(game.command() + list(args), cwd=cwd or game.folder, stdin=stdin,
                          stdout=stdout, stderr=subprocess.PIPE, timeout=120,
                          preexec_fn=as_other_user if other_user else None)
    e2e.pass_on_stderr(done)
    return done.returncode, done.stdout


def usage():
    # A pipe gets the usage's fixed lines on every build.
    return lines(*(M[n] for n in (
        "kUsageSynopsis", "kUsagePurpose", "kUsageWhere", "kUsageDefaultFolder", "kUsageBackup",
        "kUsageExitCodes", "kUsageHelpOption", "kUsageVersionOption", "kUsageCheckOption",
        "kUsageRestoreOption", "kUsageConsole", "kUsageConsoleBackup", "kUsageConsoleSkipped",
        "kUsageConsoleCause", "kUsageConsoleSummary", "kUsageConsoleEnter")))


def system_path(path):
    """A path as the build under test is given it: Wine's drive Z: for Windows."""
    return "Z:" + path.replace("/", "\\") if e2e.ARGS.runner else path


def snapshot(folder):
    """Every entry under folder: its bytes (None for anything but a regular
    file), mtime, mode and owner."""
    found = {}
    for root, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(root, name)
            info = os.lstat(path)
            data = read(path) if stat.S_ISREG(info.st_mode) and os.access(path, os.R_OK) else None
            found[os.path.relpath(path, folder)] = (data, info.st_mtime_ns, info.st_mode,
                                                    info.st_uid)
    return found


def linux_build_only(case):
    if e2e.ARGS.runner or e2e.EOL != b"\n":
        case.skipTest("the Linux build's output")


class OutputTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def setUp(self):
        linux_build_only(self)

    def test_every_line_is_utf8_and_reads_as_the_messages(self):
        converting = japanese("kConverting")
        folders = [
            ("every load outcome",
             {"設定.ini": golden("bad_s1_text.ini"), "empty.sav": b"",
              "newer.sav": golden("bad_s1_newer_v42.sav"), "セーブ01.sav": Samples.save},
             [], 0,
             ["設定.ini" + converting, japanese("kNotASave"),
              "empty.sav" + converting, japanese("kLoadFailed"),
              "newer.sav" + converting, japanese("kNewerVersion"),
              "セーブ01.sav" + converting, japanese("kConversionDone")]),
            ("conversion error",
             {"セーブ01.sav": Samples.save, "古い.pxsave": golden("bad_s1_classid200_v01.sav")},
             [], 1,
             ["セーブ01.sav" + converting, "古い.pxsave" + converting,
              japanese("kInvalidClassId") + "200", japanese("kConversionError")]),
            ("backup failure", {"設定.ini": b"[a]\r\n"}, ["データ.sav"], 1,
             [japanese("kBackupCopyFailedBefore") + "データ.sav"
              + japanese("kBackupCopyFailedAfter")]),
        ]
        for label, files, folders_named_like_saves, code, expected in folders:
            with self.subTest(label):
                game = Game(self.addCleanup, files)
                for name in folders_named_like_saves:
                    os.mkdir(game.path(name))
                got_code, out = run(game)
                text = out.decode("utf-8")  # fails on any byte that is not UTF-8
                self.assertEqual((got_code, text), (code, "\n".join(expected) + "\n"))

    def test_name_with_invalid_utf8_is_converted_and_shown_with_question_marks(self):
        names = {
            b"caf\xe9.sav": "caf?.sav",  # Latin-1
            "セーブ".encode("cp932") + b".sav": "?Z?[?u.sav",  # copied from Windows
            b"\xe3\x82.sav": "??.sav",  # a sequence cut short
            b"\xed\xa0\x80.sav": "???.sav",  # a surrogate
            b"\xff\xfe.sav": "??.sav",
        }
        game = Game(self.addCleanup)
        folder = os.fsencode(game.folder)
        for name in names:
            e2e.write(os.path.join(folder, name), Samples.save)
        code, out = run(game)
        expected = [names[n] + japanese("kConverting") for n in sorted(names)]
        self.assertEqual((code, out.decode("utf-8")),
                         (0, "\n".join(expected + [japanese("kConversionDone")]) + "\n"))
        for name in names:
            with self.subTest(name=name):
                self.assertEqual(version_of(read(os.path.join(folder, name))), 41)
                self.assertEqual(read(os.path.join(folder, b"Backup01", name)), Samples.save)

    def test_reader_that_goes_away_costs_lines_not_the_run(self):
        readers = ["head -1", "closed before the start"]
        for reader in readers:
            with self.subTest(reader):
                game = Game(self.addCleanup)
                names = [f"save{n:03d}.sav" for n in range(300)]
                for name in names:
                    e2e.write(game.path(name), Samples.save)
                if reader == "head -1":
                    tool = subprocess.Popen(game.command(), cwd=game.folder,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.DEVNULL)
                    head = subprocess.run(["head", "-1"], stdin=tool.stdout,
                                          stdout=subprocess.PIPE, timeout=120)
                    tool.stdout.close()
                    code = tool.wait(timeout=120)
                    self.assertEqual(head.stdout, lines(e2e.converting(names[0])))
                else:
                    read_end, write_end = os.pipe()
                    os.close(read_end)
                    try:
                        code, _ = run(game, stdout=write_end)
                    finally:
                        os.close(write_end)
                self.assertEqual(code, 0)
                for name in names:
                    self.assertEqual(version_of(read(game.path(name))), 41, name)


class ListingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def test_only_exact_extensions_are_listed(self):
        names = {
            "a.SAV": True,
            "b.Pxsave": True,
            "c.ini": True,
            ".sav": True,  # the whole name is the extension, as "*.sav" sees it
            "x.savedata": False,
            "y.sav~": False,
            "z.sav.bak": False,
            "w.sa": False,
        }
        game = Game(self.addCleanup, {name: Samples.save for name in names})
        code, out = run(game)
        listed = [n for n, wanted in names.items() if wanted]
        order = e2e.listing_order(self, listed, out)
        self.assertEqual((code, out), (0, lines(*map(e2e.converting, order), M["kConversionDone"])))
        backup = sorted(e2e.files_in(game.path("Backup01")))
        self.assertEqual(backup, sorted(listed))
        for name, wanted in names.items():
            with self.subTest(name):
                after = read(game.path(name))
                self.assertEqual(version_of(after), 41 if wanted else 20)
                if not wanted:
                    self.assertEqual(after, Samples.save)


class OptionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def game(self):
        return Game(self.addCleanup, {"a.sav": Samples.save, "settings.ini": SETTINGS})

    def test_help_version_and_unknown_arguments_touch_nothing(self):
        version = lines(M["kVersionLead"] + project_version().encode())
        windows = e2e.EOL == b"\r\n"

        def unknown(arg):
            return 2, lines(M["kUnknownArgument"] + arg.encode()) + usage()

        def not_found(arg):
            line = e2e.text_of("PathNotFound", arg).encode("cp932" if windows else "utf-8")
            return 2, lines(line) + usage()

        # A slash starts an option on Windows, a path on Linux.
        cases = [(["--help"], (0, usage())), (["-h"], (0, usage())),
                 (["--version"], (0, version)),
                 (["/?"], (0, usage()) if windows else not_found("/?")),
                 (["/x"], unknown("/x") if windows else not_found("/x"))]
        cases += [([arg], unknown(arg)) for arg in
                  ["--chek", "--dry-run", "-check", "-x", "--HELP", ""]]
        cases += [([arg], not_found(arg)) for arg in ["missing.sav", "sub/missing.sav"]]
        cases += [(["--check", "--dry-run"], unknown("--dry-run")),
                  (["--check", "missing"], not_found("missing"))]
        for args, expected in cases:
            with self.subTest(args=args):
                game = self.game()
                before = snapshot(game.folder)
                # A program at standard input answers the wait for Enter
                # as it answers a run's.
                done = subprocess.run(game.command() + args, cwd=game.folder, input=b"\n",
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
                e2e.pass_on_stderr(done)
                self.assertEqual((done.returncode, done.stdout), expected)
                self.assertEqual(snapshot(game.folder), before)

    def test_game_folder_is_the_one_given_else_the_default(self):
        windows = e2e.EOL == b"\r\n"
        # label, arguments (folder names), cwd, the folder converted
        cases = [
            ("no argument", [], "work", "tool" if windows else "work"),
            ("dropped folder", ["sub"], "work", "sub"),
            ("dropped file", ["sub/c.sav"], "work", "sub"),
            ("--check FOLDER", ["--check", "sub"], "work", None),
        ]
        for label, args, cwd, converted in cases:
            with self.subTest(label):
                game = Game(self.addCleanup, {"a.sav": Samples.save})
                work = tempfile.mkdtemp(prefix="saveconv-e2e-cwd-")
                self.addCleanup(e2e.shutil.rmtree, work)
                e2e.write(os.path.join(work, "b.sav"), Samples.save)
                os.mkdir(game.path("sub"))
                e2e.write(game.path("sub", "c.sav"), Samples.save)
                folders = {"tool": game.folder, "work": work, "sub": game.path("sub")}
                saves = {"tool": "a.sav", "work": "b.sav", "sub": "c.sav"}
                given = [a if a.startswith("--") else system_path(game.path(*a.split("/")))
                         for a in args]
                code, out = run(game, given, cwd=folders[cwd])
                if converted is None:
                    self.assertEqual(code, 0)
                    self.assertTrue(out.startswith(b"c.sav" + M["kCheckAfterName"]), out)
                else:
                    self.assertEqual((code, out), (0, lines(e2e.converting(saves[converted]),
                                                            M["kConversionDone"])))
                for key, folder in folders.items():
                    save = read(os.path.join(folder, saves[key]))
                    backups = [n for n in os.listdir(folder) if n.startswith("Backup")]
                    if key == converted:
                        self.assertEqual(version_of(save), 41, key)
                        self.assertEqual(backups, ["Backup01"], key)
                        self.assertEqual(e2e.files_in(os.path.join(folder, "Backup01")),
                                         {saves[key]: Samples.save})
                    else:
                        self.assertEqual((save, backups), (Samples.save, []), key)

    def test_dropped_file_path_converts_the_folder(self):
        game = self.game()
        code, out = run(game, [system_path(game.path("a.sav"))])
        expected = lines(e2e.converting("settings.ini"), M["kNotASave"], e2e.converting("a.sav"),
                         M["kConversionDone"])
        self.assertEqual((code, out), (0, expected))
        self.assertEqual(version_of(read(game.path("a.sav"))), 41)
        self.assertEqual(sorted(e2e.files_in(game.path("Backup01"))), ["a.sav", "settings.ini"])


class CheckTest(unittest.TestCase):
    """--check against the real run: each file's verdict agrees with what the
    run then does to it, and --check itself changes nothing."""

    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)
        game = Game(cls.addClassCleanup, {"a.sav": Samples.save})
        assert game.run()[0] == 0
        cls.current = read(game.path("a.sav"))  # as the tool itself writes version 41
        cls.verdicts = [
            (M["kCheckConvert"], "converted"),
            (M["kCheckUnchanged"], "unchanged"),
            (M["kCheckRewritten"], "rewritten"),
            (M["kCheckReadOnly"], "skipped"),
            (M["kCheckSkippedOwner"], "skipped"),
            (M["kCheckSkippedAccessList"], "skipped"),
            (M["kCheckSkippedOther"], "skipped"),
            (M["kCheckNotReached"], "not reached"),
            (M["kConversionError"] + M["kCheckRunEndsHere"], "error"),
        ] + [(M[r] + M["kCheckLeftAsIs"], r) for r in ("kLoadFailed", "kNotASave")] + [
            (M["kCheckNewer"] + M["kCheckLeftAsIs"], "kNewerVersion")]

    def parse(self, out):
        """The check's lines as (name, version, verdict, lines printed while
        decoding it, which come under its own line), and its last line."""
        found = []
        *body, last = out.split(e2e.EOL)[:-1]
        for line in body:
            if line.startswith(M["kInvalidClassId"]):
                found[-1][3].append(line)
                continue
            failed = re.fullmatch(re.escape(M["kBackupCopyFailedBefore"]) + b"(.*)"
                                  + re.escape(M["kBackupCopyFailedAfter"]), line, re.S)
            if failed:
                found.append((failed.group(1), None, "backup failed", []))
                continue
            name, rest = line.split(M["kCheckAfterName"], 1)
            version = re.match(re.escape(M["kCheckVersion"]) + rb"(\d+)"
                               + re.escape(M["kCheckVersionEnd"]), rest)
            if version:
                rest = rest[version.end():]
            [verdict] = [v for text, v in self.verdicts if rest == text]
            found.append((name, version and int(version.group(1)), verdict, []))
        return found, last

    def expected_run(self, verdicts, last):
        """The output of the run that the check foresees."""
        out = b""
        for name, _, verdict, printed in verdicts:
            if verdict == "backup failed":
                return lines(M["kBackupCopyFailedBefore"] + name + M["kBackupCopyFailedAfter"])
            if verdict == "not reached":
                continue
            out += lines(name + M["kConverting"], *printed)
            if verdict.startswith("k"):
                out += lines(M[verdict])
            elif verdict == "error":
                return out + lines(M["kConversionError"])
        if last in (M["kBackupNumbersExhausted"], M["kBackupFolderNotCreated"]):
            return lines(last)
        return out + lines(M["kConversionDone"])

    def test_check_during_a_run_ends_with_that_runs_line(self):
        # The run holds the folder while it waits for Enter at its end.
        game = Game(self.addCleanup, {"a.sav": Samples.save})
        first = e2e.RunLeftWaiting(self, game.command(), game.folder)
        before = e2e.snapshot_of(game.folder)
        done = subprocess.run(game.command() + ["--check"], cwd=game.folder,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=120)
        self.assertEqual((done.returncode, done.stdout), (1, lines(M["kAnotherRun"])))
        self.assertEqual(e2e.snapshot_of(game.folder), before)
        self.assertEqual(first.end(), 0)
        self.assertNotIn(e2e.LOCK_FILE, os.listdir(game.folder))
        done = subprocess.run(game.command() + ["--check"], cwd=game.folder,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertNotIn(e2e.LOCK_FILE, os.listdir(game.folder))

    def test_check_foresees_the_run(self):
        damaged = Samples.save[: len(Samples.save) * 2 // 3]
        linux = not e2e.ARGS.runner

        def owned_by(user, *names):
            """The game folder, and the named entries, given to another user."""
            def setup(game):
                for path in [game.folder] + [game.path(n) for n in names]:
                    os.chown(path, user, user)
            return setup

        def root_only(name, mode):
            def setup(game):
                os.chown(game.folder, OTHER_USER, OTHER_USER)
                os.chmod(game.path(name), mode)
            return setup

        def special(name, kind):
            def setup(game):
                if kind == "fifo":
                    os.mkfifo(game.path(name))
                else:
                    bound = socket.socket(socket.AF_UNIX)
                    self.addCleanup(bound.close)
                    bound.bind(game.path(name))
            return setup

        def plain_file(name):
            return lambda game: e2e.write(game.path(name), b"x")

        # (label, files, with every sample version, folders, where a run ends,
        # what else the folder holds, whether the runs are another user's)
        cases = [
            ("every kind of file", {
                "settings.ini": SETTINGS, "empty.sav": b"", "current.sav": self.current,
                "newer.sav": golden("bad_s1_newer_v42.sav"), "locked.sav": Samples.save,
                "zz_damaged.pxsave": damaged}, True, [], "zz_damaged.pxsave", None, False),
            ("a run that completes", {"settings.ini": SETTINGS, "locked.sav": Samples.save},
             True, [], None, None, False),
            ("invalid ClassID",
             {"a.sav": Samples.save, "b.pxsave": golden("bad_s1_classid200_v01.sav")},
             False, [], "b.pxsave", None, False),
            ("damaged save alone", {"a.sav": damaged}, False, [], "a.sav", None, False),
            ("folder named like a save", {"settings.ini": SETTINGS, "a.sav": Samples.save},
             False, ["x.sav"], "x.sav", None, False),
            ("every backup number taken", {"a.sav": Samples.save}, False,
             [f"Backup{n:02d}" for n in range(1, 100)], "numbers", None, False),
            ("Backup01 a plain file", {"a.sav": Samples.save}, False, [], None,
             plain_file("Backup01"), False),
        ]
        if linux:
            cases += [
                ("FIFO named like a save", {"a.sav": Samples.save}, False, [], "p.sav",
                 special("p.sav", "fifo"), False),
                ("socket named like a save", {"a.sav": Samples.save}, False, [], "s.sav",
                 special("s.sav", "socket"), False),
                # The folder stays root's: its user may not add a backup folder.
                ("folder that takes no new entry", {"a.sav": Samples.save}, False, [],
                 "folder", lambda game: None, True),
                ("unreadable save", {"a.sav": Samples.save, "b.sav": Samples.save}, False, [],
                 "b.sav", root_only("b.sav", 0o600), True),
                ("another user's save", {"mine.sav": Samples.save, "theirs.sav": Samples.save},
                 False, [], None, owned_by(OTHER_USER, "mine.sav"), True),
                ("read-only save of one's own", {"a.sav": Samples.save, "b.sav": Samples.save},
                 False, [], None, owned_by(OTHER_USER, "a.sav", "b.sav"), True),
            ]
        for label, files, with_samples, folders, ends, setup, other_user in cases:
            with self.subTest(label):
                game = Game(self.addCleanup, files)
                samples = game.add_samples() if with_samples else []
                for name in folders:
                    os.mkdir(game.path(name))
                if "locked.sav" in files:
                    os.chmod(game.path("locked.sav"), 0o444)
                if other_user:
                    os.chmod(game.folder, 0o755)
                if setup:
                    setup(game)
                if label.startswith("read-only"):
                    os.chmod(game.path("b.sav"), 0o444)
                before = snapshot(game.folder)

                code, out = run(game, ["--check"], other_user=other_user)
                self.assertEqual(snapshot(game.folder), before, "--check changed the folder")
                verdicts, last = self.parse(out)
                if ends is None:
                    self.assertEqual((code, last), (0, M["kCheckWouldComplete"]))
                elif ends == "numbers":
                    self.assertEqual((code, last), (1, M["kBackupNumbersExhausted"]))
                elif ends == "folder":
                    self.assertEqual((code, last), (1, M["kBackupFolderNotCreated"]))
                else:
                    self.assertEqual((code, last), (1, M["kCheckWouldEndBefore"] + ends.encode()
                                                    + M["kCheckWouldEndAfter"]))
                versions = {os.fsdecode(n): v for n, v, _, _ in verdicts}
                for name in samples:
                    self.assertEqual(versions[name], int(name[6:8]), name)

                self.assertEqual(run(game, other_user=other_user),
                                 (code, self.expected_run(verdicts, last)))
                for name, _, verdict, _ in verdicts:
                    if verdict == "backup failed":
                        continue
                    with self.subTest(label, file=name):
                        old = before[os.fsdecode(name)][0]
                        now = read(os.path.join(os.fsencode(game.folder), name))
                        if verdict in ("converted", "rewritten"):
                            self.assertEqual(version_of(now), 41)
                            self.assertNotEqual(now, old)
                        else:
                            self.assertEqual(now, old)


class SampleBuilderTest(unittest.TestCase):
    """The sample builder's own arguments."""

    def test_help_and_wrong_arguments_make_nothing(self):
        # Rows: arguments, the exit code, and every entry the folder then holds.
        for args, code, made in [
            (["--help"], 0, []), (["-h"], 0, []), (["out", "--help"], 0, []),
            (["--bogus"], 2, []), (["out", "--bogus"], 2, []), (["out", "-x"], 2, []),
            (["out", "more"], 2, []), ([], 2, []),
            (["--versions", "41", "out"], 0, ["out", "out/save_v41.sav"]),
        ]:
            with self.subTest(args=args):
                folder = tempfile.mkdtemp(prefix="saveconv-e2e-samples-")
                self.addCleanup(e2e.shutil.rmtree, folder)
                done = subprocess.run(e2e.ARGS.runner + [e2e.ARGS.make_samples] + args,
                                      cwd=folder, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      timeout=120)
                self.assertEqual(done.returncode, code, done.stderr)
                if code == 2:
                    self.assertEqual(done.stdout, b"")
                    self.assertTrue(done.stderr.startswith(b"usage: make_samples"), done.stderr)
                elif not made:
                    self.assertTrue(done.stdout.startswith(b"usage: make_samples"), done.stdout)
                self.assertEqual(sorted(snapshot(folder)), made)


class StopTest(unittest.TestCase):
    """A start that meets what it cannot go on from ends with its cause on
    standard error and exit code 1, never with a signal."""

    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def test_a_working_folder_that_was_deleted(self):
        e2e.linux_build_only(self)
        stopped = e2e.text_of("StoppedSystem", "getcwd", ".", 2).encode() + b"\n"
        for args in ([], ["--check"], ["--restore"]):
            with self.subTest(args=args):
                game = Game(self.addCleanup)
                work = tempfile.mkdtemp(prefix="saveconv-e2e-gone-")
                done = subprocess.run(
                    ["sh", "-c", 'cd "$1" && rmdir "$1" && shift && exec "$@"', "sh", work]
                    + game.command() + args,
                    stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (1, b"", stopped))

    def test_a_huge_record_is_refused_unread(self):
        game = Game(self.addCleanup, {"a.sav": Samples.save})
        os.mkdir(game.path("Backup01"))
        e2e.write(game.path("Backup01", "a.sav"), Samples.save)
        with open(game.path("Backup01", e2e.RECORD_FILE), "wb") as record:
            record.truncate(3 << 30)  # sparse: it takes no room
        limit = None
        # A gigabyte of address space holds the tool, not the record; the
        # sanitizers and Wine need far more for themselves.
        if not e2e.ARGS.runner and b"__asan_init" not in read(game.tool):
            limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
        done = subprocess.run(game.command() + ["--restore"], cwd=game.folder,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                              preexec_fn=limit)
        self.assertEqual((done.returncode, done.stdout), (1, lines(M["kRestoreNoBackup"])))
        self.assertEqual(read(game.path("a.sav")), Samples.save)

    def test_running_out_of_memory_outside_a_file_ends_with_one_line(self):
        # A record the restore must read, larger than the memory left to the
        # process: the failure reaches the top, which tells it and ends with
        # exit code 1, never by a signal.
        if e2e.ARGS.runner or b"__asan_init" in read(e2e.ARGS.tool):
            self.skipTest("the sanitizers and Wine need far more address space")
        game = Game(self.addCleanup, {"a.sav": Samples.save})
        os.mkdir(game.path("Backup01"))
        e2e.write(game.path("Backup01", "a.sav"), Samples.save)
        e2e.write(game.path("Backup01", e2e.RECORD_FILE), b"x" * (60 << 20))
        limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (48 << 20, 48 << 20))
        done = subprocess.run(game.command() + ["--restore"], cwd=game.folder,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                              preexec_fn=limit)
        stopped = e2e.text_of("StoppedOutOfMemory").encode() + b"\n"
        self.assertEqual((done.returncode, done.stdout, done.stderr), (1, b"", stopped))
        self.assertEqual(read(game.path("a.sav")), Samples.save)


if __name__ == "__main__":
    e2e.main()
