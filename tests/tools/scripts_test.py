"""The project's shell scripts, through their own functions on small fixtures:
the mirror the build root is made from (tools/buildroot), what entering the
root passes on and shows of the host (tools/buildroot-enter), and the
benchmark loop (tools/dev).

    scripts_test.py SOURCE_DIR
"""

import fcntl
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

SRC = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])


def call(script, snippet, *args, env=None):
    """Sources `script` and runs the bash `snippet` with `args` as $1..."""
    return subprocess.run(
        ["bash", "-c", f'source "{SRC / script}"; {snippet}', "_", *args],
        capture_output=True, text=True, env=env, timeout=60)


def write_tree(root, files):
    for name, text in files.items():
        path = Path(root) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text))


MAIN_STANZAS = """\
    Types: deb
    # http://snapshot.example/archive/debian/20250520T000000Z
    URIs: http://deb.example/debian
    Suites: bookworm bookworm-updates
    Components: main

    Types: deb
    URIs: http://deb.example/debian-security
    Suites: bookworm-security
    Components: main
"""

# (case, files under the apt folder, the mirror chosen or "" for none)
MIRROR_CASES = [
    ("one-line format", {"sources.list": "deb http://one.example/debian bookworm main\n"},
     "http://one.example/debian"),
    ("comments, deb-src, options and a trailing slash",
     {"sources.list": """\
        # deb http://commented.example/debian sid main
        deb-src http://source.example/debian sid main
        deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://options.example/debian/ sid main
        deb http://later.example/debian sid main
     """}, "http://options.example/debian"),
    ("deb822 format with a comment inside the stanza",
     {"sources.list.d/debian.sources": MAIN_STANZAS}, "http://deb.example/debian"),
    ("deb822 stanzas that are off or only for sources",
     {"sources.list.d/debian.sources": """\
        Types: deb-src
        URIs: http://source.example/debian
        Suites: sid

        Types: deb
        URIs: http://off.example/debian
        Suites: sid
        Enabled: no

        types: deb-src deb
        uris: http://lower.example/debian http://second.example/debian
        suites: sid
     """}, "http://lower.example/debian"),
    ("deb822 field folded over lines",
     {"sources.list.d/x.sources": """\
        Types: deb
        URIs:
         http://folded.example/debian
        Suites: sid
     """}, "http://folded.example/debian"),
    ("sources.list comes first, then sources.list.d by name",
     {"sources.list": "deb http://main.example/debian sid main\n",
      "sources.list.d/a.list": "deb http://a.example/debian sid main\n"},
     "http://main.example/debian"),
    ("an empty sources.list, then the first file by name",
     {"sources.list": "# nothing here\n",
      "sources.list.d/b.list": "deb http://b.example/debian sid main\n",
      "sources.list.d/a.sources": "Types: deb\nURIs: http://a.example/debian\nSuites: sid\n"},
     "http://a.example/debian"),
    ("files apt does not read are passed over",
     {"sources.list.d/cloud.list.disabled-by-farm": "deb https://cloud.example/apt cloud main\n",
      "sources.list.d/old.list.save": "deb http://save.example/debian sid main\n",
      "sources.list.d/z.list": "deb https://z.example/debian sid main\n"},
     "https://z.example/debian"),
    ("sources a bootstrap cannot fetch from are passed over",
     {"sources.list": """\
        deb cdrom:[Debian 12]/ bookworm main
        deb mirror+file:/etc/apt/mirrors.txt bookworm main
        deb file:/srv/mirror/debian bookworm main
     """}, "file:/srv/mirror/debian"),
    ("no source at all", {"sources.list": "# deb http://x.example/debian sid main\n",
                          "sources.list.d/readme.txt": "not a source\n"}, ""),
    ("no apt folder", {}, ""),
]


class MirrorChoice(unittest.TestCase):
    def test_first_deb_source_of_the_apt_configuration(self):
        for name, files, want in MIRROR_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                apt = Path(tmp) / "apt"
                if files:
                    write_tree(apt, files)
                r = call("tools/buildroot", 'host_mirror "$1"', str(apt))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.strip(), want)

    def test_the_variable_overrides_and_none_is_a_clear_failure(self):
        with tempfile.TemporaryDirectory() as tmp:
            write_tree(tmp, {"sources.list": "deb http://host.example/debian sid main\n"})
            env = dict(os.environ, FEROX_DEBIAN_MIRROR="http://chosen.example/debian")
            r = call("tools/buildroot", 'mirror "$1"', tmp, env=env)
            self.assertEqual((r.returncode, r.stdout.strip()), (0, "http://chosen.example/debian"))
            env.pop("FEROX_DEBIAN_MIRROR")
            r = call("tools/buildroot", 'mirror "$1"', tmp, env=env)
            self.assertEqual((r.returncode, r.stdout.strip()), (0, "http://host.example/debian"))
            empty = Path(tmp) / "empty"
            empty.mkdir()
            r = call("tools/buildroot", 'mirror "$1"', str(empty), env=env)
            self.assertNotEqual(r.returncode, 0)
            self.assertEqual(r.stdout, "")
            self.assertIn("FEROX_DEBIAN_MIRROR", r.stderr)


class OldRootVersions(unittest.TestCase):
    def test_only_versions_that_nothing_uses_are_removed(self):
        with tempfile.TemporaryDirectory() as tmp:
            versions = Path(tmp)
            for name in ("current", "used", "unused", "building.new"):
                (versions / name / "usr").mkdir(parents=True)
            (versions / "unused.lock").write_text("")
            # A run of the "used" version holds its lock, shared, as every
            # command in a root does (here this process stands for it).
            held = open(versions / "used.lock", "w")
            self.addCleanup(held.close)
            fcntl.flock(held, fcntl.LOCK_SH)
            r = call("tools/buildroot", 'versions=$1; root=$1/current; drop_unused_versions', str(versions))
            self.assertEqual(r.returncode, 0, r.stderr)
            left = sorted(p.name for p in versions.iterdir() if p.is_dir())
            self.assertEqual(left, ["building.new", "current", "used"])


class RootEntryPlan(unittest.TestCase):
    """What a command in the root gets of the caller's environment."""

    def plan(self, env):
        r = call("tools/buildroot-enter",
                 'plan_entry "$1"; printf "bind %s\\n" "${binds[@]}"; printf "env %s\\n" "${vars[@]}";'
                 ' echo "private $runtime_private"', "/src/tree",
                 env={"PATH": os.environ["PATH"], **env})
        self.assertEqual(r.returncode, 0, r.stderr)
        binds, variables, private = [], {}, None
        for line in r.stdout.splitlines():
            kind, _, rest = line.partition(" ")
            if kind == "bind" and rest:
                binds.append(rest)
            elif kind == "env" and rest:
                k, _, v = rest.partition("=")
                variables[k] = v
            elif kind == "private":
                private = rest == "1"
        return binds, variables, private

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        t = Path(self.tmp.name)
        self.home = t / "home"
        self.runtime = t / "run"
        self.pulse = t / "pulse-elsewhere" / "native"
        for d in (self.home, self.runtime, self.pulse.parent):
            d.mkdir()
        self.pulse.write_text("")
        self.xauth = t / "xauth-cookie"
        self.xauth.write_text("key")

    def test_the_desktop_reaches_the_root(self):
        x11 = Path("/tmp/.X11-unix")
        binds, v, private = self.plan({
            "HOME": str(self.home), "DISPLAY": ":7", "XAUTHORITY": str(self.xauth),
            "WAYLAND_DISPLAY": "wayland-1", "XDG_RUNTIME_DIR": str(self.runtime),
            "PULSE_SERVER": f"unix:{self.pulse}", "FEROX_BIND_HOME": "1"})
        for name, value in [("DISPLAY", ":7"), ("XAUTHORITY", str(self.xauth)), ("WAYLAND_DISPLAY", "wayland-1"),
                            ("XDG_RUNTIME_DIR", str(self.runtime)), ("PULSE_SERVER", f"unix:{self.pulse}"),
                            ("HOME", str(self.home))]:
            self.assertEqual(v.get(name), value, name)
        for path in (self.home, self.xauth, self.runtime, self.pulse):
            self.assertIn(str(path), binds)
        self.assertEqual(str(x11) in binds, x11.is_dir())
        self.assertFalse(private)

    def test_the_display_key_defaults_to_the_home_one(self):
        (self.home / ".Xauthority").write_text("key")
        binds, v, _ = self.plan({"HOME": str(self.home), "DISPLAY": ":0"})
        self.assertEqual(v.get("XAUTHORITY"), str(self.home / ".Xauthority"))
        self.assertIn(str(self.home / ".Xauthority"), binds)

    def test_without_a_desktop_nothing_of_it_is_passed(self):
        binds, v, private = self.plan({
            "HOME": str(self.home), "SSH_AUTH_SOCK": "/tmp/agent", "AWS_SECRET_ACCESS_KEY": "x",
            "LD_PRELOAD": "/evil.so", "XDG_DATA_HOME": str(self.home)})
        self.assertEqual(binds, [])
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "PULSE_SERVER", "SSH_AUTH_SOCK",
                     "AWS_SECRET_ACCESS_KEY", "LD_PRELOAD", "XDG_DATA_HOME"):
            self.assertNotIn(name, v)
        # The libraries get an empty runtime folder of the root's own.
        self.assertTrue(private)
        self.assertTrue(v["XDG_RUNTIME_DIR"].startswith("/tmp/runtime-"))
        self.assertEqual(v["HOME"], "/root")

    def test_bound_folders_must_be_absolute_and_there(self):
        data = Path(self.tmp.name) / "data"
        data.mkdir()
        binds, v, _ = self.plan({
            "HOME": str(self.home), "FEROX_BIND": f"relative/dir:{data}:/no/such/dir:{data}:/src/tree",
            "FEROX_SAVE_PATH": "", "XDG_RUNTIME_DIR": "/no/such/runtime"})
        self.assertEqual(binds, [str(data)])
        # Set but empty is passed as set.
        self.assertEqual(v.get("FEROX_SAVE_PATH"), "")
        self.assertNotEqual(v["XDG_RUNTIME_DIR"], "/no/such/runtime")


class BenchmarkLoop(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.dir = Path(self.tmp.name) / "bench"
        self.log = Path(self.tmp.name) / "log"

    def fake(self, rel, status=0, executable=True):
        path = self.dir / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(f'#!/bin/sh\necho "{rel} $*" >>"{self.log}"\nexit {status}\n')
        path.chmod(0o755 if executable else 0o644)

    def run_loop(self, *args):
        r = call("tools/dev", 'run_benchmarks "$@"', str(self.dir), *args)
        ran = self.log.read_text().splitlines() if self.log.exists() else []
        return r, ran

    def test_every_benchmark_in_every_folder_runs_with_the_filter(self):
        self.fake("bench/bench_interpreter")
        self.fake("bench/media/bench_media")
        self.fake("bench/world/deeper/bench_world")
        self.fake("bench/platform/bench_platform.cpp.o", executable=False)
        self.fake("bench/media/bench_notes", executable=False)
        self.fake("bench/helper")
        r, ran = self.run_loop("BM_Draw.*")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(ran, ["bench/bench_interpreter --benchmark_filter=BM_Draw.*",
                               "bench/media/bench_media --benchmark_filter=BM_Draw.*",
                               "bench/world/deeper/bench_world --benchmark_filter=BM_Draw.*"])
        self.log.unlink()
        r, ran = self.run_loop()
        self.assertEqual(ran, ["bench/bench_interpreter ", "bench/media/bench_media ",
                               "bench/world/deeper/bench_world "])

    def test_a_failure_stops_nothing_but_is_the_status(self):
        self.fake("a/bench_a", status=3)
        self.fake("b/bench_b")
        r, ran = self.run_loop()
        self.assertEqual(r.returncode, 3)
        self.assertEqual(len(ran), 2)

    def test_no_benchmark_is_a_failure(self):
        self.dir.mkdir()
        r, ran = self.run_loop()
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("no benchmark", r.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
