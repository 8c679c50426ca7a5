"""What the tests that drive a real window share: an X display of their own
(Xvfb, which picks a free display number itself and writes it to a pipe,
since picking one here would race with other tests starting theirs), the
processes a test starts (each stopped at its end, and only those), keys
sent with xdotool, the game's screenshots read with Pillow, waits for a
screen before the keys meant for it, a window closed as its close box
closes it, and a limit on every wait.

    session = XSession(test_case, limit=90)
    game = session.start([...], env=session.env)
    session.focus("^Ferox$", game)
    menu = session.wait_for_screen(game, shot, keep, "title menu")
    session.press(game, shot, keep, menu, "Down", "Return")
"""

import ctypes
import ctypes.util
import os
import shutil
import subprocess
import time


def wait_until(predicate, what, limit, proc=None):
    """Waits for predicate() to hold; fails after limit seconds, or at once
    when proc ends first."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if predicate():
            return
        if proc is not None and proc.poll() is not None:
            raise AssertionError(f"{what}: the process ended ({proc.returncode})")
        time.sleep(0.05)
    raise AssertionError(f"no {what} within {limit} s")


def missing_tools(*tools):
    """The first of the programs (or "Pillow") not installed, else None."""
    for tool in tools:
        if tool == "Pillow":
            try:
                import PIL.Image  # noqa: F401
            except ImportError:
                return tool
        elif not shutil.which(tool):
            return tool
    return None


def start_process(test, argv, **kw):
    """Starts a process that the test's clean-up stops (terminate, then kill)."""
    proc = subprocess.Popen(argv, **kw)

    def stop():
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    test.addCleanup(stop)
    return proc


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class XSession:
    """An Xvfb display for one test; env holds what a program needs to use it
    (the base given, PATH kept, DISPLAY and, with an authority file,
    XAUTHORITY set)."""

    def __init__(self, test, limit, screen="800x600x24", base_env=None, auth=None, log=None):
        self.test = test
        self.limit = limit
        read_end, write_end = os.pipe()
        argv = ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", screen]
        if auth is not None:
            argv += ["-auth", str(auth)]
        out = log if log is not None else subprocess.DEVNULL
        self.xvfb = self.start(argv, pass_fds=(write_end,), stdout=out, stderr=out, env=base_env)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number.isdigit():
            raise AssertionError(f"Xvfb gave no display ({self.xvfb.poll()})")
        self.display = f":{number}"
        self.env = dict(base_env) if base_env is not None else {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self.env["DISPLAY"] = self.display
        if auth is not None:
            self.env["XAUTHORITY"] = str(auth)

    def start(self, argv, **kw):
        return start_process(self.test, argv, **kw)

    def wait_until(self, predicate, what, proc=None):
        wait_until(predicate, what, self.limit, proc)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=self.limit,
                              capture_output=True, text=True).stdout

    def key(self, *keys, pause=0.3):
        """Each key pressed and released in turn, with a pause after each."""
        for k in keys:
            self.xdotool("key", "--delay", "150", k)
            time.sleep(pause)

    def hold(self, key, seconds):
        self.xdotool("keydown", key)
        time.sleep(seconds)
        self.xdotool("keyup", key)

    def chord(self, *keys, seconds=0.4):
        """Keys held together (the first pressed first), then let go in
        reverse."""
        for k in keys:
            self.xdotool("keydown", k)
        time.sleep(seconds)
        for k in reversed(keys):
            self.xdotool("keyup", k)

    def window(self, name, visible=True):
        """The first window whose name matches, or None (not up yet)."""
        found = subprocess.run(["xdotool", "search", *(["--onlyvisible"] if visible else []), "--name", name],
                               env=self.env, timeout=self.limit, capture_output=True, text=True)
        ids = found.stdout.split() if found.returncode == 0 else []
        return ids[0] if ids else None

    def focus(self, name, proc):
        """Gives the input focus to the program's window, which takes it once
        viewable (there is no window manager to give it).  The window may be
        made anew while a renderer starts: the one there once the program
        has settled is focused again."""
        def focused():
            w = self.window(name)
            return w is not None and subprocess.run(["xdotool", "windowfocus", w], env=self.env,
                                                    timeout=self.limit, capture_output=True).returncode == 0
        self.wait_until(focused, "window with the input focus", proc)
        time.sleep(1.0)
        self.wait_until(focused, "window with the input focus", proc)

    def screenshot(self, proc, shot, keep):
        """Presses Print Screen, waits for the program to write the file shot,
        keeps a copy at keep and returns it as an RGB picture."""
        from PIL import Image
        if shot.exists():
            shot.unlink()
        self.xdotool("key", "Print")
        self.wait_until(lambda: shot.exists() and shot.stat().st_size > 0, "screenshot", proc)
        time.sleep(0.2)  # the file is moved into place whole; let the program go on
        shutil.copy(shot, keep)
        with Image.open(shot) as im:
            return im.convert("RGB").copy()

    def wait_for_screen(self, proc, shot, keep, what, before=None, box=None, shows=None):
        """Takes screenshots (see screenshot) until the screen differs from
        before (inside box, when given), shows what shows(picture) looks
        for, and stays so from one screenshot to the next, so drawn whole
        rather than caught on the way; returns that picture.  A person
        waits so for a screen before pressing the keys meant for it: keys
        sent while a slow program has yet to show it can go to the screen
        before, or nowhere."""
        def part(im):
            return (im if box is None else im.crop(box)).tobytes()
        seen = []

        def ready():
            im = self.screenshot(proc, shot, keep)
            fits = (before is None or part(im) != part(before)) and (shows is None or shows(im))
            still = fits and bool(seen) and seen[-1].tobytes() == im.tobytes()
            seen[:] = [im] if fits else []
            return still
        self.wait_until(ready, what, proc)
        return seen[-1]

    def press(self, proc, shot, keep, before, *keys, drawn=True):
        """Each key in turn, the next once the program has handled the last:
        a screenshot was taken after it (the program handles its keys in
        turn, Print Screen after the key) and, when the key's answer is
        drawn, one that changed from the screen before it (see
        wait_for_screen).  Returns the last screen.  For keys such as a
        menu's direction keys, which move the mouse pointer: its motion
        comes back to the program as an event, and a key sent before that
        event (Return, say) would go to the button left behind."""
        for k in keys:
            self.key(k)
            if drawn:
                before = self.wait_for_screen(proc, shot, keep, f"answer to {k} on the screen", before=before)
            else:
                before = self.screenshot(proc, shot, keep)
        return before

    def close_window(self, name):
        """Asks the window to close as its close box does: the window
        manager's delete message (WM_DELETE_WINDOW), sent with the X
        library itself since no window manager runs here."""
        w = self.window(name, visible=False)
        if w is None:
            raise AssertionError(f"no window {name} to close")
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_Event)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            raise AssertionError(f"cannot open display {self.display}")
        try:
            ev = _Event()
            ev.xclient.type = 33  # ClientMessage
            ev.xclient.display = dpy
            ev.xclient.window = int(w)
            ev.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            ev.xclient.format = 32
            ev.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            ev.xclient.data[1] = 0  # CurrentTime
            if not x11.XSendEvent(dpy, int(w), 0, 0, ctypes.byref(ev)):
                raise AssertionError("the delete message was not sent")
            x11.XFlush(dpy)
        finally:
            x11.XCloseDisplay(dpy)
