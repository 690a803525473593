#!/usr/bin/env python3
"""tessmar-cli against the simulated loader on pseudo-terminals: every
command's exit code and JSON, the same frames on the wire in fast and exact
timing, an upgrade interrupted by SIGINT and resumed by a second process,
four ports at once with one dead, and the integrity rules.

    cli_device_test.py TESSMAR_CLI LOADER_SIM [unittest arguments]

Every wait is on a condition with a generous limit; nothing sleeps to
synchronise.
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CLI = SIM = ""
LIMIT = 120  # seconds any one program may take on a loaded machine


def wait_for(condition, what, limit=LIMIT):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.01)


def image_bytes(size, salt=0):
    return bytes(((i * 131 + i // 256 + salt) & 0xFF) for i in range(size))


def delivered(image, chunk):
    """The image as the loader holds it: the file, then erased filler."""
    padded = -(-len(image) // chunk) * chunk
    return image + b"\xff" * (padded - len(image))


class Sim:
    """One loader_sim process on a pty of its own, reached through a link."""

    def __init__(self, folder, name, faults=()):
        self.link = os.path.join(folder, name)
        self.image = os.path.join(folder, name + ".img")
        self.log = os.path.join(folder, name + ".log")
        args = [SIM, "--link", self.link, "--image", self.image, "--log", self.log]
        for fault in faults:
            args += ["--fault", fault]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(self.link), "the simulator's link " + self.link)

    def stored(self):
        try:
            with open(self.image, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=LIMIT)


class CliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="tessmar-cli-test-")
        self.folder = self.tmp.name
        self.env = dict(os.environ, XDG_STATE_HOME=os.path.join(self.folder, "state"), HOME=self.folder)
        self.sims = []

    def tearDown(self):
        for sim in self.sims:
            sim.stop()
        self.tmp.cleanup()

    def sim(self, name="sim", faults=()):
        s = Sim(self.folder, name, faults)
        self.sims.append(s)
        return s

    def write_image(self, data, name="fw.enc"):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def cli(self, *args):
        """Runs the program; returns (exit code, JSON objects, stderr)."""
        proc = subprocess.run([CLI, "-b", "57600", "--json", *args], capture_output=True, text=True,
                              timeout=LIMIT, env=self.env, cwd=self.folder)
        objects = [json.loads(line) for line in proc.stdout.splitlines() if line.strip()]
        return proc.returncode, objects, proc.stderr

    def test_every_command(self):
        live = self.sim("live")
        refusing = self.sim("refusing", ["error=0x21,cmd=05,times=0"])
        dead = self.sim("dead", ["silent,times=0"])
        image = self.write_image(image_bytes(1000))
        missing = os.path.join(self.folder, "missing.enc")
        # port, command, exit code, expected fields of "answer" (None: only checks presence of raw)
        cases = [
            (live, ["version"], 0, {"frame": "01000000083010102012C60"}),
            (live, ["attributes"], 0, {"max_packet_size": 256, "firmware_version": "0203", "up_type": "07"}),
            (live, ["crc"], 0, {}),
            (live, ["seq"], 0, {}),
            (live, ["reset-flash-vars"], 0, {}),
            (live, ["app-reset"], 0, {}),
            (live, ["go"], 0, {}),
            (live, ["capture"], 0, {}),
            (live, ["capture", "--after", "request"], 0, {}),
            (live, ["read-flash", "00002000", "0024"], 0,
             {"data": "0000200020" + "".join("%02X" % (0x00 + i) for i in range(32)) +
                      "0000202004" + "20212223"}),
            (live, ["write-eeprom", "3D", "A1B2C3"], 0, {}),
            (live, ["read-eeprom", "3D", "03"], 0, {"data": "A1B2C3"}),
            (live, ["upgrade", image, "--size", "100", "--go"], 0, {}),
            (refusing, ["version"], 1, {}),
            (dead, ["version"], 4, {}),
            (live, ["upgrade", missing], 5, None),
        ]
        for sim, args, code, fields in cases:
            with self.subTest(args=args, port=os.path.basename(sim.link)):
                rc, objects, err = self.cli("-p", sim.link, *args)
                self.assertEqual(rc, code, err)
                self.assertEqual(len(objects), 1, err)
                o = objects[0]
                self.assertEqual((o["port"], o["command"], o["ok"], o["exit_code"]),
                                 (sim.link, args[0], code == 0, code))
                self.assertEqual((o["baud"], o["timing"]), (57600, "fast"))
                self.assertRegex(o["started"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
                if fields is not None:
                    for key, value in fields.items():
                        self.assertEqual(o["answer"].get(key), value, key)
                    if code != 4:
                        self.assertTrue(o["answer"]["raw"].startswith("0A") and o["answer"]["raw"].endswith("0D"))
                if code != 0:
                    self.assertIn(o["error"]["kind"], ("device_refused", "no_answer", "image_error"))
        # The refused version carries the device's code; the upgrade delivered the image.
        rc, objects, _ = self.cli("-p", refusing.link, "version")
        self.assertEqual(objects[0]["error"]["kind"], "device_refused")
        self.assertEqual(objects[0]["error"]["device_code"], 0x21)
        self.assertEqual(live.stored(), delivered(image_bytes(1000), 100))
        self.assertEqual(self.cli("-p", os.path.join(self.folder, "no-such-port"), "version")[0], 3)

    def trace_frames(self, timing, sim, image):
        """The frames of three commands, without time stamps; None when a
        run missed an answer (exact timing keeps the window's 20 ms answer
        window, which a simulator descheduled on a loaded machine can miss)."""
        trace = os.path.join(self.folder, "trace-" + timing)
        frames = []
        for args in (["version"], ["read-flash", "00001000", "0050"], ["upgrade", image, "--size", "64"]):
            rc, objects, err = self.cli("-p", sim.link, "--timing", timing, "--trace", trace, *args)
            if rc != 0 or objects[0].get("upgrade", {}).get("resends", 0) != 0:
                return None
            with open(trace) as f:
                frames += [line.split(None, 1)[1] for line in f.read().splitlines()]
        return frames

    def test_fast_and_exact_timing_put_the_same_frames_on_the_wire(self):
        sim = self.sim()
        image = self.write_image(image_bytes(700))
        fast = self.trace_frames("fast", sim, image)
        self.assertIsNotNone(fast)
        for _ in range(5):
            exact = self.trace_frames("exact", sim, image)
            if exact is not None:
                break
        self.assertIsNotNone(exact, "exact timing missed an answer in every attempt")
        self.assertGreater(len(exact), 20)
        self.assertEqual(fast, exact)

    def test_interrupted_upgrade_resumes_in_a_second_process(self):
        sim = self.sim()
        data = image_bytes(6000, salt=7)
        image = self.write_image(data)
        # Exact timing at Data Size 20: 300 packets of at least 10 ms each.
        proc = subprocess.Popen([CLI, "-b", "57600", "--json", "-p", sim.link, "--timing", "exact",
                                 "upgrade", image, "--size", "20"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=self.env)
        wait_for(lambda: len(sim.stored()) >= 600 or proc.poll() is not None, "the first 600 bytes stored")
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=LIMIT)
        self.assertEqual(proc.returncode, 130, err)
        first = json.loads(out)
        self.assertEqual(first["error"]["kind"], "interrupted")
        offset = first["upgrade"]["offset"]
        self.assertTrue(0 < offset < len(data), offset)

        rc, objects, err = self.cli("-p", sim.link, "upgrade", image, "--size", "20", "--resume")
        self.assertEqual(rc, 0, err)
        self.assertIn("resuming at byte", err)
        second = objects[0]["upgrade"]
        self.assertEqual(second["offset"], len(data))
        self.assertEqual(second["packets_accepted"], (len(data) - offset) // 20)
        self.assertEqual(sim.stored(), data)
        # Success forgets the resume point: a later --resume starts afresh.
        rc, _, err = self.cli("-p", sim.link, "upgrade", image, "--size", "20", "--resume")
        self.assertEqual(rc, 0, err)
        self.assertIn("starting afresh", err)

    def test_image_changed_during_the_run_stops_it(self):
        sim = self.sim()
        data = image_bytes(6000, salt=5)
        image = self.write_image(data)
        proc = subprocess.Popen([CLI, "-b", "57600", "--json", "-p", sim.link, "--timing", "exact",
                                 "upgrade", image, "--size", "20"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=self.env)
        wait_for(lambda: len(sim.stored()) >= 200 or proc.poll() is not None, "the first 200 bytes stored")
        with open(image, "ab") as f:
            f.write(b"more")
        out, err = proc.communicate(timeout=LIMIT)
        self.assertEqual(proc.returncode, 5, err)
        self.assertEqual(json.loads(out)["error"]["kind"], "image_error")

    def test_four_ports_at_once_one_dead(self):
        sims = [self.sim("a"), self.sim("dead", ["silent,times=0"]), self.sim("c"), self.sim("d")]
        data = image_bytes(5000, salt=3)
        image = self.write_image(data)
        record = os.path.join(self.folder, "units.jsonl")
        ports = ",".join(s.link for s in sims[:3])
        rc, objects, err = self.cli("-p", ports, "-p", sims[3].link, "--record", record, "upgrade", image)
        self.assertEqual(rc, 4, err)  # the first port in order that did not succeed
        self.assertEqual([o["exit_code"] for o in objects], [0, 4, 0, 0])
        for s in (sims[0], sims[2], sims[3]):
            self.assertEqual(s.stored(), delivered(data, 256))
        with open(record) as f:
            lines = [json.loads(line) for line in f]
        self.assertEqual([o["port"] for o in lines], [s.link for s in sims])

    def test_integrity(self):
        data = image_bytes(2000, salt=1)
        image = self.write_image(data)
        cases = [
            # fault, exit code, error kind, resends at least, mismatch accepted
            ("bad-crc,cmd=41,seq=3", 0, None, 1, 0),         # a corrupted acknowledgement: sent again
            ("silent,cmd=41,seq=4", 0, None, 1, 0),          # a lost answer: sent again
            ("error=0x26,cmd=41,seq=2", 1, "out_of_step", 0, 0),  # 0x26 to a first send
        ]
        for n, (fault, code, kind, resends, mismatch) in enumerate(cases):
            with self.subTest(fault=fault):
                sim = self.sim("integrity%d" % n, [fault])
                rc, objects, err = self.cli("-p", sim.link, "upgrade", image, "--size", "40")
                self.assertEqual(rc, code, err)
                u = objects[0]["upgrade"]
                self.assertGreaterEqual(u["resends"], resends)
                self.assertEqual(u["mismatch_accepted"], mismatch)
                if kind:
                    self.assertEqual(objects[0]["error"]["kind"], kind)
                else:
                    self.assertEqual(sim.stored(), delivered(data, 40))


if __name__ == "__main__":
    CLI, SIM = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
