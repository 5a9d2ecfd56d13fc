#!/usr/bin/env python3
"""End-to-end tests of --restore and of the record each run keeps in its
backup folder (saveconv-log.txt).

Usage: as e2e_test.py (the same arguments); the suites are RestoreTest,
RestoreKillTest and RecordTest. Kills (with --seccomp-exec), dot-files and
owners need the Linux build; hidden and read-only saves the Windows build.
"""

import os
import re
import shutil
import stat
import subprocess
import sys
import time
import unittest
import zlib

import e2e_test as e2e
from e2e_test import Game, M, Samples, files_in, lines, linux_build_only, read, write

RECORD = "saveconv-log.txt"
TEMPORARY = re.compile(r"\.saveconv-[A-Za-z0-9]{6}")


def windows_build():
    return e2e.EOL == b"\r\n"


def tool_path(path):
    """A host path as the build under test takes it as an argument."""
    return "Z:" + path.replace("/", "\\") if windows_build() else path


def run(game, *args, cwd=None):
    """(exit code, stdout) of the tool started with args, standard input at
    its end."""
    done = subprocess.run(game.command() + list(args), cwd=cwd or game.folder,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=120)
    return done.returncode, done.stdout


def saves(folder):
    """Every save of a folder by name: its bytes and its modification time to
    the microsecond (which both builds keep)."""
    found = {}
    for name, data in files_in(folder).items():
        if not TEMPORARY.fullmatch(name) and name != RECORD:
            found[name] = (data, os.stat(os.path.join(folder, name)).st_mtime_ns // 1000)
    return found


def backups(folder):
    return sorted(n for n in os.listdir(folder) if re.fullmatch(r"Backup\d\d", n))


def record(folder):
    """A record's lines, each a list of its fields, after checking its BOM,
    its line ends and that it is UTF-8."""
    data = read(os.path.join(folder, RECORD))
    assert data.startswith(b"\xef\xbb\xbf"), data[:16]
    text = data[3:].decode("utf-8")
    eol = e2e.EOL.decode()
    assert text.endswith(eol), repr(text[-20:])
    body = text[: -len(eol)].split(eol)
    assert not any("\r" in line or "\n" in line for line in body), body
    return [line.split("\t") for line in body if not line.startswith("copy\t")]


def vouched(folder):
    """The copies a sealed record vouches for, by name: their CRC-32 fields,
    which come right after its backup line."""
    lines = read(os.path.join(folder, RECORD))[3:].decode("utf-8").split(e2e.EOL.decode())
    copies = [line.split("\t") for line in lines if line.startswith("copy\t")]
    assert [line.split("\t") for line in lines[2:2 + len(copies)]] == copies, lines
    return {name: crc for _, name, crc in copies}


def in_run_order(names):
    """Names as a run takes them: every *.ini, then *.sav, then *.pxsave."""
    def key(name):
        extension = "." + name.rsplit(".", 1)[1].lower()
        return e2e.PATTERNS.index(extension), name.encode()
    return sorted(names, key=key)


def restoring(names, backup):
    return lines(*[e2e.shown(n) + M["kRestoring"] for n in in_run_order(names)],
                 M["kRestoreDoneBefore"] + backup.encode() + M["kRestoreDoneAfter"])


def attrib(game, *arguments):
    from test_windows_files import attrib as wine_attrib
    return wine_attrib(game, *arguments)


def set_times(game, names, base=1_500_000_000_123_456_700):
    """Times no run gives a file, so that a copy of the wrong one shows."""
    for i, name in enumerate(sorted(names)):
        os.utime(game.path(name), ns=(base + i * 10**9,) * 2)


def crc_field(what, path):
    return f"{what} crc32 {zlib.crc32(read(path)):08X}"


def read_only(game, name, on=True):
    if windows_build():
        attrib(game, "+r" if on else "-r", name)
    else:
        os.chmod(game.path(name), 0o444 if on else 0o644)


class RestoreTest(unittest.TestCase):
    """One table. Each row makes its game folder with real runs and returns
    what the restore is given and what it must come to; every save's bytes
    and modification time are then compared, and the backup folders made."""

    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def converted(self, game, code=0):
        got, out = run(game)
        self.assertEqual(got, code, out)

    def restored(self, game, *args, code=0):
        got, out = run(game, "--restore", *args)
        self.assertEqual(got, code, out)
        return out

    # Each arrangement returns (arguments after --restore, exit code, output,
    # the saves wanted afterwards or None for unchanged, the folders made).

    def two_runs(self, game):
        originals = saves(game.folder)
        self.converted(game)                             # Backup01: the originals
        self.converted(game)                             # Backup02: converted saves
        wanted = dict(saves(game.folder), **{n: originals[n] for n in ("a.sav", "b.sav")})
        return [], 0, restoring(["a.sav", "b.sav"], "Backup01"), wanted, ["Backup03"]

    def refused_then_retried(self, game):
        originals = saves(game.folder)
        self.converted(game)
        read_only(game, "b.sav")
        before = saves(game.folder)
        out = self.restored(game, code=1)
        self.assertEqual(out, lines(M["kBackupCopyFailedBefore"] + b"b.sav"
                                    + M["kRestoreTargetRefusedAfter"]))
        self.assertEqual(saves(game.folder), before, "the refused restore changed nothing")
        self.assertEqual(backups(game.folder), ["Backup01"])
        read_only(game, "b.sav", on=False)
        wanted = dict(before, **{n: originals[n] for n in ("a.sav", "b.sav")})
        return [], 0, restoring(["a.sav", "b.sav"], "Backup01"), wanted, ["Backup02"]

    def foreign_folders(self, game, named):
        originals = saves(game.folder)
        self.converted(game)
        os.mkdir(game.path("Backup02"))                  # empty
        os.mkdir(game.path("Backup03"))                  # by hand: no record
        write(game.path("Backup03", "a.sav"), b"by hand")
        set_times(game, ["Backup03/a.sav"], 1_600_000_000_000_000_000)
        later = time.time() + 3600                       # both newer than Backup01
        for name in ("Backup02", "Backup03"):
            os.utime(game.path(name), (later, later))
        hand = saves(game.path("Backup03"))["a.sav"]
        if named:
            wanted = dict(saves(game.folder), **{"a.sav": hand})
            return ["Backup03"], 0, restoring(["a.sav"], "Backup03"), wanted, ["Backup04"]
        wanted = dict(saves(game.folder), **{n: originals[n] for n in ("a.sav", "b.sav")})
        return [], 0, restoring(["a.sav", "b.sav"], "Backup01"), wanted, ["Backup04"]

    def settings_changed_after(self, game):
        originals = saves(game.folder)
        self.converted(game)
        write(game.path("set.ini"), b"[s]\r\nv=2\r\n")
        wanted = dict(saves(game.folder), **{n: originals[n] for n in ("a.sav", "b.sav")})
        return [], 0, restoring(["a.sav", "b.sav"], "Backup01"), wanted, ["Backup02"]

    def copy_changed(self, game):
        self.converted(game)
        copy = bytearray(read(game.path("Backup01", "b.sav")))
        copy[len(copy) // 2] ^= 1
        write(game.path("Backup01", "b.sav"), bytes(copy))
        return [], 1, lines(M["kBackupCopyFailedBefore"] + b"b.sav"
                            + M["kRestoreCopyChangedAfter"]), None, []

    def copy_is_a_link(self, game):
        self.converted(game)
        os.remove(game.path("Backup01", "b.sav"))
        os.symlink("a.sav", game.path("Backup01", "b.sav"))
        return [], 1, lines(M["kBackupCopyFailedBefore"] + b"b.sav"
                            + M["kRestoreCopyNotRegularAfter"]), None, []

    def already(self, game):
        self.converted(game)
        self.restored(game)
        return [], 0, lines(M["kRestoreAlreadyBefore"] + b"Backup01"
                            + M["kRestoreAlreadyAfter"]), None, []

    def restore_undone(self, game):
        self.converted(game)
        converted = saves(game.folder)
        self.restored(game)                              # Backup02: the converted saves
        wanted = dict(saves(game.folder), **{n: converted[n] for n in ("a.sav", "b.sav")})
        return ["Backup02"], 0, restoring(["a.sav", "b.sav"], "Backup02"), wanted, ["Backup03"]

    def restore_of_a_save_gone_undone(self, game):
        # The restore brought a.sav back where it was gone, so its own backup
        # holds no copy of it: naming that backup puts back the rest.
        self.converted(game)                             # Backup01: the originals
        converted = saves(game.folder)
        os.remove(game.path("a.sav"))
        self.restored(game)                              # Backup02: b.sav as converted
        wanted = dict(saves(game.folder), **{"b.sav": converted["b.sav"]})
        return ["Backup02"], 0, restoring(["b.sav"], "Backup02"), wanted, ["Backup03"]

    def ninety_nine(self, game):
        self.converted(game)
        for n in range(2, 100):
            os.mkdir(game.path(f"Backup{n:02d}"))
        return [], 1, lines(M["kBackupNumbersExhausted"]), None, []

    def nothing(self, game):
        return [], 1, lines(M["kRestoreNoBackup"]), None, []

    def named(self, name, found):
        def arrange(game):
            originals = saves(game.folder)
            self.converted(game)
            if not found:
                return [name], 1, lines(M["kRestoreFolderBefore"] + name.encode()
                                        + M["kRestoreMissingAfter"]), None, []
            wanted = dict(saves(game.folder), **{n: originals[n] for n in ("a.sav", "b.sav")})
            return [name], 0, restoring(["a.sav", "b.sav"], "Backup01"), wanted, ["Backup02"]
        return arrange

    def in_a_missing_folder(self, game):
        # No folder to lock there, nor a backup to put back.
        self.converted(game)
        return [tool_path(game.path("gone", "Backup01"))], 1, lines(
            M["kRestoreFolderBefore"] + b"Backup01" + M["kRestoreMissingAfter"]), None, []

    def test_restores(self):
        files = {"a.sav": Samples.save, "b.sav": Samples.save, "set.ini": b"[s]\r\nv=1\r\n"}
        rows = [
            ("two runs, then undo: the originals", self.two_runs),
            ("a refused restore changes nothing, its retry works", self.refused_then_retried),
            ("newer folders without a record are passed over",
             lambda g: self.foreign_folders(g, named=False)),
            ("a folder without a record, named: every save it holds",
             lambda g: self.foreign_folders(g, named=True)),
            ("a settings file changed after the run is kept", self.settings_changed_after),
            ("a copy with one byte changed: nothing changes", self.copy_changed),
            ("already as in the backup", self.already),
            ("a restore undone by naming its backup", self.restore_undone),
            ("a restore that brought back a save gone, undone", self.restore_of_a_save_gone_undone),
            ("99 folders", self.ninety_nine),
            ("no backup folder", self.nothing),
            ("a missing folder, named", self.named("Backup05", found=False)),
            ("a folder named in a folder that is not there", self.in_a_missing_folder),
            # On Windows a name matches whatever its case.
            ("another case of the name", self.named("backup01", found=windows_build())),
        ]
        if not windows_build():
            rows.append(("a copy that is a link: nothing changes", self.copy_is_a_link))
        for label, arrange in rows:
            with self.subTest(label):
                self.one_row(files, arrange)

    def one_row(self, files, arrange):
        game = Game(self.addCleanup, files)
        set_times(game, files)
        args, wanted_code, wanted_out, wanted, made = arrange(game)
        before = saves(game.folder)
        folders = backups(game.folder)
        code, out = run(game, "--restore", *args)

        self.assertEqual((code, out), (wanted_code, wanted_out))
        after = saves(game.folder)
        wanted = before if wanted is None else wanted
        self.assertEqual(sorted(after), sorted(wanted))
        for name, (data, mtime) in wanted.items():
            self.assertEqual(after[name][0], data, f"{name}: bytes")
            self.assertEqual(after[name][1], mtime, f"{name}: modification time")
        self.assertEqual(sorted(set(backups(game.folder)) - set(folders)), made)
        if not made:
            return
        # The new folder holds what the restore replaced, and says so.
        [new] = made
        put_back = [n for n in after if after[n] != before[n]]
        self.assertEqual(saves(game.path(new)), {n: before[n] for n in put_back})
        first, backup_line, *rest, end = record(game.path(new))
        self.assertEqual(first[2], "restore")
        self.assertEqual(backup_line, ["backup", str(len(put_back)), "complete"])
        self.assertEqual(sorted(f[0] for f in rest if f[2] == "restored"), sorted(put_back))
        self.assertEqual(end[:2], ["end", "exit 0"])

    def test_a_path_from_elsewhere_names_the_backup_or_the_game_folder(self):
        for given in ("backup", "game folder"):
            with self.subTest(given):
                game = Game(self.addCleanup, {"a.sav": Samples.save})
                originals = saves(game.folder)
                self.converted(game)
                path = game.path("Backup01") if given == "backup" else game.folder
                code, out = run(game, "--restore", tool_path(path), cwd=Game(self.addCleanup).folder)
                self.assertEqual((code, out), (0, restoring(["a.sav"], "Backup01")))
                self.assertEqual(saves(game.folder), originals)


class BackupFolderGivenTest(unittest.TestCase):
    """A backup folder, or a file in one, given to a run or to --check: the
    refusal, exit code 2, and the folder as it was, byte for byte."""

    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def test_a_backup_folder_is_never_converted(self):
        game = Game(self.addCleanup, {"a.sav": Samples.save})
        self.assertEqual(run(game)[0], 0)
        os.mkdir(game.path("Kept"))
        shutil.copy(game.path("Backup01", RECORD), game.path("Kept", RECORD))
        write(game.path("Kept", "a.sav"), Samples.save)
        refusal = lambda name: lines(M["kGivenBackupFolderBefore"] + name
                                     + M["kGivenBackupFolderAfter"])
        for label, args, shown in [
            ("the folder", [tool_path(game.path("Backup01"))], b"Backup01"),
            ("a file in it", [tool_path(game.path("Backup01", "a.sav"))], b"Backup01"),
            ("--check on it", ["--check", tool_path(game.path("Backup01"))], b"Backup01"),
            ("a folder that holds a record", [tool_path(game.path("Kept"))], b"Kept"),
        ]:
            with self.subTest(label):
                before = e2e.snapshot_of(game.folder)
                code, out = run(game, *args)
                self.assertEqual((code, out), (2, refusal(shown)))
                self.assertEqual(e2e.snapshot_of(game.folder), before)


class ArgumentTest(unittest.TestCase):
    """--check with --restore foretells it and changes nothing; arguments
    that cannot go together are refused with the usage."""

    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def test_check_foretells_the_restore(self):
        forecast = lambda name, text: e2e.shown(name) + M["kCheckAfterName"] + M[text]
        plan = lines(M["kCheckRestoreFrom"] + b"Backup01",
                     forecast("a.sav", "kCheckRestorePutBack"),
                     forecast("set.ini", "kCheckRestoreLeft"),
                     M["kCheckRestoreWouldBefore"] + b"Backup01" + M["kCheckRestoreWouldAfter"])
        for args in (["--check", "--restore"], ["--restore", "--check"],
                     ["--check", "--restore", "Backup01"]):
            with self.subTest(args):
                game = Game(self.addCleanup, {"a.sav": Samples.save, "set.ini": b"[s]\r\n"})
                self.assertEqual(run(game)[0], 0)
                before = e2e.snapshot_of(game.folder)
                self.assertEqual(run(game, *args), (0, plan))
                self.assertEqual(e2e.snapshot_of(game.folder), before)

    def test_arguments_that_cannot_go_together(self):
        game = Game(self.addCleanup, {"a.sav": Samples.save})
        self.assertEqual(run(game)[0], 0)
        os.mkdir(game.path("Backup02"))
        usage = run(game, "--help")[1]
        for args, text, named in [
            (["--restore", "Backup01", "Backup02"], "kSecondBackup", b"Backup02"),
            (["--restore", "--help", "x"], "kConflictingOptions", b"--restore --help"),
        ]:
            with self.subTest(args):
                before = e2e.snapshot_of(game.folder)
                self.assertEqual(run(game, *args), (2, lines(M[text] + named) + usage))
                self.assertEqual(e2e.snapshot_of(game.folder), before)


class RestoreKillTest(unittest.TestCase):
    """SIGKILL at a spread of moments during a restore, each at a chosen
    system call: every save is then the file it replaced or its backup,
    whole, and every copy the restore's own backup folder holds equals the
    save it copied."""

    def setUp(self):
        linux_build_only(self)

    def test_killed_at_any_moment(self):
        import test_durability as durability
        source, original, converted = durability.make_folder(
            self.addCleanup, seeds=6, large=[(20, 40), (41, 40)])
        count = len(original)
        template = Game(self.addCleanup, original)
        self.assertEqual(run(template)[0], 0)            # Backup01: the originals

        def kill(game, calls, path, nth):
            folder = e2e.posix_pattern(game.folder)
            return e2e.watched_run(self, game.command() + ["--restore"], game.folder, calls,
                                   path.format(folder=folder), nth)

        code, _, file_calls, _ = kill(self.copy_of(template), durability.FILE_CALLS,
                                      "^{folder}(/|$)", None)
        self.assertEqual(code, 0)

        new = lambda game: game.path("Backup02")
        save_named = "^{folder}/[^/]*$"
        temporary = "^{folder}/\\.saveconv-[^/]*$"
        # label, calls, path, the matching call killed at (from 1)
        moments = [
            ("new backup folder made", durability.OPENS, "^{folder}/Backup02/", 1),
            ("half of the saves copied", durability.RENAMES,
             "^{folder}/Backup02/[^/]*\\.(ini|sav|pxsave)$", count // 2 + 1),
            # The second write into one copy or one save: the first large
            # save's, one buffer of it copied.
            ("a copy half-made", durability.WRITES, "^{folder}/Backup02/\\.saveconv-",
             e2e.OnOneFile(2)),
            ("first save going back", durability.OPENS, temporary, 1),
            ("a third back", durability.RENAMES, save_named, count // 3 + 1),
            ("a save half-written", durability.WRITES, temporary, e2e.OnOneFile(2)),
            ("two thirds back", durability.RENAMES, save_named, 2 * count // 3 + 1),
            ("last save going back", durability.RENAMES, save_named, count),
        ] + [(f"{f:.0%} of a restore", durability.FILE_CALLS, "^{folder}(/|$)",
              max(1, round(f * file_calls))) for f in (0.1, 0.25, 0.4)]

        report = []
        for label, calls, path, nth in moments:
            with self.subTest(label):
                game = self.copy_of(template)
                code, _, _, killed = kill(game, calls, path, nth)
                self.assertTrue(killed, f"{label}: the restore ended (exit {code}) before call {nth}")
                now = saves(game.folder)
                back = sum(now[n][0] == original[n] for n in now)
                report.append(f"{label}: {back} of {count} back")
                self.assertEqual(sorted(now), sorted(converted))
                for name, (data, _) in now.items():
                    self.assertIn(data, (converted[name], original[name]), name)
                if os.path.isdir(new(game)):
                    for name, (data, _) in saves(new(game)).items():
                        self.assertEqual(data, converted[name], name)
                # A restore killed at any moment can be done again, in full:
                # the default is still the run's backup, never the killed
                # restore's own.
                self.assertEqual(run(game, "--restore")[0], 0)
                self.assertEqual({n: d for n, (d, _) in saves(game.folder).items()}, original)
        print(f"\n{count} saves, {file_calls} file calls in a whole restore; kills:\n  "
              + "\n  ".join(report), file=sys.stderr)

    def copy_of(self, template):
        game = Game(self.addCleanup)
        shutil.rmtree(game.folder)
        shutil.copytree(template.folder, game.folder, symlinks=True)
        return game


class RecordTest(unittest.TestCase):
    """The record of a run: its first line, the backup line, a line for each
    outcome in list order, and the exit code last; a run that stops and a
    restore each keep their own."""

    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def folder(self, damaged):
        files = {
            "a.ini": b"[memo]\r\ntext=1\r\n",
            "b.sav": Samples.save,
            "c.sav": Samples.converted,
            "d.sav": read(os.path.join(e2e.ARGS.golden, "bad_s1_newer_v42.sav")),
            "e.sav": b"x",
            "f.sav": Samples.save,
            "g.sav": Samples.save[: len(Samples.save) * 2 // 3] if damaged else Samples.save,
            "h.pxsave": Samples.save,
        }
        game = Game(self.addCleanup, files)
        if windows_build():
            attrib(game, "+r", "f.sav")
        else:
            os.chmod(game.path("f.sav"), 0o444)
        return game

    def expected_files(self, damaged):
        save, converted = len(Samples.save), len(Samples.converted)
        return [
            ["a.ini", "-", "not a save"],
            ["b.sav", "20", "converted", str(save), str(converted)],
            ["c.sav", "41", "already version 41"],
            ["d.sav", "42", "newer version"],
            ["e.sav", "-", "too short or unreadable"],
            ["f.sav", "20", "skipped read-only"],
        ] + ([["g.sav", "20", "conversion error"], ["h.pxsave", "-", "not reached"]] if damaged
             else [["g.sav", "20", "converted", str(save), str(converted)],
                   ["h.pxsave", "20", "converted", str(save), str(converted)]])

    def test_a_line_for_each_outcome_and_the_exit_code_last(self):
        for damaged in (False, True):
            with self.subTest("run cut short" if damaged else "run completed"):
                game = self.folder(damaged)
                code, out = run(game)
                self.assertEqual(code, 1 if damaged else 0, out)
                first, backup_line, *files, end = record(game.path("Backup01"))
                self.assertEqual(first[0], "saveconv " + self.version())
                self.assertTrue(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d",
                                             first[1]), first)
                self.assertEqual(first[2], "run")
                self.assertEqual(first[3].rstrip("\\/").lower(), tool_path(game.folder).lower())
                self.assertEqual(backup_line, ["backup", "8", "complete"])
                # Sealed before any save changed: every copy with its CRC-32.
                self.assertEqual(vouched(game.path("Backup01")),
                                 {n: crc_field("copy", game.path("Backup01", n))
                                  for n in files_in(game.path("Backup01"))})
                wanted = self.expected_files(damaged)
                self.assertEqual([f[:len(w)] for f, w in zip(files, wanted)], wanted)
                self.assertEqual(len(files), len(wanted))
                if damaged:
                    self.assertTrue(files[6][3].startswith("decode error at payload offset "),
                                    files[6])
                for name, _, done, *details in files:
                    self.assertIn(crc_field("copy", game.path("Backup01", name)), details, name)
                    if done in ("converted", "rewritten"):
                        self.assertIn(crc_field("written", game.path(name)), details, name)
                self.assertEqual(end[:2], ["end", f"exit {code}"])
                self.assertTrue(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d",
                                             end[2]), end)

    def test_a_run_that_stops_and_a_restore_keep_their_own(self):
        game = self.folder(damaged=True)
        self.assertEqual(run(game)[0], 1)
        stopped = read(game.path("Backup01", RECORD))
        code, out = run(game, "--restore")
        self.assertEqual(code, 0, out)
        self.assertEqual(read(game.path("Backup01", RECORD)), stopped)
        first, backup_line, *files, end = record(game.path("Backup02"))
        self.assertEqual(first[2:4], ["restore", "Backup01"])
        # Only what the run changed goes back, with the version it held; c.sav
        # would have been written with its own bytes, so it was not touched.
        self.assertEqual(backup_line, ["backup", "1", "complete"])
        self.assertEqual([f[:3] for f in files if f[2] != "kept"], [["b.sav", "20", "restored"]])
        self.assertEqual(sorted(f[0] for f in files if f[2] == "kept"),
                         ["a.ini", "c.sav", "d.sav", "e.sav", "f.sav", "g.sav", "h.pxsave"])
        self.assertEqual(end[:2], ["end", "exit 0"])

    def test_a_run_stopped_at_its_first_save_keeps_only_its_record(self):
        damaged = Samples.save[: len(Samples.save) * 2 // 3]
        game = Game(self.addCleanup, {"a.ini": b"[memo]\r\n", "b.sav": damaged,
                                      "c.sav": Samples.save})
        code, out = run(game)
        self.assertEqual(code, 1, out)
        self.assertEqual(os.listdir(game.path("Backup01")), [RECORD])
        *_, removed, end = record(game.path("Backup01"))
        self.assertEqual(removed, ["copies removed", "no save changed"])
        self.assertEqual(run(game, "--restore")[0], 1)

    def test_the_game_folder_is_recorded_whole(self):
        game = Game(self.addCleanup, {"a.sav": Samples.save})
        parent, name = os.path.split(game.folder)
        self.assertEqual(run(game, name, cwd=parent)[0], 0)
        first = record(game.path("Backup01"))[0]
        self.assertEqual(first[3].rstrip("\\/").lower(), tool_path(game.folder).lower())

    def test_a_backup_that_ends_early_leaves_only_its_record(self):
        game = self.folder(damaged=False)
        os.mkdir(game.path("e2.sav"))
        code, out = run(game)
        self.assertEqual(code, 1, out)
        self.assertEqual(os.listdir(game.path("Backup01")), [RECORD])
        first, backup_line, end = record(game.path("Backup01"))
        self.assertEqual(backup_line[:5], ["backup", "9", "incomplete", "e2.sav",
                                           "not a regular file"])
        # The call that found a folder did not fail: there is no code to give.
        self.assertEqual([f for f in backup_line if f.startswith("code ")], [], backup_line)
        self.assertEqual(end[:2], ["end", "exit 1"])

    def test_check_writes_nothing(self):
        game = self.folder(damaged=False)
        before = saves(game.folder)
        run(game, "--check")
        self.assertEqual(saves(game.folder), before)
        self.assertEqual(backups(game.folder), [])

    def test_check_restore_changes_nothing_at_all(self):
        # Not even a killed run's leftover temporary files, which a real
        # restore removes first.
        game = self.folder(damaged=False)
        self.assertEqual(run(game)[0], 0)
        for folder in (game.folder, game.path("Backup01")):
            write(os.path.join(folder, ".saveconv-abc123"), b"left by a kill")
        before = e2e.snapshot_of(game.folder)
        code, out = run(game, "--check", "--restore")
        self.assertEqual(code, 0, out)
        self.assertEqual(e2e.snapshot_of(game.folder), before)

    def version(self):
        code, out = run(Game(self.addCleanup), "--version")
        return out.split(e2e.EOL)[0].split(b" ", 1)[1].decode()


if __name__ == "__main__":
    e2e.main()
