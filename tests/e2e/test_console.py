#!/usr/bin/env python3
"""What a person at a console reads: the lines a run adds on a terminal (the
Linux build in a pseudo-terminal, the Windows build in Wine's console on
one), their absence on a pipe, and the final wait that an Enter typed during
the run does not end.

Usage: as e2e_test.py (the same arguments); the suites are ConsoleLinesTest
and TypedEnterTest.
"""

import fcntl
import os
import re
import select
import struct
import subprocess
import termios
import time
import tty
import unittest

import e2e_test as e2e
from e2e_test import Game, M, Samples, mount_or_skip, read, version_of, write

# A UTF-8 locale, so that Wine shows Japanese on the terminal.
ENVIRONMENT = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
SCREEN_CONTROLS = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\x1b[=>]|\r")
# The texts only a console gets.
CONSOLE_ONLY = ("kBackingUpBefore", "kSkippedReadOnly", "kSkippedOwner", "kCause",
                "kSummary", "kOriginalsBefore", "kPressEnter", "kNothingToConvertBefore")


def text(name):
    return e2e.MESSAGES[name][1].decode("utf-8")


def windows():
    return e2e.EOL == b"\r\n"


def console_only(line):
    return any(line.startswith(text(n)) for n in e2e.MESSAGES if n.startswith(CONSOLE_ONLY))


class Terminal:
    """The tool on a terminal of its own, read as the screen shows it."""

    def __init__(self, game, args=(), preexec_fn=None):
        self.main, side = os.openpty()
        fcntl.ioctl(side, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
        if windows():
            # Wine's console switches the terminal itself; Enter pressed
            # before that must reach it as "\r".
            tty.setraw(side)
        self.tool = subprocess.Popen(game.command() + list(args), cwd=game.folder, stdin=side,
                                     stdout=side, stderr=subprocess.DEVNULL, env=ENVIRONMENT,
                                     preexec_fn=preexec_fn)
        os.close(side)
        self.screen = b""

    def lines(self):
        shown = SCREEN_CONTROLS.sub("", self.screen.decode("utf-8", errors="replace"))
        return [line for line in shown.split("\n") if line.strip()]

    def read_until(self, wanted, seconds):
        """Reads until the line wanted is on the screen; whether it came."""
        deadline = time.monotonic() + seconds
        while wanted not in self.lines():
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not self.read(remaining):
                return False
        return True

    def read(self, seconds):
        if not select.select([self.main], [], [], seconds)[0]:
            return False
        try:
            data = os.read(self.main, 65536)
        except OSError:  # the terminal closed with the program
            return False
        self.screen += data
        return bool(data)

    def press_enter(self):
        os.write(self.main, b"\r")

    def finish(self, seconds=60):
        """Reads what is left and waits for the tool: its exit code."""
        deadline = time.monotonic() + seconds
        while self.tool.poll() is None and time.monotonic() < deadline:
            self.read(0.2)
        while self.read(0.2):
            pass
        if self.tool.poll() is None:
            self.tool.kill()
        code = self.tool.wait()
        os.close(self.main)
        return code


class ConsoleLinesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)
        game = Game(cls.addClassCleanup, {"a.sav": Samples.save})
        assert game.run()[0] == 0
        cls.current = read(game.path("a.sav"))

    def test_console_lines_and_their_absence_on_a_pipe(self):
        converting = lambda name: name + text("kConverting")
        save, damaged = Samples.save, Samples.save[: len(Samples.save) * 2 // 3]
        linux = not e2e.ARGS.runner

        def summary(converted, current, left, backup="Backup01"):
            return ([text("kSummaryConverted") + f"{converted}" + text("kSummaryCount"),
                     text("kSummaryAlreadyCurrent") + f"{current}" + text("kSummaryCount"),
                     text("kSummaryLeftAsIs") + f"{len(left)}" + text("kSummaryCount")]
                    + [text("kSummaryNameIndent") + n for n in left]
                    + [text("kOriginalsBefore") + backup + text("kOriginalsAfter")])

        def backing_up(count, backup="Backup01"):
            return (text("kBackingUpBefore") + backup + text("kBackingUpMiddle") + f"{count}"
                    + text("kBackingUpAfter"))

        def read_only(name):
            return lambda game: os.chmod(game.path(name), 0o444)

        def folder(name):
            return lambda game: os.mkdir(game.path(name))

        def disk_full(game):
            # Room left for a copy of the small save, not of the large one.
            page, large = 4096, os.urandom(1 << 18)
            size = os.path.getsize(game.tool) + len(save) + len(large) + 64 * page
            mount_or_skip(self, ["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs",
                                 game.folder], game.folder, "a small file system")
            e2e.shutil.copy2(game.tool, game.folder)
            write(game.path("a.sav"), save)
            write(game.path("b.sav"), large)
            vfs = os.statvfs(game.folder)
            keep = -(-len(save) // page) * page + len(large) // 2
            write(game.path("filler"), b"\0" * (vfs.f_bavail * vfs.f_frsize - keep))

        nothing_folder = None  # the game folder, as the tool prints it
        # label, files, setup, exit code, the screen's lines
        cases = [
            ("converted, not a save and read-only",
             {"settings.ini": b"[Settings]\r\nVolume=80\r\n", "a.sav": save, "locked.pxsave": save},
             read_only("locked.pxsave"), 0,
             [backing_up(3), converting("settings.ini"), text("kNotASave"), converting("a.sav"),
              converting("locked.pxsave"), text("kSkippedReadOnly"), text("kConversionDone")]
             + summary(1, 0, ["settings.ini", "locked.pxsave"]) + [text("kPressEnter")]),
            ("already version 41", {"current.sav": self.current}, folder("Backup01"), 0,
             [backing_up(1, "Backup02"), converting("current.sav"), text("kConversionDone")]
             + summary(0, 1, [], "Backup02") + [text("kPressEnter")]),
            ("damaged", {"a.sav": save, "z.pxsave": damaged, "zz.pxsave": save}, None, 1,
             [backing_up(3), converting("a.sav"), converting("z.pxsave"),
              text("kConversionError"), text("kCauseDamaged")]
             + summary(1, 0, ["z.pxsave", "zz.pxsave"]) + [text("kPressEnter")]),
            ("nothing to convert", {"readme.txt": b"x"}, None, 0,
             [nothing_folder, text("kConversionDone"), text("kPressEnter")]),
            ("folder named like a save", {"a.sav": save}, folder("x.sav"), 1,
             [backing_up(2), text("kBackupCopyFailedBefore") + "x.sav"
              + text("kBackupCopyFailedAfter"), text("kCauseNotRegularFile"),
              text("kPressEnter")]),
        ]
        if linux:
            cases.append(
                ("disk full during the backup", {}, disk_full, 1,
                 [backing_up(2), text("kBackupCopyFailedBefore") + "b.sav"
                  + text("kBackupCopyFailedAfter"), text("kCauseDiskFull"),
                  text("kPressEnter")]))
        for label, files, setup, code, expected in cases:
            with self.subTest(label):
                games = []
                for _ in ("terminal", "pipe"):
                    game = Game(self.addCleanup, files)
                    if setup:
                        setup(game)
                    games.append(game)
                if expected[0] is None:
                    shown = e2e.shown(games[0].folder).decode()
                    if windows():
                        shown = "Z:" + shown.replace("/", "\\") + "\\"
                    else:
                        shown += "/"
                    expected = [text("kNothingToConvertBefore") + shown
                                + text("kNothingToConvertAfter")] + expected[1:]
                terminal = Terminal(games[0])
                self.assertTrue(terminal.read_until(text("kPressEnter"), 120), terminal.lines())
                terminal.press_enter()
                got = terminal.finish()
                self.assertEqual((got, terminal.lines()), (code, expected))

                # A pipe gets the same run without the console's lines.
                piped = games[1].run()
                wanted = [line for line in expected if not console_only(line)]
                self.assertEqual(piped, (code, e2e.lines(*(
                    line.encode("cp932" if windows() else "utf-8") for line in wanted))))

    def test_save_whose_owner_cannot_be_kept(self):
        e2e.linux_build_only(self)
        game = Game(self.addCleanup, {"mine.sav": Samples.save, "theirs.sav": Samples.save})
        for path in (game.folder, game.path("mine.sav")):
            os.chown(path, 65534, 65534)
        os.chmod(game.folder, 0o755)

        def other_user():
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)

        terminal = Terminal(game, preexec_fn=other_user)
        self.assertTrue(terminal.read_until(text("kPressEnter"), 120), terminal.lines())
        terminal.press_enter()
        self.assertEqual(terminal.finish(), 0)
        lines = terminal.lines()
        at = lines.index("theirs.sav" + text("kConverting"))
        self.assertEqual(lines[at + 1], text("kSkippedOwner"))
        self.assertEqual(read(game.path("theirs.sav")), Samples.save)
        self.assertEqual(version_of(read(game.path("mine.sav"))), 41)


class TypedEnterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def test_enter_typed_during_the_run_does_not_end_the_wait(self):
        names = [f"save{n:03d}.sav" for n in range(400)]
        game = Game(self.addCleanup, {name: Samples.save for name in names})
        terminal = Terminal(game)
        # Typed while the backup and the first conversions are under way.
        self.assertTrue(terminal.read_until(names[0] + text("kConverting"), 60))
        terminal.press_enter()
        terminal.press_enter()
        self.assertTrue(terminal.read_until(text("kPressEnter"), 120), terminal.lines()[-5:])
        time.sleep(1.5)
        self.assertIsNone(terminal.tool.poll(), "the typed Enter ended the final wait")
        terminal.press_enter()
        self.assertEqual(terminal.finish(), 0)
        for name in names:
            self.assertEqual(version_of(read(game.path(name))), 41, name)


if __name__ == "__main__":
    e2e.main()
