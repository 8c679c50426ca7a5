"""Joining a game found on the local network from the title menu as a
person does, in a private network namespace with only loopback up.

A host is started from the command line, without a window, and announces
itself on the local network.  The joining machine is the real game in a
window on an X display of its own (Xvfb), driven with real keys and clicks
(xdotool) and looked at through the screenshots Print Screen writes.  From
the title menu its Multiplayer button opens the multiplayer screens; the
main screen finds the host and shows a button for it; a click chooses it;
the join form shows the host's address; a name is typed into the form's
field and OK is clicked.  The host still answers, so the game restarts as
a client and joins the host's lobby, whose start is pressed by the host's
scripted player (the one seam, FEROX_TEST_SCRIPT).  Both play, the joiner
walks its player with a held key, and their world-state logs
(FEROX_STATE_LOG) agree on every tick both executed.  The joiner is ended
by its close box and exits cleanly; its settings hold the name typed.

    menu_join_test.py FEROX DATA_DIR WORK_DIR

Skipped (the output says "skipped=") without a private network, Xvfb,
xdotool or Pillow.  Every wait has a limit; only the processes started
here are stopped.
"""

import sys
import time
import tomllib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from xsession import wait_until  # noqa: E402
from menu_window import (CH, CW, LIMIT, NET_H, NET_W, PORT, GameWindow, MenuCase,  # noqa: E402
                         agree, last_run, machine_dir, main, output, start_headless)

HOST_NAME = "CoopHost"
PLAYER_NAME = "Wanderer"
PLAYED = 300          # ticks the joiner plays before its window is closed


def text_colour(shot, box):
    """The brightest colour inside box of a picture: the colour the
    screens draw text in, over darker backgrounds and shadows."""
    colours = shot.crop(box).getcolors(maxcolors=1 << 16) or []
    return max(colours, key=lambda c: (sum(c[1]), c[0]))[1] if colours else None


def cells(shot, left, top, count, colour):
    """The pixels of each of count character cells of a line of text, from
    (left, top): the set of places in the cell drawn in colour."""
    px = shot.load()
    out = []
    for i in range(count):
        out.append(frozenset((dx, dy) for dy in range(CH) for dx in range(CW)
                             if px[left + i * CW + dx, top + dy] == colour))
    return out


def shows_text(shot, text, left, top):
    """Whether the line of text drawn from (left, top) reads as text: a
    cell is empty exactly where text has a space, and two cells look alike
    exactly where text has the same character twice.  The font's glyphs
    are not known here, but the pattern of a text's repeats is its own."""
    colour = text_colour(shot, (left, top, left + len(text) * CW, top + CH))
    if colour is None:
        return False
    got = cells(shot, left, top, len(text), colour)
    for i, a in enumerate(text):
        if (a == " ") != (not got[i]):
            return False
        for j in range(i):
            if (a == text[j]) != (got[i] == got[j]):
                return False
    # Nothing of the colour in the cells just outside the line.
    return not any(cells(shot, left - CW, top, 1, colour)[0] | cells(shot, left + len(text) * CW, top, 1, colour)[0])


class MenuJoin(MenuCase):
    def wait_for_text(self, game, name, text, left, top):
        """Screenshots until one shows text at (left, top); that one."""
        seen = []

        def shown():
            seen.append(game.shot(name))
            return shows_text(seen[-1], text, left, top)
        game.x.wait_until(shown, f"{text!r} on the screen ({name})", game.proc)
        return seen[-1]

    def test_a_host_found_on_the_network_is_joined_from_the_menu_and_played_in_lock_step(self):
        # The host, announcing on the local network; once two players are
        # in, its lobby's start is pressed.
        hostdir = machine_dir(self.work, "host", "0" * 31 + "1")
        (hostdir / "script.txt").write_text("2 start\n")
        host = start_headless(self, hostdir, self.game_argv("-server", HOST_NAME))
        wait_until(lambda: "Updated player count to 1" in output(hostdir), "host lobby", LIMIT, host)

        joindir = machine_dir(self.work, "joiner", "0123456789abcdef0123456789abcdef")
        game = GameWindow(self, joindir, self.work, self.game_argv())
        x0, y0 = game.x0, game.y0
        xres = game.picture[0]
        cx = (xres + 1) // 2
        screen = game.open_multiplayer()

        # The main screen finds the host: the search line gives way to a
        # button with the host's name and where it answered from, centred
        # on the first row.
        label = f"{HOST_NAME} (127.0.0.1)"
        bx, by = cx - (len(label) * CW + 7) // 2, y0 + 25
        found = self.wait_for_text(game, "found", label, bx + 3, by + 4)

        # A click on it opens the join form, which shows the address the
        # game will join, whatever the host calls itself.
        game.click((cx, by + (CH + 6) // 2))
        form = game.screen("join_form", "join form", before=found, box=game.below_search_line())
        address = f"127.0.0.1:{PORT}"
        mid = x0 + NET_W // 2
        form = self.wait_for_text(game, "join_form", address, mid - (len(address) * CW + 1) // 2, y0 + 50)

        # The name field takes the focus when clicked; what it holds is
        # rubbed out and the name typed in.
        game.click((mid, y0 + 80 + CH // 2 + 2))
        game.x.xdotool("key", "--delay", "40", *["BackSpace"] * 20)
        game.x.xdotool("type", "--delay", "120", PLAYER_NAME)
        time.sleep(0.5)
        game.screen("typed", "the name typed", before=form, box=(x0, y0 + 78, x0 + NET_W, y0 + 80 + CH + 6))

        # OK (the image button at the form's foot) confirms; the host still
        # answers, so the game starts again as a client and joins it.
        log = joindir / "state.log"
        joined_from = log.stat().st_size if log.exists() else 0
        game.click((x0 + 63 + (32 + 6) // 2, y0 + NET_H - 20 - CH + (16 + 6) // 2))
        wait_until(lambda: "Client registration complete" in game.output(), "the join", LIMIT, game.proc)
        wait_until(lambda: "Game start wait ended by host" in output(hostdir), "the host's start", LIMIT, host)

        # The joiner plays: its player walks while a key is held.
        wait_until(lambda: len(last_run(log, joined_from)) >= 60, "the joiner's first ticks", LIMIT, game.proc)
        game.x.focus("^Ferox$", game.proc)
        game.x.hold("d", 1.5)
        wait_until(lambda: len(last_run(log, joined_from)) >= PLAYED, f"{PLAYED} ticks played", LIMIT * 2,
                   game.proc)
        game.shot("playing")

        # The joiner is ended by its close box and exits cleanly; then the
        # host, as its own close would.
        self.assertIsNone(host.poll(), output(hostdir)[-3000:])
        self.assertEqual(game.close(), 0, game.output()[-3000:])
        host.terminate()
        self.assertEqual(host.wait(timeout=LIMIT), 0, output(hostdir)[-3000:])

        agree(self, last_run(hostdir / "state.log"), last_run(log, joined_from), output(hostdir) + game.output(),
              at_least=PLAYED - 60)

        # The name typed reached the joiner's settings.
        with open(joindir / "save" / "settings.toml", "rb") as f:
            saved = tomllib.load(f)
        self.assertEqual(saved["multiplayer"]["player_name"], PLAYER_NAME)


if __name__ == "__main__":
    main()
