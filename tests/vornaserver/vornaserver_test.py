"""vornaserver seen from its clients: PyVISA with its pure-Python backend
('@py') as a script would use it, and raw sockets where a test needs what
PyVISA does not offer (a source address, bytes without a newline). Each
class is one CTest case with its own cards; run one with
    python3 vornaserver_test.py Exchange"""
import re
import socket
import threading
import time
import unittest

import pyvisa

from server_harness import (Server, VORNATERM, card_env, connect, read_line, read_until_end,
                            run_wine)

_rm = None


def visa(port, timeout_ms=5000):
    global _rm
    if _rm is None:
        _rm = pyvisa.ResourceManager("@py")
    return _rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % port, read_termination="\n",
                             write_termination="\n", timeout=timeout_ms)


def wait_for(predicate, limit_s=15):
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


class Exchange(unittest.TestCase):
    CARD = 400

    @classmethod
    def setUpClass(cls):
        cls.server = Server("vornaserver_exchange", [cls.CARD]).start()
        cls.inst = visa(cls.server.ports[cls.CARD])

    @classmethod
    def tearDownClass(cls):
        cls.inst.close()
        cls.server.stop()

    def test_query_and_crlf(self):
        self.assertEqual(self.inst.query("?echo hello"), "@@@@ hello")
        self.assertTrue(self.inst.query("?ver").startswith("V1.00"))
        self.inst.write_raw(b"?echo crlf\r\n")
        self.assertEqual(self.inst.read(), "@@@@ crlf")

    def test_unasked_lines_in_card_order(self):
        self.inst.write("!send 5")
        got = [self.inst.read() for _ in range(6)]
        self.assertEqual(got, ["@@@@ SEND 5"] + ["MSG %d OF 5" % i for i in range(1, 6)])
        self.assertEqual(self.inst.query("?echo after"), "@@@@ after")

    def test_thousand_queries_none_lost(self):
        for i in range(1000):
            self.assertEqual(self.inst.query("?echo q%d" % i), "@@@@ q%d" % i)

    def test_card_line_escaped_apart_from_server_lines(self):
        # The card's line "#1 \ <BEL> end": a leading '#', a backslash and a
        # control byte come as \xHH, so no card line looks like "#ERROR".
        self.assertEqual(self.inst.query("?odd"), r"\x231 \x5C \x07 end")

    def test_bad_lines_answered_by_the_server(self):
        longest = "?echo " + "x" * 23  # 29 bytes: the most the card takes
        self.assertEqual(self.inst.query(longest), "@@@@ " + "x" * 23)
        cases = [
            (longest.encode() + b"y", "#ERROR too-long: command of 30 bytes refused: the card takes at most 29"),
            (b"?echo " + b"z" * 200, "#ERROR too-long: command of 206 bytes refused: the card takes at most 29"),
            (b"\x01?ver", "#ERROR control-byte: command refused: byte 0x01 at column 1 cannot go to the card"),
            (b"?ec\x00ho", "#ERROR control-byte: command refused: byte 0x00 at column 4 cannot go to the card"),
            (b"?echo\ta", "#ERROR control-byte: command refused: byte 0x09 at column 6 cannot go to the card"),
            (b"?echo \x7f", "#ERROR control-byte: command refused: byte 0x7F at column 7 cannot go to the card"),
            (b"?echo \x1b[A", "#ERROR control-byte: command refused: byte 0x1B at column 7 cannot go to the card"),
            (b"?ver\r\r", "#ERROR control-byte: command refused: byte 0x0D at column 5 cannot go to the card"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.inst.write_raw(line + b"\n")
                self.assertEqual(self.inst.read(), expected)
                self.assertEqual(self.inst.query("?echo ok"), "@@@@ ok")


class Exclusive(unittest.TestCase):
    CARD = 401

    def test_second_client_refused_first_goes_on_and_a_leaver_is_noticed(self):
        with Server("vornaserver_exclusive", [self.CARD]) as server:
            port = server.ports[self.CARD]
            first = visa(port)
            self.assertEqual(first.query("?echo one"), "@@@@ one")
            holder = re.findall(r"client (127\.0\.0\.1:\d+) connected", server.log())[-1]
            expected = "#ERROR in-use: card %d in use by %s" % (self.CARD, holder)
            second = visa(port)
            self.assertEqual(second.read(), expected)
            second.close()
            raw = connect(port)
            self.assertEqual(read_until_end(raw), (expected + "\n").encode())
            raw.close()
            self.assertEqual(first.query("?echo still"), "@@@@ still")
            self.assertIn("refused 127.0.0.1:", server.log())
            # A client that has closed no longer holds the card: the next,
            # connected right after, is served (several times over).
            for i in range(3):
                first.close()
                first = visa(port)
                self.assertEqual(first.query("?echo again %d" % i), "@@@@ again %d" % i)
            first.close()


class Leave(unittest.TestCase):
    CARD = 402

    def test_late_answer_of_a_client_that_left_never_reaches_the_next(self):
        with Server("vornaserver_leave", [self.CARD]) as server:
            port = server.ports[self.CARD]
            a = visa(port)
            a.write("?slow A")  # answered 300 ms later, after A has gone
            a.close()
            b = visa(port)
            self.assertEqual(b.query("?echo B"), "@@@@ B")
            b.timeout = 1000
            with self.assertRaises(pyvisa.errors.VisaIOError):
                print("unexpected:", b.read())
            self.assertEqual(b.query("?slow B"), "@@@@ SLOW B")
            b.close()
            self.assertIn('"@@@@ SLOW A" came after its client left', server.log())

    def test_client_that_only_ends_its_sending_still_gets_its_answers(self):
        # As `printf ... | nc -N` does: send, shut the sending side, read to
        # the end. The next client, connected meanwhile, gets only its own.
        with Server("vornaserver_leave", [self.CARD]) as server:
            port = server.ports[self.CARD]
            a = connect(port)
            a.sendall(b"?echo half\n?slow half\n")
            self.assertEqual(read_line(a), b"@@@@ half")
            a.shutdown(socket.SHUT_WR)
            b = visa(port)
            self.assertEqual(b.query("?echo next"), "@@@@ next")
            self.assertEqual(read_until_end(a), b"@@@@ SLOW half\n")
            a.close()
            b.close()

    def test_client_that_leaves_while_the_card_settles_gets_none_of_the_earlier_clients_lines(self):
        # A's late answer is still A's, though B leaves before it comes.
        with Server("vornaserver_leave", [self.CARD]) as server:
            port = server.ports[self.CARD]
            a = connect(port)
            a.sendall(b"?slow A\n")
            a.close()
            c = connect(port)  # sends nothing: nothing of A's reaches it
            c.shutdown(socket.SHUT_WR)
            self.assertEqual(read_until_end(c), b"")
            c.close()

    def test_script_that_ends_its_sending_gets_every_answer(self):
        # `printf ... | nc -N`: a script sent in one go and its end at once,
        # first on a card at rest, then while the card still settles after
        # a client that left in the middle of a slow answer.
        with Server("vornaserver_leave", [self.CARD]) as server:
            port = server.ports[self.CARD]
            for settling in (False, True):
                with self.subTest(settling=settling):
                    if settling:
                        a = connect(port)
                        a.sendall(b"?slow A\n")
                        a.close()
                    script = b"".join(b"?echo s%d\n" % i for i in range(60))
                    b = connect(port)
                    b.sendall(script)
                    b.shutdown(socket.SHUT_WR)
                    self.assertEqual(read_until_end(b), script.replace(b"?echo", b"@@@@"))
                    b.close()


class Bounds(unittest.TestCase):
    CARD = 403

    @classmethod
    def setUpClass(cls):
        cls.server = Server("vornaserver_bounds", [cls.CARD]).start()
        cls.port = cls.server.ports[cls.CARD]

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def assert_served(self):
        inst = visa(self.port)
        self.assertEqual(inst.query("?echo served"), "@@@@ served")
        inst.close()

    def test_line_without_newline_disconnected(self):
        s = connect(self.port)
        s.sendall(b"y" * 5000)
        self.assertEqual(read_until_end(s),
                         b"#ERROR line-limit: more than 4096 bytes without a newline: disconnected\n")
        s.close()
        self.assert_served()

    def test_command_flood_disconnected(self):
        self.flood(self.port)
        self.assert_served()

    def test_flood_on_a_fresh_card_disconnected_and_ctrl_c_still_stops(self):
        # Nothing settles here, as it does after the class's earlier
        # clients: the burst meets the commands' bound all the same.
        with Server("vornaserver_flood", [409]) as server:
            self.flood(server.ports[409])
            self.assertEqual(server.interrupt(), 0, server.log())

    def flood(self, port):
        s = connect(port)
        burst = b"?echo f\n" * 5000

        def send():
            try:
                s.sendall(burst)
            except OSError:
                pass  # the server may close before it has all

        sender = threading.Thread(target=send)
        sender.start()
        lines = read_until_end(s).decode().splitlines()
        sender.join(10)
        s.close()
        self.assertTrue(lines and lines[-1].startswith("#ERROR flood: more than 1024 commands waited"), lines[-3:])
        self.assertEqual(set(lines[:-1]) - {"@@@@ f"}, set())

    def test_client_that_does_not_read_loses_lines_not_the_card(self):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.settimeout(5)
        s.connect(("127.0.0.1", self.port))
        s.sendall(b"!send 1000\n" * 8)
        self.assertTrue(wait_for(lambda: "does not read" in self.server.log(), 30), self.server.log())
        s.sendall(b"?echo alive\n")
        data = b""
        s.settimeout(5)
        while b"@@@@ alive\n" not in data:
            chunk = s.recv(65536)
            self.assertTrue(chunk, "connection closed")
            data += chunk
        s.close()
        self.assertRegex(data.decode(), r"#ERROR dropped: \d+ card lines dropped: more than 1000 waited")
        self.assertRegex(self.server.log(), r"did not read: \d+ card lines dropped")


class Allow(unittest.TestCase):
    def test_only_allowed_sources_served(self):
        with Server("vornaserver_allow", [404]) as plain, \
                Server("vornaserver_allow2", [405], ["--allow", "127.0.0.2/31"]) as widened:
            s = connect(plain.ports[404], source="127.0.0.2")
            self.assertEqual(read_until_end(s), b"")  # closed at once, without a word
            s.close()
            self.assertTrue(wait_for(lambda: "refused 127.0.0.2:" in plain.log()), plain.log())
            self.assertIn("not an allowed address", plain.log())
            inst = visa(plain.ports[404])
            self.assertEqual(inst.query("?echo local"), "@@@@ local")
            inst.close()

            s = connect(widened.ports[405], source="127.0.0.2")
            s.sendall(b"?echo from two\n")
            self.assertEqual(read_line(s), b"@@@@ from two")
            s.close()


class Startup(unittest.TestCase):
    def test_command_lines_refused(self):
        env = card_env([], "vornaserver_startup")
        cases = [
            (["--listen", "0.0.0.0"], "--listen 0.0.0.0 is not a loopback address: name the networks that may "
                                      "connect with --allow"),
            (["--listen", "192.168.1.5", "--card", "1"], "--allow"),
            (["--card", "x"], "--card x: the card number must be 0 to 65535"),
            (["--card", "1:0"], "--card 1:0: the port must be 1 to 65535"),
            (["--card", "1", "--card", "1"], "--card 1 is named twice"),
            (["--allow", "10.0.0.0/33"], "the prefix length after / must be 0 to 32"),
            (["--allow", "::1"], "--allow ::1: not an IPv4 address or network"),
            (["--settle", "-5"], "--settle needs a time"),
            (["--frob"], "unknown option --frob"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                code, out, err = run_wine(str(SERVER_EXE), args, env)
                self.assertEqual(code, 2, err)
                self.assertIn(message, err)
                self.assertNotIn("listening", out)

    def test_help_version_and_a_card_that_cannot_be_opened(self):
        env = card_env([], "vornaserver_startup")
        code, out, _ = run_wine(str(SERVER_EXE), ["--help"], env)
        self.assertEqual(code, 0)
        self.assertIn("TCPIP0::host::PORT::SOCKET", out)
        code, out, _ = run_wine(str(SERVER_EXE), ["--version"], env)
        self.assertEqual(code, 0)
        self.assertRegex(out.strip(), r"^vornaserver \d+\.\d+\.\d+$")
        code, out, err = run_wine(str(SERVER_EXE), ["--card", "406:1"], env)  # no card 406 in the machine
        self.assertEqual(code, 1)
        self.assertIn("card 406: cannot be opened: Unable to create VornaPCI406 device!!", err)
        self.assertNotIn("listening", out)


class Stop(unittest.TestCase):
    def test_ctrl_c_closes_every_connection_and_frees_the_cards(self):
        server = Server("vornaserver_stop", [407, 408])
        try:
            server.start()
            clients = [visa(server.ports[c]) for c in (407, 408)]
            for inst in clients:
                self.assertEqual(inst.query("?echo before"), "@@@@ before")
            raw = []
            for inst in clients:  # a raw view of each connection's end
                inst.close()
            raw = [connect(server.ports[c]) for c in (407, 408)]
            for s in raw:
                s.sendall(b"?echo x\n")
                self.assertEqual(read_line(s), b"@@@@ x")
            code = server.interrupt()
            self.assertEqual(code, 0, server.log())
            for s in raw:
                self.assertEqual(read_until_end(s), b"#ERROR closing: the server is stopping\n")
                s.close()
            self.assertIn("stopped: every card closed", server.log())
            for c in (407, 408):
                code, out, err = run_wine(VORNATERM, ["--card", str(c), "?echo free"], server.env)
                self.assertEqual((code, out.strip()), (0, "@@@@ free"), err)
        finally:
            server.stop()


from server_harness import SERVER as SERVER_EXE  # noqa: E402

if __name__ == "__main__":
    unittest.main()
