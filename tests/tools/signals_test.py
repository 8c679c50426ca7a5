"""SIGTERM and SIGINT, sent the way a supervisor, `timeout` or a person at a
terminal sends them, in child processes:
- the wrappers (`tools/dev exec`, the build root's entry) become the
  command, so a signal sent to the wrapper reaches the program;
- the program ends at once at the -lisp prompt and in a long script.

    signals_test.py SOURCE_DIR FEROX_EXECUTABLE WORK_DIR

WORK_DIR must lie inside SOURCE_DIR (the build tree does): the build root's
entry shows the host's /tmp to nobody.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from entry_support import private_mount_namespace

SRC = Path(sys.argv[1])
FEROX = Path(sys.argv[2])
WORK = Path(sys.argv[3])
LIMIT = 20  # seconds that a step may take before it counts as hung


class Child:
    """A process this test started, ended by pid whatever happens."""

    def __init__(self, argv, **kw):
        self.proc = subprocess.Popen(argv, **kw)

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            if predicate():
                return
            if self.proc.poll() is not None:
                raise AssertionError(f"ended ({self.proc.returncode}) before {what}")
            time.sleep(0.05)
        raise AssertionError(f"no {what} within {LIMIT} s")

    def status_after(self, sig):
        self.proc.send_signal(sig)
        try:
            return self.proc.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.proc.stdin:
            self.proc.stdin.close()


class Case(unittest.TestCase):
    def setUp(self):
        WORK.mkdir(parents=True, exist_ok=True)
        self.dir = Path(tempfile.mkdtemp(dir=WORK))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def start(self, argv, **kw):
        child = Child(argv, **kw)
        self.addCleanup(child.close)
        return child


class WrappersBecomeTheCommand(Case):
    """The command must be the very process that was started, so that a
    signal sent to the wrapper is a signal sent to the command."""

    def check(self, argv_before, env=None):
        pidfile = self.dir / "pid"
        command = ["/bin/bash", "-c", 'echo $$ >"$1.tmp" && mv "$1.tmp" "$1" && exec sleep 600', "_", str(pidfile)]
        child = self.start(argv_before + command, env=env, cwd=self.dir)
        child.wait_for(pidfile.exists, "command start")
        self.assertEqual(int(pidfile.read_text()), child.proc.pid, "the wrapper stayed between")
        self.assertEqual(child.status_after(signal.SIGTERM), -signal.SIGTERM)

    def test_dev_exec(self):
        self.check([str(SRC / "tools/dev"), "exec"], env=dict(os.environ, FEROX_INSIDE="1"))

    def test_build_root_entry(self):
        # Entering needs a mount namespace: root's, or a user namespace's
        # (which a chroot may not make); elsewhere there is nothing to test.
        # The running system serves as the root to enter.
        unshare = private_mount_namespace()
        if unshare is None:
            self.skipTest("no mount namespace can be made here")
        self.check(unshare + [
                    str(SRC / "tools/buildroot-enter"), "/", str(SRC)],
                   env=dict(os.environ, FEROX_WD=str(self.dir)))


# An expression that never ends: `i` never reaches 1.
ENDLESS = "(do ((i 0 (+ i 0))) ((eq i 1)) nil)\n"


class ProgramEndsOnSignals(Case):
    def start_prompt(self, name):
        run = self.dir / name
        home = run / "home"
        home.mkdir(parents=True)
        env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home), XDG_CONFIG_HOME=str(home),
                   FEROX_SAVE_PATH=f"{home}/", SDL_VIDEO_DRIVER="dummy", SDL_AUDIO_DRIVER="dummy")
        self.out, self.err = run / "out", run / "err"
        with open(self.out, "wb") as out, open(self.err, "wb") as err:
            child = self.start([str(FEROX), "-lisp"], stdin=subprocess.PIPE, stdout=out, stderr=err,
                               env=env, cwd=run)
        child.wait_for(lambda: "Lisp> " in self.err.read_text(errors="replace"), "prompt")
        return child

    def test_at_the_prompt_and_in_a_long_script(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            for where in ("prompt", "script"):
                with self.subTest(signal=sig.name, where=where):
                    child = self.start_prompt(f"{sig.name}-{where}")
                    if where == "script":
                        child.proc.stdin.write(b"(print 12345)\n" + ENDLESS.encode())
                        child.proc.stdin.flush()
                        child.wait_for(lambda: "12345" in self.out.read_text(errors="replace"), "script start")
                        time.sleep(0.3)
                        self.assertIsNone(child.proc.poll())
                    # Standard input stays open: the prompt would wait forever.
                    self.assertEqual(child.status_after(sig), -sig, self.err.read_text(errors="replace")[-2000:])
                    child.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
