#!/usr/bin/env python3
"""End-to-end tests of --restore and of the record each run keeps in its
backup folder (saveconv-log.txt).

Usage: as e2e_test.py (the same arguments); the suites are RestoreTest,
RestoreKillTest and RecordTest. Kills, dot-files and owners need the Linux
build; hidden and read-only saves the Windows build.
"""

import os
import re
import shutil
import stat
import subprocess
import sys
import time
import unittest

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
    return [line.split("\t") for line in body]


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


class RestoreTest(unittest.TestCase):
    """One table. Each row makes its game folder with real runs, restores,
    and compares every save with its expected bytes and modification time;
    the restore's own backup folder then holds the saves as they were before
    it, with a record that says which folder was put back."""

    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def converted(self, game, code=0):
        got, out = run(game)
        self.assertEqual(got, code, out)

    # Each arrangement runs the tool in the game folder and returns the
    # folder a restore should choose (None: nothing to restore) and the saves
    # it holds, as they were when it was made.

    def newest_by_time(self, game):
        self.converted(game)                             # Backup01: the originals
        self.converted(game)                             # Backup02: converted saves
        shutil.rmtree(game.path("Backup01"))
        write(game.path("a.sav"), Samples.save)
        set_times(game, ["a.sav"], 1_400_000_000_000_000_000)
        made = saves(game.folder)
        time.sleep(1.05)                                 # a later start time
        self.converted(game)                             # Backup01 again, after Backup02
        return "Backup01", made

    def older_one(self, game):
        originals = saves(game.folder)
        self.converted(game)                             # Backup01: the originals
        write(game.path("b.sav"), Samples.converted)
        self.converted(game)                             # Backup02: another b.sav
        return "Backup01", originals

    def restored_once(self, game):
        self.converted(game)
        converted = saves(game.folder)
        code, out = run(game, "--restore")               # Backup02: the converted saves
        self.assertEqual(code, 0, out)
        return "Backup02", converted

    def new_save_after(self, game):
        originals = saves(game.folder)
        self.converted(game)
        write(game.path("new.sav"), Samples.converted)
        set_times(game, ["new.sav"], 1_600_000_000_000_000_000)
        return "Backup01", originals

    def nothing(self, game):
        return None, {}

    def backup_ended_early(self, game):
        os.mkdir(game.path("z.sav"))                     # no copy can be made of it
        self.converted(game, code=1)
        self.assertEqual(os.listdir(game.path("Backup01")), [RECORD])
        return None, {}

    def test_restores(self):
        two = {"a.sav": Samples.save, "b.sav": Samples.save}
        missing = M["kRestoreFolderBefore"] + b"Backup05" + M["kRestoreMissingAfter"]
        incomplete = M["kRestoreFolderBefore"] + b"Backup01" + M["kRestoreIncompleteAfter"]
        rows = [
            # label, saves, arrangement, arguments after --restore, the one
            # line of a refusal, attributes (Windows)
            ("newest by time rather than number", two, self.newest_by_time, [], None, {}),
            ("a named folder", two, self.older_one, ["Backup01"], None, {}),
            ("a named folder by its path, from elsewhere", two, self.older_one, ["path"], None, {}),
            ("a second restore undoes the first", two, self.restored_once, [], None, {}),
            ("a save not in the backup is kept", two, self.new_save_after, [], None, {}),
            ("no backup folder", two, self.nothing, [], M["kRestoreNoBackup"], {}),
            ("a missing folder", two, self.older_one, ["Backup05"], missing, {}),
            ("an incomplete backup, named", two, self.backup_ended_early, ["Backup01"],
             incomplete, {}),
            ("an incomplete backup is no backup", two, self.backup_ended_early, [],
             M["kRestoreNoBackup"], {}),
        ]
        if windows_build():
            rows.append(("hidden and read-only saves",
                         {"h.sav": Samples.save, "r.sav": Samples.save, "p.ini": Samples.save},
                         self.older_one, ["Backup01"], None, {"h.sav": "+h", "r.sav": "+r"}))
        else:
            rows.append(("dot-files", {".sav": Samples.save, ".b.sav": Samples.save,
                                       "b.sav": Samples.save}, self.older_one, ["Backup01"],
                         None, {}))
        for label, files, arrange, args, refusal, flags in rows:
            with self.subTest(label):
                self.one_row(files, arrange, args, refusal, flags)

    def one_row(self, files, arrange, args, refusal, flags):
        game = Game(self.addCleanup, files)
        set_times(game, files)
        for name, flag in flags.items():
            attrib(game, flag, name)
        chosen, made = arrange(game)
        before = saves(game.folder)
        folders = backups(game.folder)
        cwd = None
        if args == ["path"]:
            cwd = Game(self.addCleanup).folder
            args = [tool_path(game.path(chosen))]
        code, out = run(game, "--restore", *args, cwd=cwd)

        if refusal is not None:
            self.assertEqual((code, out), (1, lines(refusal)))
            self.assertEqual(saves(game.folder), before, "nothing changed")
            self.assertEqual(backups(game.folder), folders, "no folder made")
            return
        self.assertEqual(code, 0, out)
        held = saves(game.path(chosen))
        self.assertEqual(out, restoring(held, chosen))
        wanted = dict(before)
        wanted.update({name: made[name] for name in held})
        after = saves(game.folder)
        self.assertEqual(sorted(after), sorted(wanted))
        for name, (data, mtime) in wanted.items():
            self.assertEqual(after[name][0], data, f"{name}: bytes")
            self.assertEqual(after[name][1], mtime, f"{name}: modification time")
        for name, flag in flags.items():
            self.assertEqual([f for f in attrib(game, name) if f in "HSR"], [flag[1].upper()], name)

        [new] = sorted(set(backups(game.folder)) - set(folders))
        self.assertEqual(saves(game.path(new)), before, "the new backup holds what was replaced")
        first, backup_line, *rest = record(game.path(new))
        self.assertEqual(first[2:4], ["restore", chosen])
        self.assertEqual(backup_line, ["backup", str(len(before)), "complete"])
        self.assertEqual(rest[-1], ["end", "exit 0"])


class RestoreKillTest(unittest.TestCase):
    """SIGKILL at a spread of moments during a restore: every save is then
    the file it replaced or its backup, whole, and every copy the restore's
    own backup folder holds equals the save it copied."""

    def setUp(self):
        linux_build_only(self)

    def test_killed_at_any_moment(self):
        import test_durability
        source, original, converted = test_durability.make_folder(
            self.addCleanup, seeds=6, large=[(20, 40), (41, 40)])
        count = len(original)
        template = Game(self.addCleanup, original)
        self.assertEqual(run(template)[0], 0)            # Backup01: the originals
        runs = []
        for _ in range(2):
            probe = self.copy_of(template)
            started = time.monotonic()
            self.assertEqual(run(probe, "--restore")[0], 0)
            runs.append(time.monotonic() - started)
        whole = min(runs)

        new = lambda game: game.path("Backup02")
        copied = lambda game, n: os.path.isdir(new(game)) and len(
            [e for e in os.listdir(new(game)) if not TEMPORARY.fullmatch(e)]) >= n
        temporary_in = lambda folder: os.path.isdir(folder) and any(
            TEMPORARY.fullmatch(e) for e in os.listdir(folder))
        restored = lambda out: out.count(M["kRestoring"])
        moments = [
            ("new backup folder made", lambda g, out: copied(g, 0)),
            ("half of the saves copied", lambda g, out: copied(g, count // 2)),
            ("a copy half-made", lambda g, out: temporary_in(new(g))),
            ("first save going back", lambda g, out: restored(out) >= 1),
            ("a third back", lambda g, out: restored(out) >= count // 3),
            ("a save half-written", lambda g, out: restored(out) and temporary_in(g.folder)),
            ("two thirds back", lambda g, out: restored(out) >= 2 * count // 3),
            ("last save going back", lambda g, out: restored(out) >= count),
        ] + [(f"{f:.0%} of a restore", self.after(f * whole)) for f in (0.1, 0.25, 0.4)]

        report = []
        for label, moment in moments:
            with self.subTest(label):
                game = self.copy_of(template)
                killed = self.killed_when(game, moment)
                self.assertTrue(killed, f"{label}: the restore ended before the kill")
                now = saves(game.folder)
                back = sum(now[n][0] == original[n] for n in now)
                report.append(f"{label}: {back} of {count} back")
                self.assertEqual(sorted(now), sorted(converted))
                for name, (data, _) in now.items():
                    self.assertIn(data, (converted[name], original[name]), name)
                if os.path.isdir(new(game)):
                    for name, (data, _) in saves(new(game)).items():
                        self.assertEqual(data, converted[name], name)
                # A restore killed at any moment can be done again, in full.
                self.assertEqual(run(game, "--restore", "Backup01")[0], 0)
                self.assertEqual({n: d for n, (d, _) in saves(game.folder).items()}, original)
        print(f"\n{count} saves, a whole restore {whole * 1000:.0f} ms; kills:\n  "
              + "\n  ".join(report), file=sys.stderr)

    @staticmethod
    def after(seconds):
        return e2e.after_seconds(seconds)

    @staticmethod
    def killed_when(game, moment):
        """Runs a restore until moment(game, stdout so far) holds, then kills
        it (SIGKILL); whether it was killed before it ended by itself."""
        out, alive = e2e.run_until(game.command() + ["--restore"], game.folder,
                                   lambda out: moment(game, out))
        return alive and M["kRestoreDoneAfter"] not in out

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
            ["c.sav", "41", "rewritten", str(converted), str(converted)],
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
                started = time.time()
                code, out = run(game)
                self.assertEqual(code, 1 if damaged else 0, out)
                first, backup_line, *files, end = record(game.path("Backup01"))
                self.assertEqual(first[0], "saveconv " + self.version())
                self.assertTrue(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d",
                                             first[1]), first)
                self.assertEqual(first[2], "run")
                self.assertEqual(first[3].rstrip("\\/").lower(), tool_path(game.folder).lower())
                self.assertEqual(backup_line, ["backup", "8", "complete"])
                wanted = self.expected_files(damaged)
                self.assertEqual([f[:len(w)] for f, w in zip(files, wanted)], wanted)
                self.assertEqual(len(files), len(wanted))
                if damaged:
                    self.assertTrue(files[6][3].startswith("decode error at payload offset "),
                                    files[6])
                self.assertEqual(end, ["end", f"exit {code}"])

    def test_a_run_that_stops_and_a_restore_keep_their_own(self):
        game = self.folder(damaged=True)
        self.assertEqual(run(game)[0], 1)
        stopped = read(game.path("Backup01", RECORD))
        code, out = run(game, "--restore")
        self.assertEqual(code, 0, out)
        self.assertEqual(read(game.path("Backup01", RECORD)), stopped)
        first, backup_line, *files, end = record(game.path("Backup02"))
        self.assertEqual(first[2:4], ["restore", "Backup01"])
        self.assertEqual(backup_line, ["backup", "8", "complete"])
        self.assertEqual([f[0] for f in files], in_run_order(
            ["a.ini", "b.sav", "c.sav", "d.sav", "e.sav", "f.sav", "g.sav", "h.pxsave"]))
        self.assertEqual(end, ["end", "exit 0"])

    def test_a_backup_that_ends_early_leaves_only_its_record(self):
        game = self.folder(damaged=False)
        os.mkdir(game.path("e2.sav"))
        code, out = run(game)
        self.assertEqual(code, 1, out)
        self.assertEqual(os.listdir(game.path("Backup01")), [RECORD])
        first, backup_line, end = record(game.path("Backup01"))
        self.assertEqual(backup_line[:3], ["backup", "9", "incomplete"])
        self.assertEqual(end, ["end", "exit 1"])

    def test_check_writes_nothing(self):
        game = self.folder(damaged=False)
        before = saves(game.folder)
        run(game, "--check")
        self.assertEqual(saves(game.folder), before)
        self.assertEqual(backups(game.folder), [])

    def version(self):
        code, out = run(Game(self.addCleanup), "--version")
        return out.split(e2e.EOL)[0].split(b" ", 1)[1].decode()


if __name__ == "__main__":
    e2e.main()
