# SPDX-License-Identifier: MIT
# WebKit's own account of a second's work: connects to the remote inspector a web view
# serves when started with WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:<port> and records its
# timeline (script, style, layout and paint of every rendering frame). CPU meters see a
# web process's main thread only as a whole; this splits it, in the engine's own words.
import base64
import json
import os
import re
import socket
import statistics
import struct
import time
import urllib.request

# What a tick costs, by the timeline's record types.
PHASES = (("script", "TimerFire"), ("style", "RecalculateStyles"), ("layout", "Layout"),
          ("paint", "Paint"), ("frame", "RenderingFrame"))


class Inspector:
    """One connection to a page's inspector: a WebSocket carrying the inspector protocol,
    whose messages for the page go through its target."""

    def __init__(self, port, timeout=30):
        listing = urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=timeout).read().decode()
        found = re.search(r"/socket/\d+/\d+/WebPage", listing)
        if not found:
            raise RuntimeError("the remote inspector lists no page")
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {found.group(0)} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            head += self._exactly(1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise RuntimeError(f"the inspector refused the connection: {head[:80]!r}")
        self.last_id = 0
        self.target = None
        self.waiting = []
        while self.target is None:
            self._dispatch(self._receive())

    def close(self):
        self.sock.close()

    def send(self, method, **params):
        """Sends a command to the page's target; returns its id."""
        self.last_id += 1
        inner = json.dumps({"id": self.last_id, "method": method, "params": params})
        self.last_id += 1
        self._send(json.dumps({"id": self.last_id, "method": "Target.sendMessageToTarget",
                               "params": {"targetId": self.target, "message": inner}}))
        return self.last_id - 1

    def events(self, until):
        """The page's messages until the monotonic moment `until`."""
        while time.monotonic() < until or self.waiting:
            if self.waiting:
                yield self.waiting.pop(0)
                continue
            self.sock.settimeout(max(0.05, until - time.monotonic()))
            try:
                self._dispatch(self._receive())
            except socket.timeout:
                return

    def _dispatch(self, message):
        if message.get("method") == "Target.targetCreated" and self.target is None:
            self.target = message["params"]["targetInfo"]["targetId"]
        elif message.get("method") == "Target.dispatchMessageFromTarget":
            self.waiting.append(json.loads(message["params"]["message"]))

    def _send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        size = len(data)
        if size < 126:
            header = struct.pack("!BB", 0x81, 0x80 | size)
        elif size < 1 << 16:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, size)
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, size)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _receive(self):
        """One whole message (fragments joined; pings answered)."""
        parts = []
        while True:
            first, second = self._exactly(2)
            size = second & 0x7F
            if size == 126:
                size = struct.unpack("!H", self._exactly(2))[0]
            elif size == 127:
                size = struct.unpack("!Q", self._exactly(8))[0]
            payload = self._exactly(size)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise ConnectionError("the inspector closed the connection")
            if opcode == 0x9:
                self.sock.sendall(struct.pack("!BB", 0x8A, 0x80) + os.urandom(4))
                continue
            parts.append(payload)
            if first & 0x80:
                return json.loads(b"".join(parts))

    def _exactly(self, size):
        data = b""
        while len(data) < size:
            chunk = self.sock.recv(size - len(data))
            if not chunk:
                raise ConnectionError("the inspector closed the connection")
            data += chunk
        return data


def record_seconds(port, seconds):
    """Each phase's times (ms), one per record, over `seconds` of the page's timeline."""
    inspector = Inspector(port)
    try:
        # The inspector's clock starts when a session enables the page's agent; without
        # it every record starts and ends at 0. The agent itself is turned off again: while
        # it is on, every paint takes several times as long.
        inspector.send("Page.enable")
        inspector.send("Page.disable")
        inspector.send("Timeline.enable")
        inspector.send("Timeline.start", maxCallStackDepth=0)
        times = {phase: [] for phase, _ in PHASES}
        phases = {kind: phase for phase, kind in PHASES}

        def walk(record):
            phase = phases.get(record.get("type"))
            if phase and "endTime" in record:
                times[phase].append(1000 * (record["endTime"] - record["startTime"]))
            for child in record.get("children", ()):
                walk(child)

        for message in inspector.events(time.monotonic() + seconds):
            if message.get("method") == "Timeline.eventRecorded":
                record = message["params"]["record"]
                # A frame that only runs timers is counted by its script; "frame" is the
                # display's, the one that styles, lays out and paints.
                if record.get("type") == "RenderingFrame" and not any(
                        child.get("type") == "Paint" for child in record.get("children", ())):
                    for child in record.get("children", ()):
                        walk(child)
                else:
                    walk(record)
        inspector.send("Timeline.stop")
        return times
    finally:
        inspector.close()


def summary(times, seconds):
    """Each phase's median (ms) and how many times a second it ran."""
    return {phase: (statistics.median(values) if values else 0.0, len(values) / seconds)
            for phase, values in times.items()}
