"""Online play end to end: the signalling server, a host game and a guest
game as three processes inside a private network namespace with only
loopback up (so the peers meet on host candidates, with no STUN server).
The host opens a room ("-server ... -online"), the guest joins it with the
printed room code ("-online-join"), reads the host's data through the
remote files over data channels, and both play the first level of the
game's data set in lock step; a scripted key walks the guest's player, and
their world-state logs (FEROX_STATE_LOG) agree on every tick both
executed.  One row joins a game already running, one waits in the host's
lobby until the guest is in, one plays through the transport's fault
wrapper.  Every run has a wall-clock limit and stops only the processes it
started.

    online_lockstep_test.py FEROX DATA_DIR WORK_DIR SIGNAL_SERVER

Prints "skipped=<reason>" and passes when no private network can be made.
"""

import os
import re
import subprocess
import time

import netproc
from netproc import NetCase, Machine

QUIT_TICK = 260      # the tick at which every machine asks to end


class OnlineLockStep(NetCase):

    def start_signal_server(self):
        """The signalling server on a port of its choosing; its address."""
        port_file = self.work / "signal.port"
        self.work.mkdir(parents=True)
        out = open(self.work / "signal.txt", "w")
        self.addCleanup(out.close)
        server = subprocess.Popen([str(self.signal_server), "--port", "0", "--port-file", str(port_file)],
                                  env=dict(os.environ), stdout=out, stderr=subprocess.STDOUT)

        def stop():
            if server.poll() is None:
                server.kill()
                server.wait()
        self.addCleanup(stop)
        while not port_file.exists() and server.poll() is None and time.monotonic() < self.deadline:
            time.sleep(0.02)
        self.assertTrue(port_file.exists(), (self.work / "signal.txt").read_text())
        return f"ws://127.0.0.1:{port_file.read_text().strip()}"

    def run_row(self, name, host_script, faults=None):
        self.begin(name)
        # The settings name the server: no option needed for it.
        signal = f"signal_server = \"{self.start_signal_server()}\"\n"
        host = Machine(self, "host", netproc.HOST_ID, ["-server", "NetTest", "-online"], host_script, faults,
                       settings=signal)
        self.machines.append(host)
        room = re.compile(r"Online room code: ([A-Z2-9]{6})\n")
        self.expect(host, room)
        code = room.search(host.output()).group(1)
        guest = Machine(self, "guest", netproc.CLIENT_IDS[0], ["-online-join", code.lower()],
                        f"60 press 100\n160 release 100\n{QUIT_TICK} quit\n", faults, settings=signal)
        self.machines.append(guest)
        self.expect_exit(host)
        # A guest that is behind finds the host gone and goes back to its
        # menu, where no tick runs: it is ended as a player ends it.
        self.end_in_menu(guest)
        for text in ("WebRTC: signaling welcome accepted (client)", "Client registration complete"):
            self.assertIn(text, guest.output(), guest.tail())
        self.agree(host, guest)
        self.ran_no_tick_past(guest, host)
        self.no_divergence()
        return host, guest

    def test_guest_joins_a_running_game(self):
        self.run_row("running", f"1 start\n{QUIT_TICK} quit\n")

    def test_host_waits_in_its_lobby_for_the_guest(self):
        host, guest = self.run_row("lobby", f"2 start\n{QUIT_TICK} quit\n")
        # Both machines played from the first tick on: the host from tick 1,
        # which it steps before the players of its lobby are spawned, the
        # guest from tick 2, the first after the snapshot it joined with.
        self.assertIn("1", netproc.read_state_log(host.state_log))
        self.assertEqual(min(int(t) for t in netproc.read_state_log(guest.state_log)), 2)

    def test_loss_delay_duplication_and_reordering(self):
        host, guest = self.run_row("faults", f"1 start\n{QUIT_TICK} quit\n",
                                   "seed=7,loss=0.05,dup=0.02,delay=20,jitter=30")
        both = host.output() + guest.output()
        self.assertTrue("Missed packet, requesting resend" in both or "stale" in both)


if __name__ == "__main__":
    netproc.main("signal_server")
