"""Players coming and going in a network game of separate processes of the
real game on its own data set, in a private network namespace with only
loopback up: a client ending its game (it leaves cleanly), a client killed
outright, a client stopped for some seconds and then let go on, and the
host ending the game (its clients are told and leave).  The machines that play on stay in lock
step (their world-state logs agree on every tick they all executed) and
every process ends cleanly.

    lifecycle_processes_test.py FEROX DATA_DIR WORK_DIR
"""

import os
import re
import signal
import time

import netproc
from netproc import NetCase

QUIT_TICK = 300


class Lifecycle(NetCase):
    def three_playing(self, row, b_script):
        """A host and two clients started together from the lobby; the host
        and the first client play to QUIT_TICK."""
        self.begin(row)
        host = self.host(f"3 start\n{QUIT_TICK} quit\n")
        self.expect(host, "Opening multiplayer lobby")
        a = self.client(1, f"60 press 100\n160 release 100\n{QUIT_TICK} quit\n")
        self.expect(a, "Client registration complete - assigned number: 1")
        b = self.client(2, b_script)
        self.expect(b, "Client registration complete - assigned number: 2")
        self.expect(host, "Game start wait complete")
        return host, a, b

    def the_rest_go_on(self, host, a, gone_after):
        """Host and first client reach the end in step; the one that went
        was in step as long as it played."""
        self.expect_exit(host)
        self.end_in_menu(a)
        self.agree(host, a, at_least=250)
        last = netproc.max_tick(a.state_log)
        self.assertGreaterEqual(last, QUIT_TICK - 1, f"the first client stopped at tick {last}")
        # Both executed the removal on the same tick: the logs agree on it.
        self.assertIn("Removing client 2", host.output(), host.tail())
        self.assertLess(netproc.max_tick(self.machines[2].state_log), gone_after + 40)

    def test_a_client_leaving_cleanly(self):
        host, a, b = self.three_playing("leave", "80 press 101\n150 end\n")
        self.expect(b, "Clean disconnect completed")
        self.expect(host, "Client 2 requesting disconnect")
        self.the_rest_go_on(host, a, 150)
        # The one that left went back to its menu.
        self.end_in_menu(b)
        self.agree(host, b, at_least=120)
        self.no_divergence()

    def test_a_killed_client_is_dropped(self):
        host, a, b = self.three_playing("killed", "80 press 101\n")
        self.expect_tick(b, 150)
        b.proc.kill()
        b.proc.wait()
        self.expect(host, re.compile(r"Communication error with client 2|Client socket error|client 2 .*deletion"))
        self.the_rest_go_on(host, a, netproc.max_tick(b.state_log))
        self.agree(host, b, at_least=120)
        self.no_divergence()

    def test_a_stopped_client_holds_the_game_and_rejoins_the_step(self):
        self.begin("stopped")
        host = self.host(f"1 start\n{QUIT_TICK} quit\n")
        self.expect(host, "Game start wait complete")
        a = self.client(1, f"60 press 100\n200 release 100\n{QUIT_TICK} quit\n")
        self.expect_tick(a, 120)
        os.kill(a.proc.pid, signal.SIGSTOP)
        stopped_at = netproc.max_tick(a.state_log)
        time.sleep(6)
        # The host waited: it went no further than a tick past the client
        # and asked for the missing input again and again.
        held = netproc.max_tick(host.state_log)
        self.assertLessEqual(held, stopped_at + 1)
        self.assertGreaterEqual(host.output().count("Requesting tick"), 10, host.tail())
        os.kill(a.proc.pid, signal.SIGCONT)
        self.expect_exit(host)
        self.end_in_menu(a)
        # The client joined a running game, later under load: it shares
        # with the host at least the ticks from shortly before the stop on.
        self.agree(host, a, at_least=QUIT_TICK - stopped_at + 20)
        self.assertNotIn("Removing client 1", host.output())
        self.no_divergence()

    def test_the_host_ending_the_game(self):
        self.begin("host-end")
        host = self.host("1 start\n200 end\n")
        self.expect(host, "Game start wait complete")
        a = self.client(1, "60 press 100\n160 release 100\n")
        # The host told the client, which left cleanly; both went back to
        # their menus.
        self.expect(a, "Received command 12 from server")
        self.expect(a, "Clean disconnect completed")
        self.expect(host, "Client 1 requesting disconnect")
        self.agree(host, a, at_least=120)
        self.assertLessEqual(netproc.max_tick(host.state_log), 201)
        self.ran_no_tick_past(a, host)
        self.end_in_menu(host)
        self.end_in_menu(a)
        self.assertNotIn("out of sync", host.output() + a.output())


if __name__ == "__main__":
    netproc.main()
