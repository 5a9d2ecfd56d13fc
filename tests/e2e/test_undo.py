#!/usr/bin/env python3
"""End-to-end tests of undoing what runs did: --restore after a run killed
at each moment, after a power cut that took the record's unflushed lines,
after a chain of runs (stopped, fixed, run again), after the game changed a
converted save, after a second run that changed nothing, and after an
interrupt.

Usage: as e2e_test.py (the same arguments); the suites are UndoKillTest,
PowerCutTest, RerunTest, ChangedSinceRunTest, SecondRunTest and
InterruptTest. The kills, the power cuts and the interrupts need the Linux
build and --seccomp-exec; the others run on both builds.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import e2e_test as e2e
from e2e_test import Game, M, OnOneFile, Samples, lines, linux_build_only, read, write
from test_restore import backups, in_run_order, read_only, record, restoring, set_times, tool_path

RECORD = e2e.RECORD_FILE
TEMPORARY = re.compile(r"\.saveconv-[A-Za-z0-9]{6}")
TIME = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d")

# The calls a kill or a signal is planned at, by what they do to a file.
OPENS = "open,openat,creat"
RENAMES = "rename,renameat,renameat2"
WRITES = "write,pwrite64"
FLUSHES = "fsync,fdatasync"
# Where, in a game folder (its pattern put in for {folder}).
COPY_NAMED = "^{folder}/Backup01/[^/]*\\.(ini|sav|pxsave)$"
COPY_TEMPORARY = "^{folder}/Backup01/\\.saveconv-"
RECORD_NAMED = "^{folder}/Backup01/saveconv-log\\.txt$"
BACKUP_FOLDER = "^{folder}/Backup01$"
GAME_FOLDER = "^{folder}$"
SAVE_NAMED = "^{folder}/[^/]*$"
SAVE_TEMPORARY = "^{folder}/\\.saveconv-[^/]*$"

SETTINGS = b"[Settings]\r\nVolume=80\r\n"


def run(game, *args):
    """(exit code, stdout) of the tool started in its folder with args."""
    done = subprocess.run(game.command() + list(args), cwd=game.folder,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)
    e2e.pass_on_stderr(done)
    return done.returncode, done.stdout


def launched(case, game, calls, path, at, signal="KILL"):
    """The tool run under the seccomp launcher, which sends signal at the
    at-th of the named calls on a path that matches (a per-file count for
    OnOneFile): (exit code, stdout). Fails the case when the run ended
    before that call; skips it where no launcher or filter can be had."""
    if not e2e.ARGS.seccomp_exec:
        case.skipTest("no --seccomp-exec launcher")
    launcher = [e2e.ARGS.seccomp_exec, "--calls", calls,
                "--path", path.format(folder=e2e.posix_pattern(game.folder)),
                "--kill-at-file" if isinstance(at, OnOneFile) else "--kill-at", str(at),
                "--signal", signal, "--"]
    done = subprocess.run(launcher + game.command(), cwd=game.folder,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300)
    if done.returncode == 125:
        case.skipTest(f"no seccomp filter here: {done.stderr!r}")
    sent = b"killed" if signal == "KILL" else b"signalled"
    case.assertIn(b"seccomp_exec: " + sent + b" at call ", done.stderr,
                  f"the run ended (exit {done.returncode}) before call {at}")
    return done.returncode, done.stdout


def saves(folder):
    """Every file a run lists in folder, by name: its bytes and its
    modification time to the microsecond (which both builds keep)."""
    found = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.lower().endswith(e2e.PATTERNS) and os.path.isfile(path):
            found[name] = (read(path), os.stat(path).st_mtime_ns // 1000)
    return found


def contents(folder):
    return {name: data for name, (data, _) in saves(folder).items()}


def leftovers(folder):
    """The tool's temporary files anywhere under folder."""
    return [os.path.join(root, name) for root, _, names in os.walk(folder)
            for name in names if name.startswith(".saveconv-")]


def assert_saves(case, got, wanted, what):
    """Saves compared by name, bytes and time; a mismatch named, not dumped."""
    case.assertEqual(sorted(got), sorted(wanted), what)
    for name, (data, mtime) in sorted(wanted.items()):
        case.assertTrue(got[name][0] == data,
                        f"{what}: {name} is {e2e.described(got[name][0])}, "
                        f"wanted {e2e.described(data)}")
        case.assertEqual(got[name][1], mtime, f"{what}: {name}'s modification time")


def copy_of(case, game):
    """A copy of a game folder, its times kept, removed with the case."""
    copy = Game(case.addCleanup)
    shutil.rmtree(copy.folder)
    shutil.copytree(game.folder, copy.folder, symlinks=True)
    return copy


def already_line(names):
    return lines(M["kRestoreAlreadyBefore"] + ", ".join(names).encode()
                 + M["kRestoreAlreadyAfter"])


def run_lines(names):
    """What a run prints for these files before its last line."""
    shown = []
    for name in in_run_order(names):
        shown.append(e2e.converting(name))
        if name == "set.ini":
            shown.append(M["kNotASave"])
    return lines(*shown)


def sealed(game, backup="Backup01"):
    """Whether a run's record says its backup is complete (None: no record)."""
    path = game.path(backup, RECORD)
    if not os.path.exists(path):
        return None
    return read(path).decode("utf-8-sig").splitlines()[1].split("\t")[2] == "complete"


class Saves:
    """The sample saves these tests put together, made once: one per version
    (seed 1), a version-41 save of another seed (a game's own save), a large
    one, and a version-41 save the tool would write as it is."""

    by_version = None
    other = None
    large = None

    @classmethod
    def make(cls, cleanup, large=False):
        Samples.make(cleanup)
        if cls.by_version is None:
            cls.by_version = cls.samples(cleanup, "--versions", "18-41")
            [cls.other] = cls.samples(cleanup, "--versions", "41", "--seed", "2").values()
        if large and cls.large is None:
            # Copied and written in several buffers.
            [cls.large] = cls.samples(cleanup, "--versions", "20", "--scale", "20").values()

    @staticmethod
    def samples(cleanup, *args):
        folder = tempfile.mkdtemp(prefix="saveconv-samples-")
        cleanup(shutil.rmtree, folder)
        subprocess.run(e2e.ARGS.runner + [e2e.ARGS.make_samples, "."] + list(args), cwd=folder,
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        return {e2e.version_of(read(os.path.join(folder, n))): read(os.path.join(folder, n))
                for n in os.listdir(folder)}


def damaged():
    """Cut short, a save without compression decodes past its end."""
    return Samples.save[: len(Samples.save) * 2 // 3]


def small_folder():
    """Saves of each pattern: converted ones, one rewritten (a version-41
    file a rewrite changes), one a rewrite would leave as it is, and a
    settings file that is no save."""
    v = Saves.by_version
    return {"a.ini": v[18], "set.ini": SETTINGS, "b.sav": Samples.save, "c.sav": v[30],
            "d.sav": Samples.converted, "e.sav": v[41], "f.pxsave": v[39]}


def game_of(case, files):
    game = Game(case.addCleanup, files)
    set_times(game, files)
    return game


def converted_form(case, files):
    """What a whole run turns these files into, by name."""
    game = Game(case.addCleanup, files)
    code, out = run(game)
    case.assertEqual(code, 0, out)
    return contents(game.folder)


# The kill and interrupt folder: the small one with a large save last. In a
# run's order, and what each gets.
KILL_ORDER = ["a.ini", "set.ini", "b.sav", "c.sav", "d.sav", "e.sav", "f.pxsave", "z.pxsave"]
DONE = {"a.ini": "converted", "set.ini": "not a save", "b.sav": "converted",
        "c.sav": "converted", "d.sav": "already version 41", "e.sav": "rewritten",
        "f.pxsave": "converted", "z.pxsave": "converted"}
# The saves a run replaces, in its order: the Nth rename into the game
# folder and the Nth temporary file there are this list's Nth.
REPLACED = [n for n in KILL_ORDER if DONE[n] in ("converted", "rewritten")]


def kill_folder(case):
    Saves.make(case.addCleanup, large=True)
    return dict(small_folder(), **{"z.pxsave": Saves.large})


class UndoKillTest(unittest.TestCase):
    """SIGKILL at each kind of moment of a run, then --restore: every save
    its original again, bytes and time, wherever the run had sealed its
    backup; where it had not, --restore finds nothing and the saves are as
    they were. A second run after the kill, then --restore, gives back
    every original too (the killed run and the second one undone whole)."""

    def setUp(self):
        linux_build_only(self)

    def test_killed_then_undone(self):
        files = kill_folder(self)
        template = game_of(self, files)
        original = saves(template.folder)
        converted = converted_form(self, files)
        tool = os.path.basename(e2e.ARGS.tool)
        # label, calls, path, the matching call killed at (from 1), whether
        # the backup is sealed by then, how many saves are replaced by then,
        # and whether the last of them still lacks its line in the record.
        moments = [
            ("a copy's rename", RENAMES, COPY_NAMED, 3, False, 0, False),
            ("the record's sealing rename", RENAMES, RECORD_NAMED, 1, False, 0, False),
            ("the backup folder's flush after the seal", FLUSHES, BACKUP_FOLDER, 2, True, 0,
             False),
            ("the first save's temporary file", OPENS, SAVE_TEMPORARY, 1, True, 0, False),
            ("the second save's rename", RENAMES, SAVE_NAMED, 2, True, 1, False),
            # The first flush of the game folder comes before any save is
            # replaced, the second after the last one.
            ("the game folder's flush after the last rename", FLUSHES, GAME_FOLDER, 2, True,
             len(REPLACED), False),
            ("the last save's rename", RENAMES, SAVE_NAMED, len(REPLACED), True,
             len(REPLACED) - 1, False),
        ]
        report = []
        for label, calls, path, at, is_sealed, replaced, unrecorded in moments:
            with self.subTest(label):
                killed = copy_of(self, template)
                launched(self, killed, calls, path, at)
                now = contents(killed.folder)
                self.assertEqual(sealed(killed), is_sealed, "the backup's state at the kill")
                self.assertEqual(sorted(n for n in now if now[n] != original[n][0]),
                                 sorted(REPLACED[:replaced]), "the saves replaced at the kill")
                for name, data in now.items():
                    self.assertIn(data, (original[name][0], converted[name]), name)
                strays = set(os.listdir(killed.folder)) - set(files) - {tool, "Backup01"}
                self.assertTrue(all(TEMPORARY.fullmatch(n) for n in strays), strays)
                if is_sealed:
                    recorded = [f[0] for f in record(killed.path("Backup01"))[2:]]
                    self.assertEqual([n for n in REPLACED[:replaced] if n not in recorded],
                                     REPLACED[replaced - 1:replaced] if unrecorded else [],
                                     "the replaced saves the record has no line for")
                again = copy_of(self, killed)

                code, out = run(killed, "--restore")
                if is_sealed and replaced:
                    self.assertEqual((code, out), (0, restoring(REPLACED[:replaced], "Backup01")))
                else:
                    self.assertEqual((code, out), (1, lines(M["kRestoreNoBackup"])))
                assert_saves(self, saves(killed.folder), original, "after --restore")
                self.assertEqual(leftovers(killed.folder), [])

                # Killed, run again, then undone.
                self.assertEqual(run(again)[0], 0)
                self.assertEqual(contents(again.folder), converted)
                # A second run that finds every save converted keeps no copies.
                drawn = ((["Backup01"] if is_sealed and replaced else [])
                         + (["Backup02"] if replaced < len(REPLACED) else []))
                code, out = run(again, "--restore")
                self.assertEqual((code, out), (0, restoring(REPLACED, ", ".join(drawn))))
                assert_saves(self, saves(again.folder), original, "after a run and --restore")
                report.append(f"{label}: {replaced} of {len(REPLACED)} replaced, backup "
                              f"{'sealed' if is_sealed else 'not sealed'}; all back, and after "
                              f"a second run from {', '.join(drawn)}")
        print("\nkills, then --restore:\n  " + "\n  ".join(report), file=sys.stderr)


class PowerCutTest(unittest.TestCase):
    """A power cut after a kill: the lines a run appends to its record after
    the seal are not flushed, so any number of them may be lost, the last
    one even half; nor is the game folder until every save is replaced, so
    before that flush any of their renames may be lost too (each such save
    its original again, bytes and time). With the record cut back to each
    such length, and with the last renames lost, --restore gives back every
    original."""

    def setUp(self):
        linux_build_only(self)

    def test_record_cut_back_then_undone(self):
        files = kill_folder(self)
        template = game_of(self, files)
        original = saves(template.folder)
        eol = e2e.EOL
        report = []
        # label, calls, path, the matching call killed at, the saves replaced
        for label, calls, path, at, replaced_then in [
            ("killed at the fourth save's rename", RENAMES, SAVE_NAMED, 4, 3),
            ("killed at the game folder's flush after the last rename", FLUSHES, GAME_FOLDER, 2,
             len(REPLACED)),
        ]:
            killed = copy_of(self, template)
            launched(self, killed, calls, path, at)
            data = read(killed.path("Backup01", RECORD))
            # Where each line ends, and whether it is one of the copies the
            # sealed part vouches for, which come last in it.
            ends, copies = [], []
            for line in data.split(eol)[:-1]:
                ends.append((ends[-1] if ends else 0) + len(line) + len(eol))
                copies.append(line.startswith(b"copy\t"))
            self.assertTrue(any(copies), "a sealed record")
            seal = max(i for i, copy in enumerate(copies) if copy)
            ends = ends[seal:]
            cuts = [(f"{i} of {len(ends) - 1} lines after the seal", end)
                    for i, end in enumerate(ends[:-1])]
            if len(ends) > 1:
                cuts.append(("the first line after the seal half there",
                             (ends[0] + ends[1]) // 2))
            replaced = sorted(n for n, (d, _) in saves(killed.folder).items()
                              if d != original[n][0])
            self.assertEqual(replaced, sorted(REPLACED[:replaced_then]), label)
            # Renames lost with the record whole, or with its file lines.
            lost = REPLACED[replaced_then - 2:replaced_then]
            cuts += [(f"the renames of {' and '.join(lost)} lost too", ends[-1], lost),
                     (f"the renames of {' and '.join(lost)} lost, the file lines too", ends[0],
                      lost)]
            for cut, size, *renames_lost in cuts:
                with self.subTest(label, cut=cut):
                    game = copy_of(self, killed)
                    os.truncate(game.path("Backup01", RECORD), size)
                    for name in renames_lost[0] if renames_lost else []:
                        write(game.path(name), original[name][0])
                        os.utime(game.path(name), ns=(original[name][1] * 1000,) * 2)
                    still = sorted(n for n, (d, _) in saves(game.folder).items()
                                   if d != original[n][0])
                    code, out = run(game, "--restore")
                    self.assertEqual(code, 0, out)
                    if not renames_lost:
                        self.assertEqual(out, restoring(still, "Backup01"))
                    assert_saves(self, saves(game.folder), original, "after --restore")
            report.append(f"{label}: {len(replaced)} replaced; record cut to "
                          + ", ".join(c for c, *_ in cuts))
        print("\npower cuts, then --restore:\n  " + "\n  ".join(report), file=sys.stderr)


class RerunTest(unittest.TestCase):
    """Chains of runs, each started after the person fixed what stopped the
    one before; then --restore gives back every save as it was before the
    first, naming each backup it draws from, and a second --restore finds
    the saves already so."""

    @classmethod
    def setUpClass(cls):
        Saves.make(cls.addClassCleanup)

    def test_chains_undone_whole(self):
        windows = e2e.EOL == b"\r\n"

        def moved_out(name):
            # Elsewhere: for the tool, gone.
            return lambda game: os.remove(game.path(name))

        def marked_read_only(name, on):
            return lambda game: read_only(game, name, on=on)

        def killed(game):
            return launched(self, game, RENAMES, SAVE_NAMED, 3)[0]

        v22 = Saves.by_version[22]
        # label, files added to the small folder, steps: (what is done to the
        # folder first, or instead of a plain run, and the run's exit code),
        # and whether the undo script does the restore.
        rows = [
            ("a damaged save in the middle, moved out", {"m.sav": damaged()},
             [(None, 1), (moved_out("m.sav"), 0)], False),
            ("a read-only save, made writable", {"r.sav": v22},
             [(marked_read_only("r.sav", True), 0), (marked_read_only("r.sav", False), 0)],
             False),
            ("two damaged saves, moved out one at a time",
             {"m.sav": damaged(), "n.pxsave": damaged(), "p.pxsave": v22},
             [(None, 1), (moved_out("m.sav"), 1), (moved_out("n.pxsave"), 0)], False),
        ]
        if windows:
            rows.append(("a damaged save, undone by the undo script", {"m.sav": damaged()},
                         [(None, 1), (moved_out("m.sav"), 0)], True))
        else:
            rows.append(("a killed run, run again", {}, [(killed, None), (None, 0)], False))
        for label, extra, steps, by_script in rows:
            with self.subTest(label):
                self.one_chain(dict(small_folder(), **extra), steps, by_script)

    def one_chain(self, files, steps, by_script):
        game = game_of(self, files)
        original = saves(game.folder)
        drawn = []
        for number, (step, wanted) in enumerate(steps, start=1):
            before = contents(game.folder)
            if step is not None and wanted is None:
                step(game)                              # the run itself, killed
            else:
                if step is not None:
                    step(game)
                code, out = run(game)
                last = M["kConversionDone"] if wanted == 0 else M["kConversionError"]
                self.assertEqual((code, out.split(e2e.EOL)[-2:]), (wanted, [last, b""]),
                                 f"run {number}: {out!r}")
            # A run that replaced a save holds its original.
            after = contents(game.folder)
            if any(after[n] != before[n] for n in after if n in before):
                drawn.append(f"Backup{number:02d}")
        self.assertEqual(backups(game.folder), [f"Backup{n:02d}" for n in range(1, len(steps) + 1)])
        now = saves(game.folder)
        wanted = {n: original[n] for n in now}
        put_back = [n for n in now if now[n][0] != original[n][0]]
        self.assertGreater(len(drawn), 1, "a chain of runs that replaced saves")

        code, out = self.undo_script(game) if by_script else run(game, "--restore")
        self.assertEqual((code, out), (0, restoring(put_back, ", ".join(drawn))))
        assert_saves(self, saves(game.folder), wanted, "after --restore")
        self.assertEqual(run(game, "--restore"), (0, already_line(drawn)))
        assert_saves(self, saves(game.folder), wanted, "after a second --restore")
        self.assertEqual(leftovers(game.folder), [])

    def undo_script(self, game):
        """The package's undo script beside the tool, run by Wine's cmd as a
        double-click would: (exit code, stdout)."""
        source = os.path.join(e2e.HERE, "..", "..", "package", "restore.cmd")
        if not os.path.exists(source):
            self.skipTest("no undo script in the package folder")
        script = game.path(e2e.UNDO_SCRIPT)
        shutil.copy(source, script)
        # Started from elsewhere; Wine takes the script's name in UTF-8.
        done = subprocess.run(e2e.ARGS.runner + ["cmd", "/c", tool_path(script)],
                              cwd=tempfile.gettempdir(), input=b"\r\n", stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=dict(os.environ, LC_ALL="C.UTF-8"),
                              timeout=120)
        e2e.pass_on_stderr(done)
        return done.returncode, done.stdout


class ChangedSinceRunTest(unittest.TestCase):
    """A converted save the game has written since the run: --check --restore
    says so and changes nothing; --restore puts it back with the others, and
    its own backup keeps what the game wrote, its record line saying so."""

    @classmethod
    def setUpClass(cls):
        Saves.make(cls.addClassCleanup)

    def test_changed_save_is_put_back_and_kept(self):
        files = small_folder()
        game = game_of(self, files)
        original = saves(game.folder)
        self.assertEqual(run(game)[0], 0)
        write(game.path("b.sav"), Saves.other)         # the game saved into it
        before_restore = saves(game.folder)
        put_back = ["a.ini", "b.sav", "c.sav", "e.sav", "f.pxsave"]

        forecast = lambda name, text: e2e.shown(name) + M["kCheckAfterName"] + M[text]
        # What goes back, then what stays, each in a run's order.
        plan = [M["kCheckRestoreFrom"] + b"Backup01"]
        for name in in_run_order(put_back):
            # A pipe keeps the fixed verdict; a console is told b.sav changed.
            plan.append(forecast(name, "kCheckRestorePutBack"))
        for name in in_run_order(set(files) - set(put_back)):
            plan.append(forecast(name, "kCheckRestoreLeft"))
        plan.append(M["kCheckRestoreWouldBefore"] + b"Backup01" + M["kCheckRestoreWouldAfter"])
        snapshot = e2e.snapshot_of(game.folder)
        self.assertEqual(run(game, "--check", "--restore"), (0, lines(*plan)))
        self.assertEqual(e2e.snapshot_of(game.folder), snapshot, "--check changed nothing")

        self.assertEqual(run(game, "--restore"), (0, restoring(put_back, "Backup01")))
        assert_saves(self, saves(game.folder), original, "after --restore")
        assert_saves(self, saves(game.path("Backup02")),
                     {n: before_restore[n] for n in put_back}, "the restore's own backup")
        first, _, *restored, end = record(game.path("Backup02"))
        self.assertEqual(first[2:4], ["restore", "Backup01"])
        changed = {f[0]: "changed since the run" in f for f in restored if f[2] == "restored"}
        self.assertEqual(changed, {n: n == "b.sav" for n in put_back})
        self.assertEqual(end[:2], ["end", "exit 0"])


class SecondRunTest(unittest.TestCase):
    """A folder converted once, run again: no save is replaced (each keeps
    its file, bytes and time), the new backup keeps only its record, and
    --restore still gives back the originals of the first run."""

    @classmethod
    def setUpClass(cls):
        Saves.make(cls.addClassCleanup)

    def test_second_run_changes_nothing(self):
        files = small_folder()
        game = game_of(self, files)
        original = saves(game.folder)
        self.assertEqual(run(game)[0], 0)
        identity = lambda: {n: (os.stat(game.path(n)).st_ino, os.stat(game.path(n)).st_mtime_ns,
                                read(game.path(n))) for n in files}
        before = identity()

        self.assertEqual(run(game), (0, run_lines(files) + lines(M["kConversionDone"])))
        self.assertEqual(identity(), before)
        self.assertEqual(os.listdir(game.path("Backup02")), [RECORD])
        _, backup_line, *outcomes, removed, end = record(game.path("Backup02"))
        self.assertEqual(backup_line, ["backup", str(len(files)), "complete"])
        self.assertEqual([[f[0], f[2]] for f in outcomes],
                         [[n, "not a save" if n == "set.ini" else "already version 41"]
                          for n in in_run_order(files)])
        self.assertEqual(removed, ["copies removed", "no save changed"])
        self.assertEqual(end[:2], ["end", "exit 0"])

        put_back = [n for n in files if before[n][2] != original[n][0]]
        self.assertEqual(run(game, "--restore"), (0, restoring(put_back, "Backup01")))
        assert_saves(self, saves(game.folder), original, "after --restore")


class InterruptTest(unittest.TestCase):
    """SIGINT, SIGTERM or SIGHUP at a chosen call: the run finishes the file
    in hand and ends there, its record's end line saying interrupted,
    stdout's last line saying so, exit code 1 and no temporary file left;
    --restore then gives every original back."""

    def setUp(self):
        linux_build_only(self)

    def test_interrupt_ends_the_run_between_two_files(self):
        files = kill_folder(self)
        template = game_of(self, files)
        original = saves(template.folder)
        converted = converted_form(self, files)
        # label, signal, calls, path, the matching call it comes at, the last
        # file the run takes (None: the backup, which no save follows).
        rows = [
            # The third write under a temporary name there: the record's
            # first, then the first two copies'.
            ("SIGINT at the second copy's write", "INT", WRITES, COPY_TEMPORARY, 3, None),
            ("SIGTERM at the third save's temporary file", "TERM", OPENS, SAVE_TEMPORARY, 3,
             REPLACED[2]),
            ("SIGHUP at the fourth save's rename", "HUP", RENAMES, SAVE_NAMED, 4, REPLACED[3]),
        ]
        for label, signal, calls, path, at, last in rows:
            with self.subTest(label):
                game = copy_of(self, template)
                taken = KILL_ORDER[:KILL_ORDER.index(last) + 1] if last else []
                code, out = launched(self, game, calls, path, at, signal)
                # A pipe gets the lines of the files taken, no line of its own
                # for the interrupt (a console's): the record and exit code tell it.
                self.assertEqual((code, out), (1, run_lines(taken)))
                self.assertEqual(leftovers(game.folder), [])
                self.assertEqual(contents(game.folder),
                                 {n: converted[n] if n in taken else original[n][0]
                                  for n in files})
                _, backup_line, *outcomes, end = record(game.path("Backup01"))
                self.assertEqual([end[0], end[1], end[3:]], ["end", "exit 1", ["interrupted"]])
                self.assertTrue(TIME.fullmatch(end[2]), end)
                if last:
                    self.assertEqual([[f[0], f[2]] for f in outcomes],
                                     [[n, DONE[n] if n in taken else "not reached"]
                                      for n in KILL_ORDER])
                    wanted = (0, restoring([n for n in taken if n in REPLACED], "Backup01"))
                else:
                    self.assertEqual(backup_line[:3], ["backup", str(len(files)), "incomplete"])
                    self.assertEqual(os.listdir(game.path("Backup01")), [RECORD])
                    wanted = (1, lines(M["kRestoreNoBackup"]))
                self.assertEqual(run(game, "--restore"), wanted)
                assert_saves(self, saves(game.folder), original, "after --restore")


if __name__ == "__main__":
    e2e.main()
