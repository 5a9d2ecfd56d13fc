#!/usr/bin/env python3
"""The Windows build under Wine with files that Windows marks or holds: a
hidden or read-only save, and a save another program holds open for a while.

Usage: as e2e_test.py (the same arguments, with --runner, and --hold for the
helper program that holds a file open); the suites are AttributeTest,
LeftoverTest, HeldFileTest and KillTest.
"""

import os
import subprocess
import sys
import time
import unittest

import e2e_test as e2e
from e2e_test import Game, M, Samples, files_in, lines, read, version_of

HOLD = None


def windows_build_only(case):
    if e2e.EOL != b"\r\n":
        case.skipTest("Windows file attributes and sharing")


def attrib(game, *arguments):
    """Wine's attrib in the game folder: the flag letters of one file, or
    none when given flags to set."""
    done = subprocess.run(e2e.ARGS.runner + ["attrib", *arguments], cwd=game.folder,
                          capture_output=True, check=True, timeout=60)
    return sorted(set(done.stdout.decode("ascii", errors="replace").split("Z:")[0]) - {" "})


def temporary_files(folder):
    return [n for n in os.listdir(folder) if n.startswith(".saveconv-") or n.endswith(".tmp")]


class AttributeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def setUp(self):
        windows_build_only(self)

    def test_hidden_and_system_saves_keep_them_and_read_only_is_skipped(self):
        cases = {"plain.sav": [], "hidden.sav": ["+h"], "system.sav": ["+s", "+h"],
                 "locked.sav": ["+r"]}
        game = Game(self.addCleanup, {name: Samples.save for name in cases})
        for name, flags in cases.items():
            for flag in flags:  # Wine's attrib sets one flag per call
                attrib(game, flag, name)
            self.assertEqual([f for f in attrib(game, name) if f in "HSR"],
                             sorted(f[1].upper() for f in flags))
        code, out = game.run()
        self.assertEqual(code, 0, out)
        self.assertTrue(out.endswith(lines(M["kConversionDone"])))
        for name, flags in cases.items():
            with self.subTest(name):
                shown = attrib(game, name)
                self.assertEqual([f for f in shown if f in "HSR"],
                                 sorted(f[1].upper() for f in flags))
                converted = version_of(read(game.path(name))) == 41
                self.assertEqual(converted, "+r" not in flags)
        self.assertEqual(read(game.path("locked.sav")), Samples.save)
        self.assertEqual(temporary_files(game.folder), [])


class LeftoverTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def setUp(self):
        windows_build_only(self)

    def test_temporary_files_go_from_the_game_and_backup_folders_however_young(self):
        # Under the folder's lock no other run can be writing one.
        game = Game(self.addCleanup, {"a.sav": Samples.save})
        os.mkdir(game.path("Backup01"))
        hours_ago = time.time() - 2 * 3600
        for folder in (game.folder, game.path("Backup01")):
            for name in (".saveconv-abc123", ".saveconv-young1", ".saveconv-abc.tmp"):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(b"left by a killed run")
            os.utime(os.path.join(folder, ".saveconv-abc123"), (hours_ago, hours_ago))
        code, out = game.run()
        self.assertEqual(code, 0, out)
        for folder in (game.folder, game.path("Backup01")):
            self.assertEqual(temporary_files(folder), [".saveconv-abc.tmp"], folder)


# The tool's waits for a held file, in all.
RETRY_SECONDS = 0.05 + 0.1 + 0.2 + 0.4 + 0.8


def run_beside(game, holder):
    """Runs the tool while the holder holds b.sav: (exit code, stdout,
    seconds from b.sav's line to the next, and whether the holder had said
    it lets go by then). The holder says so before it lets go, so a line the
    tool could print only once it had the file comes after that; Wine's
    start-up time is left out."""
    os.set_blocking(holder.stdout.fileno(), False)
    said = b""
    stamps = []
    with subprocess.Popen(game.command(), cwd=game.folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as tool:
        for line in iter(tool.stdout.readline, b""):
            said += holder.stdout.read() or b""
            stamps.append((time.monotonic(), line, b"letting go" in said))
        code = tool.wait(timeout=300)
    out = b"".join(line for _, line, _ in stamps)
    held = lines(e2e.converting("b.sav"))
    at = [i for i, (_, line, _) in enumerate(stamps) if line == held]
    if not at or at[0] + 1 >= len(stamps):
        return code, out, None, None
    (start, _, _), (end, _, let_go) = stamps[at[0]], stamps[at[0] + 1]
    return code, out, end - start, let_go


class HeldFileTest(unittest.TestCase):
    """b.sav held open by another program while the tool runs, beside a.sav
    and c.sav."""

    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def setUp(self):
        windows_build_only(self)
        if not HOLD:
            self.skipTest("no --hold helper")

    def held_run(self, ms, mode, *extra):
        """The tool's run while the helper holds b.sav: from before the tool
        starts until ms after the tool begins to replace it ("replace"), or
        after the backup folder appears ("backup"), or for ms from the start
        ("open"); with ms "input", until the tool has ended."""
        game = Game(self.addCleanup, {n: Samples.save for n in ("a.sav", "b.sav", "c.sav")})
        if "read-only" in extra:
            attrib(game, "+r", "b.sav")
            extra = tuple(e for e in extra if e != "read-only")
        with subprocess.Popen(e2e.ARGS.runner + [HOLD, "b.sav", str(ms), mode, *extra],
                              cwd=game.folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL) as holder:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            result = run_beside(game, holder)
            holder.stdin.close()
            self.assertEqual(holder.wait(timeout=300), 0)
        return (game,) + result

    def test_held_for_a_moment_is_still_converted(self):
        names = ["a.sav", "b.sav", "c.sav"]
        cases = [
            ("replace held 0.3 s", 300, "replace"),
            ("replace held 1 s", 1000, "replace"),
            ("read and backup held 1 s", 1000, "backup", "write"),
        ]
        for label, ms, *how in cases:
            with self.subTest(label):
                game, code, out, spent, let_go = self.held_run(ms, *how)
                print(f"{label}: {spent:.2f} s on b.sav", file=sys.stderr)
                order = e2e.listing_order(self, names, out)
                self.assertEqual((code, out),
                                 (0, lines(*map(e2e.converting, order), M["kConversionDone"])))
                for name in names:
                    self.assertEqual(version_of(read(game.path(name))), 41, name)
                self.assertEqual(files_in(game.path("Backup01")),
                                 {n: Samples.save for n in names})
                self.assertEqual(temporary_files(game.folder), [])
                if how[0] == "replace":
                    self.assertTrue(let_go, "b.sav was replaced before the holder let go")

    def test_held_longer_than_the_waits_ends_the_run_with_the_original_intact(self):
        game, code, out, spent, let_go = self.held_run("input", "replace")
        print(f"held: {spent:.2f} s on b.sav", file=sys.stderr)
        reported = [l[: -len(M["kConverting"])].decode() for l in out.split(b"\r\n")
                    if l.endswith(M["kConverting"])]
        self.assertEqual(reported[-1], "b.sav")
        self.assertEqual((code, out), (1, lines(*map(e2e.converting, reported),
                                                M["kConversionError"])))
        self.assertEqual(read(game.path("b.sav")), Samples.save)
        self.assertEqual(files_in(game.path("Backup01")),
                         {n: Samples.save for n in ("a.sav", "b.sav", "c.sav")})
        self.assertEqual(temporary_files(game.folder), [])
        self.assertFalse(let_go)
        self.assertGreater(spent, RETRY_SECONDS - 0.05, "it gave up before the waits were over")

    def test_held_sharing_writes_but_not_deletion_is_in_use(self):
        # As a game may hold its save: the replacement is refused with an
        # access denial, which is the holder, not a permission the player
        # lacks.
        game, code, out, _, _ = self.held_run("input", "replace", "share-write")
        self.assertEqual(code, 1, out)
        self.assertTrue(out.endswith(lines(e2e.converting("b.sav"), M["kConversionError"])), out)
        self.assertEqual(read(game.path("b.sav")), Samples.save)
        record = read(game.path("Backup01", e2e.RECORD_FILE)).decode("utf-8-sig")
        [line] = [l.split("\t") for l in record.split("\r\n") if l.startswith("b.sav\t")]
        self.assertEqual(line[2:6], ["conversion error", "in use", "SetFileInformationByHandle",
                                     "code 5"])
        self.assertEqual(temporary_files(game.folder), [])

    def test_read_only_save_held_during_the_backup_is_backed_up_after_the_waits(self):
        # What refused the copy (another program's hold) decides the wait,
        # not the save's read-only attribute.
        game, code, out, _, _ = self.held_run(300, "backup", "write", "read-only")
        order = e2e.listing_order(self, ["a.sav", "b.sav", "c.sav"], out)
        self.assertEqual((code, out),
                         (0, lines(*map(e2e.converting, order), M["kConversionDone"])))
        self.assertEqual(files_in(game.path("Backup01")),
                         {n: Samples.save for n in ("a.sav", "b.sav", "c.sav")})
        self.assertEqual(read(game.path("b.sav")), Samples.save)
        self.assertEqual(temporary_files(game.path("Backup01")), [])

    def test_read_only_save_held_throughout_is_skipped(self):
        game, code, out, _, let_go = self.held_run("input", "open", "read-only")
        order = e2e.listing_order(self, ["a.sav", "b.sav", "c.sav"], out)
        self.assertEqual((code, out),
                         (0, lines(*map(e2e.converting, order), M["kConversionDone"])))
        self.assertEqual(read(game.path("b.sav")), Samples.save)
        self.assertFalse(let_go)


def run_killed_when(command, cwd, moment):
    """Runs command in cwd until moment(stdout so far) holds, then kills it
    (SIGKILL): the output, and whether it was still running when killed."""
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = bytearray()
    os.set_blocking(process.stdout.fileno(), False)
    alive = False
    while process.poll() is None:
        out += process.stdout.read() or b""
        if moment(bytes(out)):
            alive = process.poll() is None
            break
    process.kill()
    process.wait()
    os.set_blocking(process.stdout.fileno(), True)
    out += process.stdout.read()
    process.stdout.close()
    return bytes(out), alive


class KillTest(unittest.TestCase):
    """A run killed while it writes a backup copy or a converted save leaves
    no temporary file: each is marked for deletion until the moment it takes
    its name, so the system removes it with the run. Every save is its
    original or its converted form."""

    @classmethod
    def setUpClass(cls):
        # Large saves, so that each copy and each conversion is written in
        # many pieces and a kill lands while one is part-written.
        game = Game(cls.addClassCleanup)
        subprocess.run(e2e.ARGS.runner + [e2e.ARGS.make_samples, ".", "--versions", "20",
                                          "--scale", "40"],
                       cwd=game.folder, check=True, stdout=subprocess.DEVNULL, timeout=120)
        [name] = [n for n in os.listdir(game.folder) if n.endswith(".sav")]
        cls.save = read(game.path(name))
        code, _ = game.run()
        assert code == 0, code
        cls.converted = read(game.path(name))

    def setUp(self):
        windows_build_only(self)

    def test_killed_at_several_moments_leaves_no_temporary_file(self):
        names = [f"save{n}.sav" for n in range(6)]
        backup = lambda game: game.path("Backup01")

        def part_written(folder, whole):
            """Whether a temporary file there holds some of its bytes but not
            all: it is being written, well after its mark and before the mark
            is cleared for its rename."""
            for name in temporary_files(folder) if os.path.isdir(folder) else []:
                try:
                    if 0 < os.path.getsize(os.path.join(folder, name)) < whole:
                        return True
                except FileNotFoundError:
                    pass
            return False

        def copying(game, out):
            """A copy part-written, before any copy has its name (the record,
            written whole, has its own by then)."""
            folder = backup(game)
            return (os.path.exists(os.path.join(folder, e2e.RECORD_FILE))
                    and not any(n in names for n in os.listdir(folder))
                    and part_written(folder, len(self.save)))

        moments = [
            ("a copy half-made", copying),
            ("the first save half-written",
             lambda game, out: part_written(game.folder, len(self.converted))),
            ("a later save half-written", lambda game, out: out.count(b"\r\n") >= 3
             and part_written(game.folder, len(self.converted))),
        ]
        temporary_in = lambda folder: os.path.isdir(folder) and bool(temporary_files(folder))
        for label, moment in moments:
            with self.subTest(label):
                # A busy machine may hold the watcher back past a moment; the
                # run is then tried again in a fresh folder.
                for _ in range(5):
                    game = Game(self.addCleanup, {name: self.save for name in names})
                    out, killed = run_killed_when(game.command(), game.folder,
                                                  lambda out: moment(game, out))
                    if killed:
                        break
                self.assertTrue(killed, f"every run ended before it was killed: {out!r}")
                # The server closes a killed program's files once it notices.
                for _ in range(600):
                    if not temporary_in(game.folder) and not temporary_in(backup(game)):
                        break
                    time.sleep(0.1)
                self.assertEqual(temporary_files(game.folder), [])
                if os.path.isdir(backup(game)):
                    self.assertEqual(temporary_files(backup(game)), [])
                for name in names:
                    self.assertIn(read(game.path(name)), (self.save, self.converted), name)


def main():
    global HOLD
    HOLD = e2e.take_path_option("--hold")
    e2e.main()


if __name__ == "__main__":
    main()
