"""Lock step between separate processes of the real game, in a private
network namespace with only loopback up, on the game's own data set: a
host and one or two clients play its first level with its own start-up
script and player, scripted keys walk the clients' players, and their world-state logs agree on every tick all of
them executed.  Rows: clean; with the transport's fault wrapper
(FEROX_TEST_NETFAULTS) losing, delaying, duplicating and reordering
datagrams; three players started together from the host's lobby; a player
joining a game two others are already playing; a machine forced out of
step, noticed and brought back by a reload.  Each client reports how long
its input took to come back merged; the rows print those figures.

    lockstep_processes_test.py FEROX DATA_DIR WORK_DIR
"""


import netproc
from netproc import NetCase, input_latency

QUIT_TICK = 260      # the tick at which every machine asks to end
WALK = f"60 press 100\n160 release 100\n{QUIT_TICK} quit\n"


def report_latency(row, clients):
    for c in clients:
        lat = input_latency(c)
        if lat:
            print(f"latency {row} {c.name}: {lat['ticks']} ticks, median {lat['median'] / 1000:.1f} ms, "
                  f"mean {lat['mean'] / 1000:.1f} ms, 95th percentile {lat['p95'] / 1000:.1f} ms, "
                  f"max {lat['max'] / 1000:.1f} ms", flush=True)


class LockStep(NetCase):
    def finish(self, host, clients):
        """The host ends at QUIT_TICK; a client that is behind finds it gone
        and goes back to its menu."""
        self.expect_exit(host)
        for c in clients:
            self.end_in_menu(c)
            self.assertIn("Client registration complete", c.output(), c.tail())
            self.ran_no_tick_past(c, host)

    def measure_traffic(self, row, host, clients):
        """Prints the bytes and packets per tick per client of a stretch of
        play once every client is in (a figure, not a check)."""
        last = clients[-1]
        self.expect_tick(last, 0)
        start = min(int(t) for t in netproc.read_state_log(last.state_log)) + 20
        end = min(start + 100, QUIT_TICK - 10)
        if end - start < 30:
            return
        self.expect_tick(last, start)
        before, first = netproc.loopback_traffic(), netproc.max_tick(last.state_log)
        self.expect_tick(last, end)
        after, final = netproc.loopback_traffic(), netproc.max_tick(last.state_log)
        per_tick, packets = netproc.traffic_per_tick(before, after, final - first, len(clients))
        print(f"traffic {row}: {per_tick:.1f} bytes and {packets:.2f} packets per tick per client "
              f"(sent and received, ticks {first}-{final})", flush=True)

    def two_machines(self, row, faults):
        self.begin(row)
        host = self.host(f"1 start\n{QUIT_TICK} quit\n", faults)
        self.expect(host, "Game start wait complete")
        client = self.client(1, WALK, faults)
        self.measure_traffic(row, host, [client])
        self.finish(host, [client])
        self.agree(host, client)
        self.no_divergence()
        report_latency(row, [client])
        return host, client

    def test_clean(self):
        self.two_machines("clean", None)

    def test_loss_delay_duplication_and_reordering(self):
        host, client = self.two_machines("faults", "seed=7,loss=0.05,dup=0.02,delay=20,jitter=30")
        # The faults were there and were repaired.
        both = host.output() + client.output()
        self.assertTrue("Missed packet, requesting resend" in both or "stale" in both)

    def test_three_players_from_the_lobby(self):
        self.begin("three")
        host = self.host(f"3 start\n{QUIT_TICK} quit\n")
        self.expect(host, "Opening multiplayer lobby")
        a = self.client(1, WALK)
        self.expect(a, "Client registration complete")
        b = self.client(2, f"90 press 101\n200 release 101\n{QUIT_TICK} quit\n")
        self.expect(host, "Game start wait complete")
        self.measure_traffic("three", host, [a, b])
        self.finish(host, [a, b])
        for c in (a, b):
            self.assertIn("Host started the game", c.output(), c.tail())
        # Everyone played from the first ticks on.
        self.agree(host, a, at_least=200)
        self.agree(host, b, at_least=200)
        self.no_divergence()
        report_latency("three", [a, b])

    def test_a_late_join_reloads_everyone_onto_the_hosts_level(self):
        self.begin("late")
        quit_tick = 420
        host = self.host(f"1 start\n{quit_tick} quit\n")
        self.expect(host, "Game start wait complete")
        a = self.client(1, f"60 press 100\n160 release 100\n{quit_tick} quit\n")
        self.expect_tick(a, 100)
        b = self.client(2, f"{quit_tick - 60} press 101\n{quit_tick} quit\n")
        self.finish(host, [a, b])
        # The second join reloaded the first client too; it stayed in step
        # across it, and the newcomer is in step from its first tick.
        self.assertGreaterEqual(host.output().count("Server-side reload"), 2, host.tail())
        self.assertGreaterEqual(a.output().count("Client-side reload"), 2, a.tail())
        self.agree(host, a, at_least=300)
        self.agree(host, b, at_least=40)
        first = min(int(t) for t in netproc.read_state_log(b.state_log))
        self.assertLessEqual(first, netproc.max_tick(host.state_log))
        self.no_divergence()

    def test_a_forced_divergence_is_repaired_by_a_reload(self):
        self.begin("desync")
        host = self.host(f"1 start\n{QUIT_TICK} quit\n")
        self.expect(host, "Game start wait complete")
        client = self.client(1, f"60 press 100\n100 desync\n160 release 100\n{QUIT_TICK} quit\n")
        self.finish(host, [client])
        # Both noticed, on the same packet.
        for m in (host, client):
            self.assertIn("out of sync", m.output(), m.tail())
        self.assertGreaterEqual(client.output().count("Client-side reload"), 2, client.tail())
        # Out of step from the forced change until the reload ...
        first = netproc.read_state_log(host.state_log)
        other = netproc.read_state_log(client.state_log)
        differ = sorted((int(t) for t in set(first) & set(other) if first[t] != other[t]))
        self.assertTrue(differ, "the forced change did not show in the logs")
        self.assertGreaterEqual(differ[0], 100)
        # ... and in step on every tick after it.
        self.agree(host, client, at_least=60, after=differ[-1], last=True)
        self.assertLess(differ[-1], 140, f"still out of step at tick {differ[-1]}")


if __name__ == "__main__":
    netproc.main()
