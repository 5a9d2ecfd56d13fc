#!/usr/bin/env python3
"""What a person at a console reads: the lines a run adds on a terminal (the
Linux build in a pseudo-terminal, the Windows build in Wine's console on
one), their absence on a pipe, and the final wait that an Enter typed during
the run does not end.

Usage: as e2e_test.py (the same arguments); the suites are ConsoleLinesTest,
TypedEnterTest and PromptTest.
"""

import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time
import tty
import unittest

import e2e_test as e2e
from e2e_test import Game, M, Samples, mount_or_skip, read, version_of, write

def environment(locale):
    """A UTF-8 locale (so that Wine shows Japanese on the terminal); the tool
    takes its language from it."""
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES")}
    return dict(env, LANG=locale, LC_ALL=locale)


# The console's languages: Japanese, and English on any other system.
LANGUAGES = {"ja": "ja_JP.UTF-8", "en": "en_US.UTF-8"}
ENVIRONMENT = environment(LANGUAGES["ja"])
SCREEN_CONTROLS = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\x1b[=>]|\r")
# The texts only a console gets.
CONSOLE_ONLY_ENTRIES = ("BackingUp", "Skipped", "Cause", "Summary", "Originals", "PressEnter",
                        "NothingToConvert", "NothingConverted")
# A line only a pipe gets (a console is told it otherwise) is named so.
PIPE_ONLY = "pipe:"


def text(name):
    return e2e.MESSAGES[name][1].decode("utf-8")


def windows():
    return e2e.EOL == b"\r\n"


TERMINAL = object()


class Terminal:
    """The tool on a terminal of its own, read as the screen shows it."""

    def __init__(self, game, args=(), preexec_fn=None, env=None, stdout=None,
                 stderr=subprocess.DEVNULL, command=None):
        """Standard input is the terminal, and standard output unless given;
        standard error is the terminal when given as TERMINAL."""
        self.main, side = os.openpty()
        fcntl.ioctl(side, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
        if windows():
            # Wine's console switches the terminal itself; Enter pressed
            # before that must reach it as "\r".
            tty.setraw(side)
        self.tool = subprocess.Popen(command or game.command() + list(args), cwd=game.folder,
                                     stdin=side, stdout=side if stdout is None else stdout,
                                     stderr=side if stderr is TERMINAL else stderr,
                                     env=env or ENVIRONMENT, preexec_fn=preexec_fn)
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

    def type(self, keys):
        os.write(self.main, keys)

    def echoes(self):
        """Whether the terminal shows what is typed (its settings are read
        through either side)."""
        return bool(termios.tcgetattr(self.main)[3] & termios.ECHO)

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

    def test_console_lines_in_each_language_and_the_fixed_lines_on_a_pipe(self):
        save, damaged = Samples.save, Samples.save[: len(Samples.save) * 2 // 3]
        linux = not e2e.ARGS.runner

        # A line is (catalog entry, what fills its places).
        def summary(converted, current, left, backup="Backup01", not_reached=()):
            return ([("SummaryConverted", converted), ("SummaryAlreadyCurrent", current),
                     ("SummaryLeftAsIs", len(left))] + [("SummaryName", n) for n in left]
                    + ([("SummaryNotReached", len(not_reached))] if not_reached else [])
                    + [("SummaryName", n) for n in not_reached]
                    + ([("Originals", backup)] if backup else []))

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

        # label, files, setup, exit code, the screen's lines
        cases = [
            ("converted, not a save and read-only",
             {"settings.ini": b"[Settings]\r\nVolume=80\r\n", "a.sav": save, "locked.pxsave": save},
             read_only("locked.pxsave"), 0,
             [("BackingUp", "Backup01", 3), ("Converting", "settings.ini"), ("NotASave",),
              ("Converting", "a.sav"), ("Converting", "locked.pxsave"), ("SkippedReadOnly",),
              ("ConversionDone",)] + summary(1, 0, ["settings.ini", "locked.pxsave"])
             + [("PressEnter",)]),
            ("already version 41", {"current.sav": self.current}, folder("Backup01"), 0,
             [("BackingUpOne", "Backup02"), ("Converting", "current.sav"), ("ConversionDone",)]
             + summary(0, 1, [], backup=None) + [("PressEnter",)]),
            ("damaged", {"a.sav": save, "z.pxsave": damaged, "zz.pxsave": save}, None, 1,
             [("BackingUp", "Backup01", 3), ("Converting", "a.sav"), ("Converting", "z.pxsave"),
              ("ConversionError",), ("CauseDamaged",)]
             + summary(1, 0, ["z.pxsave"], not_reached=["zz.pxsave"]) + [("PressEnter",)]),
            ("nothing to convert", {"readme.txt": b"x"}, None, 0,
             [("NothingToConvert", None),
              ("NothingToConvertHintTool" if windows() else "NothingToConvertHintFolder",),
              ("NothingConverted",), (PIPE_ONLY + "ConversionDone",), ("PressEnter",)]),
            ("folder named like a save", {"a.sav": save}, folder("x.sav"), 1,
             [("BackingUp", "Backup01", 2), ("BackupCopyFailed", "x.sav"),
              ("CauseNotRegularFile",), ("PressEnter",)]),
        ]
        if linux:
            cases.append(
                ("disk full during the backup", {}, disk_full, 1,
                 [("BackingUp", "Backup01", 2), ("BackupCopyFailed", "b.sav"),
                  ("CauseDiskFull",), ("PressEnter",)]))
        runs = [(where, language) for where in ("terminal", "pipe") for language in LANGUAGES]
        for label, files, setup, code, expected in cases:
            with self.subTest(label):
                games = []
                for _ in runs:
                    game = Game(self.addCleanup, files)
                    if setup:
                        setup(game)
                    games.append(game)
                for game, (where, language) in zip(games, runs):
                    def shown(line, language):
                        entry, *args = line
                        entry = entry.removeprefix(PIPE_ONLY)
                        if args == [None]:  # the game folder, as the tool prints it
                            folder = e2e.shown(game.folder).decode()
                            args = ["Z:" + folder.replace("/", "\\") + "\\" if windows()
                                    else folder + "/"]
                        return e2e.text_of(entry, *args, language=language)
                    env = environment(LANGUAGES[language])
                    if where == "terminal":
                        terminal = Terminal(game, env=env)
                        prompt = e2e.text_of("PressEnter", language=language)
                        self.assertTrue(terminal.read_until(prompt, 120), terminal.lines())
                        terminal.press_enter()
                        got = terminal.finish()
                        wanted = [shown(line, language) for line in expected
                                  if not line[0].startswith(PIPE_ONLY)]
                        self.assertEqual((got, terminal.lines()), (code, wanted), language)
                        if language == "en":
                            # Every line readable without Japanese glyphs.
                            self.assertEqual([line for line in terminal.lines()
                                              if not line.isascii()], [])
                    else:
                        # A pipe gets the fixed Japanese lines, whatever the language.
                        wanted = [shown(line, "ja") for line in expected
                                  if not line[0].startswith(CONSOLE_ONLY_ENTRIES)]
                        self.assertEqual(game.run(env=env), (code, e2e.lines(*(
                            line.encode("cp932" if windows() else "utf-8")
                            for line in wanted))), f"pipe in {LANGUAGES[language]}")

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
        self.assertEqual(lines[at + 1], text("kSkippedKeptMetadata"))
        self.assertEqual(read(game.path("theirs.sav")), Samples.save)
        self.assertEqual(version_of(read(game.path("mine.sav"))), 41)


class RestoreConsoleTest(unittest.TestCase):
    """What a console adds to a restore and to a backup folder given to a
    run: how to go back, what to do, where it looked; a pipe gets the same
    run without those lines."""

    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def test_restore_screens(self):
        def shown_folder(game):
            folder = e2e.shown(game.folder).decode()
            return "Z:" + folder.replace("/", "\\") + "\\" if windows() else folder + "/"

        def undo_hint(name):
            # Filled in with the game folder below: on Linux the hint is the
            # whole command, the tool as started and the backup's path.
            return ("undo hint", name)

        def hint_in(game, name):
            if windows():
                return text("kUndoHintBefore") + name + text("kUndoHintAfter")
            command = f"{game.command()[-1]} --restore {game.path(name)}"
            return text("kUndoHintBefore") + command + text("kUndoHintAfter")

        def two_runs(game):
            for _ in range(2):
                assert game.run()[0] == 0
            return ["--restore"]

        def refused(game):
            assert game.run()[0] == 0
            if windows():
                from test_windows_files import attrib
                attrib(game, "+r", "b.sav")
            else:
                os.chmod(game.path("b.sav"), 0o444)
            return ["--restore"]

        def dropped(game):
            assert game.run()[0] == 0
            path = game.path("Backup01")
            return ["Z:" + path.replace("/", "\\") if windows() else path]

        def check(game):
            assert game.run()[0] == 0
            return ["--check", "--restore"]

        def changed_since(game):
            assert game.run()[0] == 0
            write(game.path("b.sav"), Samples.converted + b"played")   # the game saved into it
            return ["--check", "--restore"]

        def ninety_nine(game):
            assert game.run()[0] == 0
            for n in range(2, 100):
                os.mkdir(game.path(f"Backup{n:02d}"))
            return ["--restore"]

        restoring = lambda name: name + text("kRestoring")

        def foretold(b_verdict):
            """--check --restore's screen after one run, b.sav told by b_verdict."""
            verdict = lambda name, entry: name + text("kCheckAfterName") + text(entry)
            return [text("kCheckRestoreFrom") + "Backup01", verdict("a.sav", "kCheckRestorePutBack"),
                    verdict("b.sav", b_verdict), verdict("set.ini", "kCheckRestoreLeft"),
                    text("kCheckRestoreWouldBefore") + "Backup01" + text("kCheckRestoreWouldAfter")]
        files = {"a.sav": Samples.save, "b.sav": Samples.save, "set.ini": b"[s]\r\n"}
        # label, setup (gives the arguments), exit code, the screen (None: the
        # folder looked in), the console's own lines among them
        cases = [
            ("two runs, then --restore", two_runs, 0,
             [text("kBackingUpBefore") + "Backup03" + text("kBackingUpMiddle") + "2"
              + text("kBackingUpAfter"), restoring("a.sav"), restoring("b.sav"),
              "set.ini" + text("kRestoreLeft"),
              text("kRestoreDoneBefore") + "Backup01" + text("kRestoreDoneAfter"),
              text("kRestoreReplacedBefore") + "Backup03" + text("kRestoreReplacedAfter"),
              undo_hint("Backup03"), text("kPressEnter")], {0, 3, 5, 6, 7}),
            ("a refused restore", refused, 1,
             [text("kBackupCopyFailedBefore") + "b.sav" + text("kRestoreTargetRefusedAfter"),
              text("kCauseNoPermission"), text("kPressEnter")], {1, 2}),
            ("a backup folder dropped onto the tool", dropped, 2,
             [text("kGivenBackupFolderBefore") + "Backup01" + text("kGivenBackupFolderAfter"),
              undo_hint("Backup01"), text("kPressEnter")], {1, 2}),
            ("--check --restore", check, 0, foretold("kCheckRestorePutBack"), set()),
            ("--check --restore, a save changed since the run", changed_since, 0,
             foretold("kCheckRestoreChanged"), set()),
            ("nothing to restore", lambda game: ["--restore"], 1,
             [text("kRestoreNoBackup"), None, text("kPressEnter")], {1, 2}),
            ("99 backup folders", ninety_nine, 1,
             [text("kBackupNumbersExhausted"), text("kNumbersExhaustedAdvice"),
              text("kPressEnter")], {1, 2}),
        ]
        for label, setup, code, expected, console in cases:
            with self.subTest(label):
                games = [Game(self.addCleanup, files) for _ in ("terminal", "pipe")]
                args = [setup(game) for game in games]
                expected = [text("kRestoreLookedIn") + shown_folder(games[0]) if line is None
                            else hint_in(games[0], line[1]) if isinstance(line, tuple)
                            else line for line in expected]
                terminal = Terminal(games[0], args[0])
                if text("kPressEnter") in expected:
                    self.assertTrue(terminal.read_until(text("kPressEnter"), 120),
                                    terminal.lines())
                    terminal.press_enter()
                got = terminal.finish()
                self.assertEqual((got, terminal.lines()), (code, expected))
                if os.environ.get("SAVECONV_SHOW_SCREENS"):
                    print(f"\n== {label} (exit {got})\n" + "\n".join(terminal.lines()))

                piped = subprocess.run(games[1].command() + args[1], cwd=games[1].folder,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, timeout=120)
                wanted = [line for i, line in enumerate(expected) if i not in console]
                if label == "nothing to restore":
                    wanted = [text("kRestoreNoBackup")]
                # A pipe keeps the fixed verdict for the changed save.
                wanted = [line.replace(text("kCheckRestoreChanged"), text("kCheckRestorePutBack"))
                          for line in wanted]
                self.assertEqual((piped.returncode, piped.stdout), (code, e2e.lines(*(
                    line.encode("cp932" if windows() else "utf-8") for line in wanted))))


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


class PromptTest(unittest.TestCase):
    """The request for Enter goes where the person who presses it reads, and
    what they type during a run never shows among its lines."""

    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def terminal(self, game, *args, **kwargs):
        """A Terminal whose tool is stopped, should the case end first."""
        terminal = Terminal(game, *args, **kwargs)
        self.addCleanup(lambda: terminal.tool.poll() is None and terminal.tool.kill())
        return terminal

    def many_saves(self):
        names = [f"save{n:03d}.sav" for n in range(400)]
        return names, Game(self.addCleanup, {name: Samples.save for name in names})

    def test_output_to_a_file_keeps_exactly_its_lines(self):
        e2e.linux_build_only(self)
        names, game = self.many_saves()
        out_path = os.path.join(game.folder, "out.txt")
        with open(out_path, "wb") as out:
            terminal = self.terminal(game, stdout=out, stderr=TERMINAL)
        # Typed once the run has begun: the file shows how far it is.
        deadline = time.monotonic() + 60
        while e2e.converting(names[0]) not in read(out_path) and time.monotonic() < deadline:
            time.sleep(0.01)
        terminal.type(b"typed during the run\r")
        self.assertTrue(terminal.read_until(text("kPressEnter"), 120), terminal.lines())
        self.assertEqual(terminal.lines(), [text("kPressEnter")])
        time.sleep(1)
        self.assertIsNone(terminal.tool.poll(), "the typed Enter ended the final wait")
        terminal.press_enter()
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(read(out_path), e2e.lines(*map(e2e.converting, names),
                                                    M["kConversionDone"]))

    def test_typed_keys_are_not_shown_and_the_terminal_gets_its_echo_back(self):
        e2e.linux_build_only(self)
        names, game = self.many_saves()
        terminal = self.terminal(game)
        self.assertTrue(terminal.read_until(names[0] + text("kConverting"), 60))
        self.assertFalse(terminal.echoes())
        terminal.type(b"typedkeys")
        self.assertTrue(terminal.read_until(text("kPressEnter"), 120), terminal.lines()[-5:])
        self.assertNotIn("typedkeys", "".join(terminal.lines()))
        self.assertTrue(terminal.echoes(), "no echo at the final wait")
        terminal.press_enter()
        self.assertEqual(terminal.finish(), 0)

    def test_an_interrupt_ends_the_run_between_two_files(self):
        # A first interrupt ends the run between two files, with its line, the
        # record's end and the wait for Enter; a second one ends it at once.
        # Either way every save is whole and the terminal echoes again.
        e2e.linux_build_only(self)
        cases = [(signal.SIGINT, None), (signal.SIGTERM, None), (signal.SIGHUP, None),
                 (signal.SIGINT, signal.SIGTERM)]
        for first, second in cases:
            with self.subTest(first.name, second=second and second.name):
                names, game = self.many_saves()
                originals = {n: read(game.path(n)) for n in names}
                terminal = self.terminal(game)
                self.assertTrue(terminal.read_until(names[0] + text("kConverting"), 60))
                self.assertFalse(terminal.echoes())
                terminal.tool.send_signal(first)
                if second:
                    terminal.tool.send_signal(second)
                    self.assertEqual(terminal.tool.wait(timeout=60), -second)
                    self.assertTrue(terminal.echoes())
                    os.close(terminal.main)
                else:
                    self.assertTrue(terminal.read_until(text("kPressEnter"), 120),
                                    terminal.lines()[-8:])
                    self.assertIn(text("kInterrupted"), terminal.lines())
                    self.assertTrue(terminal.echoes())
                    terminal.press_enter()
                    self.assertEqual(terminal.finish(), 1)
                    end = read(game.path("Backup01", e2e.RECORD_FILE)).decode("utf-8")
                    self.assertEqual(end.splitlines()[-1].split("\t")[::3],
                                     ["end", "interrupted"])
                    left = [n for n in os.listdir(game.folder) if n.startswith(".saveconv-")]
                    self.assertEqual(left, [])
                converted = [n for n in names if read(game.path(n)) != originals[n]]
                self.assertLess(len(converted), len(names))
                for name in converted:
                    self.assertEqual(read(game.path(name))[:6], b"\x05\x00\x29\x00\x00\x00", name)

    def test_help_on_a_console_tells_this_build_and_the_restore(self):
        # A pipe keeps the usage's fixed lines (OptionTest); a console reads
        # what this build skips a save for and what a restore gives back.
        terminal = self.terminal(Game(self.addCleanup), ["--help"])
        self.assertEqual(terminal.finish(), 0)
        shown = terminal.lines()
        skipped = "kUsageConsoleSkippedAccessList" if windows() else "kUsageConsoleSkipped"
        self.assertIn(text("kUsageRestoreOptionConsole"), shown)
        self.assertNotIn(text("kUsageRestoreOption"), shown)
        self.assertIn(text(skipped), shown)

    def test_an_argument_error_and_a_stop_wait_for_enter(self):
        # label, arguments, standard error on the terminal, exit code, the
        # first line and the last before the request
        not_found = e2e.text_of("PathNotFound", "missing.sav")
        cases = [("a path where nothing is", ["missing.sav"], False, 2, not_found,
                  text("kUsageConsoleEnter"))]
        if not windows():
            stopped = e2e.text_of("StoppedSystem", "getcwd", ".", 2)
            cases.append(("a working folder that was deleted", None, True, 1, stopped, stopped))
        for label, args, on_error, code, first, last in cases:
            with self.subTest(label):
                game = Game(self.addCleanup)
                command = None
                if args is None:
                    work = tempfile.mkdtemp(prefix="saveconv-e2e-gone-")
                    command = (["sh", "-c", 'cd "$1" && rmdir "$1" && shift && exec "$@"', "sh",
                                work] + game.command())
                terminal = self.terminal(game, args or (), stderr=TERMINAL if on_error else
                                    subprocess.DEVNULL, command=command)
                self.assertTrue(terminal.read_until(text("kPressEnter"), 60), terminal.lines())
                shown = terminal.lines()
                self.assertEqual((shown[0], shown[-2], shown[-1]),
                                 (first, last, text("kPressEnter")))
                time.sleep(1)
                self.assertIsNone(terminal.tool.poll(), "it did not wait for Enter")
                terminal.press_enter()
                self.assertEqual(terminal.finish(), code)


if __name__ == "__main__":
    e2e.main()
