"""Hosting a co-op game from the title menu as a person does, and a second
machine joining it, in a private network namespace with only loopback up.

The host is the real game in a window on an X display of its own (Xvfb),
driven with real keys and clicks (xdotool) and looked at through the
screenshots Print Screen writes.  From the title menu its Multiplayer
button opens the multiplayer screens; there the host button opens the host
form, Co-op is clicked, a game name is typed into its field and OK
confirms.  The game restarts as a host and waits in its lobby.  The second
machine is started from the command line to join the host's address
("-net"), without a window.  Once both are in, the lobby's start is pressed
by the scripted player (the one seam, FEROX_TEST_SCRIPT); both play the
level and their world-state logs (FEROX_STATE_LOG) agree on every tick
both executed.  The host's window is then closed by its close box.

    menu_host_test.py FEROX DATA_DIR WORK_DIR

Skipped (the output says "skipped=") without a private network, Xvfb,
xdotool or Pillow.  Every wait has a limit; only the processes started
here are stopped.
"""

import subprocess
import sys
import time
import tomllib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from xsession import wait_until  # noqa: E402
from menu_window import (CH, CW, LIMIT, PORT, GameWindow, MenuCase, agree,  # noqa: E402
                         last_run, machine_dir, main, output, start_headless)

CLIENT_QUIT = 300     # the tick at which the joining machine leaves
GAME_NAME = "MenuGame"


class MenuHost(MenuCase):
    def test_a_coop_game_hosted_from_the_menu_is_joined_and_played_in_lock_step(self):
        hostdir = machine_dir(self.work, "host", "0" * 31 + "1")
        # Once two players are in, the lobby's start is pressed.
        (hostdir / "script.txt").write_text("2 start\n")
        game = GameWindow(self, hostdir, self.work, self.game_argv())
        x0, y0 = game.x0, game.y0
        screen = game.open_multiplayer()
        below = game.below_search_line()

        # The main screen: no widget is active at first; Tab reaches the
        # host button, Return presses it.
        game.x.key("Tab", "Return")
        form = game.screen("host_form", "host form", before=screen, box=below)

        # The host form: the game mode's Co-op button, right of Deathmatch
        # (below the "game_mode" label at the left column's top).  At this
        # picture size the form is arranged tighter than at larger ones:
        # its columns start one line under the background's top, the left
        # one far enough left to leave room for the right one.
        xl, yt = x0 + 9, y0 + CH + 4
        box_y = yt + CH + 2
        coop = (xl + 10 * CW + 8 + (5 * CW + 6) // 2, box_y + (CH + 6) // 2)
        game.click(coop)
        form = game.screen("coop_form", "Co-op chosen", before=form, box=below)

        # The game name's field (the second field below the mode) takes
        # the focus when clicked; what it holds is rubbed out and the name
        # typed in.
        name_y = box_y + CH + 6 + 4 + CH + 7
        game.click((xl + 4, name_y + CH // 2 + 2))
        game.x.xdotool("key", "--delay", "40", *["BackSpace"] * 20)
        game.x.xdotool("type", "--delay", "120", GAME_NAME)
        time.sleep(0.5)
        game.screen("typed", "the name typed", before=form, box=(xl, name_y, xl + 200, name_y + CH + 6))

        # OK confirms, reached by keyboard: a click on the bare background
        # (above the columns) leaves the field, then the chain starts at
        # cancel and its next is OK.  The game starts again as a host and
        # waits in its lobby for the players.
        game.click((x0 + 4, y0 + 4))
        game.x.key("Tab", "Tab", "Return")
        wait_until(lambda: "Updated player count to 1" in game.output(), "host lobby", LIMIT, game.proc)
        game.shot("lobby")

        # The second machine joins the host's address.
        cdir = machine_dir(self.work, "client", "0123456789abcdef0123456789abcdef")
        (cdir / "script.txt").write_text(f"60 press 100\n160 release 100\n{CLIENT_QUIT} quit\n")
        client = start_headless(self, cdir, self.game_argv("-net", f"127.0.0.1:{PORT}"))
        try:
            client.wait(timeout=LIMIT * 2)
        except subprocess.TimeoutExpired:
            self.fail(f"the joining machine still runs:\n{output(cdir)[-3000:]}")
        self.assertIn("Client registration complete", output(cdir), output(cdir)[-3000:])

        # The host is ended through its close box (it may first wait for
        # the machine that left) and exits cleanly.
        self.assertIsNone(game.proc.poll(), game.output()[-3000:])
        self.assertEqual(game.close(), 0, game.output()[-3000:])
        hout = game.output()
        self.assertIn("Game start wait ended by host", hout, hout[-3000:])

        agree(self, last_run(hostdir / "state.log"), last_run(cdir / "state.log"), hout + output(cdir))

        # The form's choices reached the host: the name typed, and a co-op
        # level set on the first level of the list.
        with open(hostdir / "save" / "settings.toml", "rb") as f:
            saved = tomllib.load(f)
        self.assertEqual(saved["multiplayer"]["server_name"], GAME_NAME)
        levelset = (hostdir / "save" / "addon" / "deathmat" / "levelset.lsp").read_bytes()
        self.assertEqual(levelset, b"(setq net_levels '(\"levels/level00.spe\"))\n\0")


if __name__ == "__main__":
    main()
