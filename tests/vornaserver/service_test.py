"""vornaserver as a service of wine's service manager: installed, started
with `net start`, seen by `sc query`, serving a PyVISA client, stopped with
`net stop` (the card free again), removed.

A service gets the service manager's environment, not the test's: it serves
card 0, the simulator's only card without settings, from a folder of its
own whose state file VornaSetup.exe configured. The service is registered
in the build tree's prefix for this test alone and removed on every path,
since an installed service would start with every later wine session.

Under wine the service manager, and the services with it, last only while
some program of the prefix runs: the wine server ends them once the last
one has ended. The test keeps a console program waiting on its input for
its whole length, as a user who runs the server as a service under wine
keeps the server alive (the README says so)."""
import os
import re
import shutil
import subprocess
import time
import unittest

import pyvisa

from server_harness import BUILD_DIR, VORNATERM, WINE_EXEC, free_port, run_wine, wine_path

SERVICE = "vornaserver"
HERE_BIN = os.path.join(BUILD_DIR, "bin")
STATE_LIMIT_S = 30
# The simulator's state file of a machine on which VornaSetup.exe has run:
# the driver copied and configured, the card's device class registered with
# its 104-byte record.
CONFIGURED_STATE = (
    "[Driver]\r\nCopied=1\r\nConfigured=1\r\n[Device]\r\nClass=VornaPCI\r\nRecord="
    "68000000FFFFFFFF0500000000000000FFFFFFFF0000000000000000FFFFFFFF0000000006000000"
    "0200000000000000FFFFFFFF0000000000000000FFFFFFFF0A11000004210000FFFFFFFF02000000"
    "000000000200020000000000FFFFFFFF0100000000000000\r\n")


def service_state():
    """sc query's STATE word (RUNNING, STOPPED, ...), or None when the
    service is not registered."""
    code, out, _ = run_wine("sc", ["query", SERVICE], dict(os.environ))
    match = re.search(r"STATE\s*:\s*\d+\s+(\w+)", out)
    return match.group(1) if code == 0 and match else None


def wait_for_state(state):
    end = time.monotonic() + STATE_LIMIT_S
    while time.monotonic() < end:
        if service_state() == state:
            return True
        time.sleep(0.2)
    return service_state() == state


class Service(unittest.TestCase):
    def setUp(self):
        # Keeps the prefix's wine server, and its service manager, running.
        self.keeper = subprocess.Popen(WINE_EXEC + ["cmd.exe"], stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.folder = os.path.join(BUILD_DIR, "test-state", "service")
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        for name in ("vornaserver.exe", "DRVX40.DLL"):
            shutil.copy(os.path.join(HERE_BIN, name), self.folder)
        self.server = os.path.join(self.folder, "vornaserver.exe")
        self.log = os.path.join(self.folder, "service.log")
        # The simulated driver configured in the state file beside the
        # folder's DRVX40.DLL, where the service's simulator looks for it.
        with open(os.path.join(self.folder, "DRVX40.sim.ini"), "w", newline="") as f:
            f.write(CONFIGURED_STATE)
        run_wine(self.server, ["--remove-service"], dict(os.environ))  # one a failed run left
        self.env = dict(os.environ, DRVXSIM_CONFIGURED="1", DRVXSIM_CARDS="0",
                        DRVXSIM_STATE=wine_path(os.path.join(self.folder, "list.ini")))

    def tearDown(self):
        run_wine("net", ["stop", SERVICE], dict(os.environ))
        run_wine(self.server, ["--remove-service"], dict(os.environ))
        self.keeper.stdin.close()
        try:
            self.keeper.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.keeper.kill()
            self.keeper.wait()

    def card_listing(self):
        code, out, err = run_wine(VORNATERM, ["--list"], self.env)
        self.assertEqual(code, 0, out + err)
        return out.strip()

    def test_installed_started_serving_stopped_and_removed(self):
        port = free_port()
        code, out, err = run_wine(self.server, ["--install-service", "--card", "0:%d" % port,
                                                "--log", wine_path(self.log)], dict(os.environ))
        self.assertEqual(code, 0, out + err)
        self.assertIn("--service --card 0:%d" % port, out)
        # Registered to start at boot; wine's service manager may start it
        # at once (it did here when it was running already).
        state = service_state()
        self.assertIn(state, ("STOPPED", "RUNNING"))
        if state == "STOPPED":
            code, out, err = run_wine("net", ["start", SERVICE], dict(os.environ))
            self.assertEqual(code, 0, out + err)
        self.assertTrue(wait_for_state("RUNNING"))
        card = pyvisa.ResourceManager("@py").open_resource(
            "TCPIP0::127.0.0.1::%d::SOCKET" % port, read_termination="\n", write_termination="\n",
            timeout=5000)
        try:
            self.assertEqual(card.query("?ver"), "V1.00 Vorna-PCI simulator")
        finally:
            card.close()
        self.assertEqual(self.card_listing(), "card 0: held by another program")

        code, out, err = run_wine("net", ["stop", SERVICE], dict(os.environ))
        self.assertEqual(code, 0, out + err)
        self.assertTrue(wait_for_state("STOPPED"))
        with open(self.log, encoding="latin-1") as f:
            log = f.read()
        self.assertIn("stopped: every card closed", log)
        self.assertEqual(self.card_listing(), "card 0: free")

        code, out, err = run_wine(self.server, ["--remove-service"], dict(os.environ))
        self.assertEqual(code, 0, out + err)
        self.assertIsNone(service_state())


if __name__ == "__main__":
    unittest.main()
