"""The host's files and its announcements, against the real game on its own
data set as host in a private network namespace with only loopback up: a
client whose data directory lacks the first level and a script gets them
from the host and plays in lock step; a hostile process probing the host's file server gets
nothing outside what the server may serve, and the server still serves
the host's own bytes afterwards; the host answers a discovery query and
nothing else.

    netfiles_processes_test.py FEROX DATA_DIR WORK_DIR
"""

import re
import socket
import struct
import time

import netproc
from netproc import NetCase

QUIT_TICK = 260
DISCOVERY_PORT = 0x9090
QUERY = b"I wanna play FEROX!"


def recv_exact(s, n):
    """n bytes, or fewer when the stream ended first."""
    b = b""
    while len(b) < n:
        part = s.recv(n - len(b))
        if not part:
            break
        b += part
    return b


def request_file(port, name, mode="rb", limit=5.0):
    """Asks the host's file server for a file: its bytes, or None when the
    server refused (closed without an answer, or answered -1)."""
    with socket.create_connection(("127.0.0.1", port), timeout=limit) as s:
        s.settimeout(limit)
        nb, mb = name.encode("latin-1"), mode.encode("latin-1")
        s.sendall(b"2" + bytes([len(nb) + 1, len(mb) + 1]) + nb + b"\0" + mb + b"\0")
        try:
            head = recv_exact(s, 8)
        except (ConnectionResetError, socket.timeout):
            return None
        if len(head) < 4 or struct.unpack("<i", head[:4])[0] < 0:
            # Nothing follows a refusal.
            try:
                rest = s.recv(64)
            except (ConnectionResetError, socket.timeout):
                rest = b""
            assert rest == b"", f"{name!r}: bytes after a refusal"
            return None
        size = struct.unpack("<i", head[4:8])[0]
        data = b""
        while len(data) < size:
            s.sendall(b"\2" + struct.pack("<i", min(65536, size - len(data))))
            n = struct.unpack("<i", recv_exact(s, 4))[0]
            assert n > 0, f"{name!r}: read answered {n}"
            data += recv_exact(s, n)
        s.sendall(b"\1")
        return data


class Files(NetCase):
    def test_a_client_without_the_level_and_a_script_gets_them_from_the_host(self):
        self.begin("missing")
        mine = self.data_copy("client-data")
        missing = ["levels/level00.spe", "lisp/behaviour.lsp"]
        for name in missing:
            (mine / name).unlink()
        host = self.host(f"1 start\n{QUIT_TICK} quit\n")
        self.expect(host, "Game start wait complete")
        client = self.client(1, f"60 press 100\n160 release 100\n{QUIT_TICK} quit\n", data=mine)
        self.expect_tick(client, 80)
        # What the host served this client is the host's own bytes.
        opened = re.findall(r"open file (\S+), fd=\d+", (host.save / "open.log").read_text())
        for name in missing:
            if name in opened:
                self.assertEqual(request_file(self.port, name), (self.data / name).read_bytes(), name)
        self.assertIn("lisp/behaviour.lsp", opened)
        self.expect_exit(host)
        self.end_in_menu(client)
        self.agree(host, client)
        self.no_divergence()
        for name in missing:
            self.assertFalse((mine / name).exists(), f"{name} was written into the client's data")

    def test_a_hostile_probe_gets_nothing_outside_the_table(self):
        self.begin("probe")
        data = self.data_copy("host-data")
        (data / "private.txt").write_text("not for the network\n")
        host = self.host("1 start\n", data=data)
        self.expect(host, "Game start wait complete")
        (host.save / "save0001.spe").write_bytes(b"a save game")
        refused = [
            ("ferox.lsp", "wb"), ("ferox.lsp", "r+"), ("ferox.lsp", "ab"), ("ferox.lsp", "w"),
            ("../data/ferox.lsp", "rb"), ("lisp/../ferox.lsp", "rb"), ("..", "rb"),
            (str(data / "ferox.lsp"), "rb"), ("/etc/passwd", "rb"), ("art\\tiles.spe", "rb"),
            ("c:ferox.lsp", "rb"), ("settings.toml", "rb"), ("open.log", "rb"), ("save0001.spe", "rb"),
            ("netstart.spe", "rb"), ("private.txt", "rb"), ("levels", "rb"), ("", "rb"),
            ("x" * 254, "rb"), ("ferox.lsp\nopen file evil", "rb"),
        ]
        for name, mode in refused:
            with self.subTest(name=name[:40], mode=mode):
                self.assertIsNone(request_file(self.port, name, mode))
        # A request cut short and a peer that says nothing are dropped
        # without holding the host up.
        cut = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        cut.sendall(b"2\x0a\x03ferox")
        silent = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        try:
            # The host plays on meanwhile and still serves its own bytes.
            before = netproc.max_tick(host.state_log)
            self.assertEqual(request_file(self.port, "ferox.lsp"), (data / "ferox.lsp").read_bytes())
            self.assertEqual(request_file(self.port, "art/tiles.spe"), (data / "art" / "tiles.spe").read_bytes())
            self.expect_tick(host, before + 30)
        finally:
            cut.close()
            silent.close()
        log = (host.save / "open.log").read_text() if (host.save / "open.log").exists() else ""
        self.assertNotIn("\nopen file evil", "\n" + log)
        host.proc.terminate()
        self.expect_exit(host, 0, within=15)

    def test_discovery_is_answered_by_the_running_host(self):
        self.begin("discovery")
        host = self.host("1 start\n")
        self.expect(host, "Game start wait complete")
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            s.settimeout(0.5)

            def ask(query, tries=6):
                answers = []
                for _ in range(tries):
                    s.sendto(query, ("127.0.0.1", DISCOVERY_PORT))
                    try:
                        while True:
                            answers.append(s.recvfrom(1024))
                    except socket.timeout:
                        pass
                    if answers:
                        break
                return answers

            # Malformed queries are not answered.
            for q in (b"", QUERY[:-1], QUERY + b"\0", QUERY.lower(), b"Yes!.NetTest"):
                with self.subTest(query=q):
                    self.assertEqual(ask(q, tries=1), [])
            found = ask(QUERY)
            self.assertTrue(found, host.tail())
            text, sender = found[0]
            self.assertEqual(text, b"Yes!.NetTest")
            self.assertEqual(sender, ("127.0.0.1", DISCOVERY_PORT))
            # A burst of queries from one sender is answered a few times
            # only.
            time.sleep(1.1)
            for _ in range(20):
                s.sendto(QUERY, ("127.0.0.1", DISCOVERY_PORT))
            got = []
            try:
                while True:
                    got.append(s.recvfrom(1024))
            except socket.timeout:
                pass
            self.assertGreaterEqual(len(got), 1)
            self.assertLessEqual(len(got), 8)
        # The host found can be joined at the address it answered from.
        client = self.client(1, "40 quit\n")
        self.expect(client, "Client registration complete")
        self.end_in_menu(client)
        host.proc.terminate()
        self.expect_exit(host, 0, within=15)


if __name__ == "__main__":
    netproc.main()
