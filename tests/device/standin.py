#!/usr/bin/env python3
"""A stand-in for a WLED controller, written from the firmware's documented JSON
API: /json/info, /json/state, /json/cfg, /upload (multipart), /presets.json,
/json/live and the WebSocket live view (/ws: {"lv":true} asked, binary live
frames 'L', 2, width, height, then RGB for every LED). It records every request
and its bytes.

device_test.py imports it; the window's tests run it as a program of its own in
their network namespace:

  standin.py RECORD [--info JSON] [--port PORT] [--slow SECONDS] [--pin PIN] [--view]

serves on 127.0.0.1 at PORT (a free one without), prints HOST:PORT on a line, writes every
request to RECORD (one JSON object a line: method, path, headers, the body in
base64) and the files it holds to RECORD.files/, and ends when its standard
input closes. --slow holds every answer for that many seconds (or until the
end); --view serves a live view of every LED over /ws.
"""
import base64
import hashlib
import json
import os
import socket
import struct
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

WEBSOCKET_GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def server_frame(opcode, payload, final=True):
    """A frame as a server sends it (RFC 6455): unmasked, the length in its form."""
    first = bytes([(0x80 if final else 0) | opcode])
    if len(payload) < 126:
        return first + bytes([len(payload)]) + payload
    if len(payload) <= 0xFFFF:
        return first + bytes([126]) + struct.pack(">H", len(payload)) + payload
    return first + bytes([127]) + struct.pack(">Q", len(payload)) + payload


def read_client_frame(stream):
    """(opcode, payload, masked) of the next frame a client sends, or None at the end."""
    head = stream.read(2)
    if len(head) < 2:
        return None
    length = head[1] & 0x7F
    if length == 126:
        length = struct.unpack(">H", stream.read(2))[0]
    elif length == 127:
        length = struct.unpack(">Q", stream.read(8))[0]
    masked = bool(head[1] & 0x80)
    mask = stream.read(4) if masked else b"\0\0\0\0"
    data = stream.read(length)
    return head[0] & 0x0F, bytes(b ^ mask[i % 4] for i, b in enumerate(data)), masked


def accept_of(key):
    return base64.b64encode(hashlib.sha1(key.encode() + WEBSOCKET_GUID).digest()).decode()


def live_frame(width, height, rgb):
    """The firmware's binary live frame of a 2D set-up."""
    return b"L\x02" + bytes([width, height]) + rgb


def view_colours(width, height):
    """A colour for every LED, no two neighbours alike: what a view test reads back."""
    return bytes(v for y in range(height) for x in range(width)
                 for v in ((x * 8) & 255, (y * 8) & 255, (x * 5 + y * 3) & 255))


def info_of(width=32, height=32, ver="16.0.1", arch="esp32", fs=(120, 1408), leds=None):
    """/json/info as the firmware writes it (the fields the program reads and a few
    more); fs in units of 1,000 bytes, as the firmware counts."""
    info = {"ver": ver, "vid": 2506180, "name": "Shop sign", "arch": arch,
            "leds": {"count": leds if leds is not None else width * height, "pwr": 0,
                     "fps": 42, "maxseg": 32, "lc": 1},
            "str": False, "udpport": 21324, "live": False, "mac": "246f28a1b2c3",
            "ip": "127.0.0.1"}
    if width and height:
        info["leds"]["matrix"] = {"w": width, "h": height}
    if fs is not None:
        info["fs"] = {"u": fs[0], "t": fs[1], "pmt": 0}
    return info


def matrix_places(matrix):
    """The LED at every place of the display the firmware sets up from its
    hw.led.matrix panels: each panel's LEDs after the one before's, from its
    corner, along rows or columns, serpentine or not, at its place."""
    panels = matrix["panels"][:matrix["mpc"]]
    width = max(p["x"] + p["w"] for p in panels)
    height = max(p["y"] + p["h"] for p in panels)
    places = [-1] * (width * height)
    pix = 0
    for p in panels:
        h, v = (p["h"], p["w"]) if p["v"] else (p["w"], p["h"])
        for j in range(v):
            for i in range(h):
                y = v - j - 1 if (p["r"] if p["v"] else p["b"]) else j
                x = h - i - 1 if (p["b"] if p["v"] else p["r"]) else i
                x = h - x - 1 if p["s"] and j % 2 else x
                places[(p["y"] + (x if p["v"] else y)) * width + p["x"] +
                       (y if p["v"] else x)] = pix
                pix += 1
    return width, height, places


def multipart_files(content_type, body):
    """The files of a multipart/form-data body (RFC 7578): {filename: (name, bytes)}."""
    boundary = content_type.split("boundary=", 1)[1].strip('"').encode()
    files = {}
    for part in body.split(b"--" + boundary)[1:]:
        if part.startswith(b"--"):
            break
        head, _, data = part[2:].partition(b"\r\n\r\n")
        assert data.endswith(b"\r\n"), "a part ends with CRLF before the boundary"
        disposition = [line for line in head.split(b"\r\n")
                       if line.lower().startswith(b"content-disposition:")][0].decode()
        fields = dict(item.strip().split("=", 1) for item in disposition.split(";")[1:])
        files[fields["filename"].strip('"')] = (fields["name"].strip('"'), data[:-2])
    return files


class Request:
    def __init__(self, method, path, headers, body):
        self.method, self.path, self.headers, self.body = method, path, headers, body

    def json(self):
        return json.loads(self.body)


class StandIn:
    """The controller: its state, and every request it was sent."""

    def __init__(self, info=None, pin=None, live=None, view=None, slow=0,
                 address=("127.0.0.1", 0), recorded=None):
        """`live`: what /json/live answers (none: 404); `view`: the RGB bytes of
        every LED the WebSocket live view sends (none: no /ws, as a firmware
        built without WebSockets); `slow`: seconds every answer is held for;
        `recorded(request)`: called with every request."""
        self.info = info or info_of()
        self.pin = pin
        self.unlocked = pin is None
        self.files = {}
        self.presets = {"0": {}}
        self.cfg = {}
        self.state_posts = []
        self.live = live
        self.view = view
        self.ws_messages = []
        self.slow = slow
        self.ending = threading.Event()
        self.recorded = recorded
        self.requests = []
        self.lock = threading.Lock()
        self.server = ThreadingHTTPServer(address, self.handler())
        self.server.daemon_threads = True
        self.host = "%s:%d" % self.server.server_address
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.ending.set()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(10)

    def posts(self):
        return [r for r in self.requests if r.method == "POST"]

    def handler(self):
        device = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def answer(self, status, body, kind="application/json", headers=()):
                data = body if isinstance(body, bytes) else body.encode()
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(data)

            def record(self, body=b""):
                request = Request(self.command, self.path, dict(self.headers.items()), body)
                with device.lock:
                    device.requests.append(request)
                    if device.recorded:
                        device.recorded(request)
                if device.slow:
                    device.ending.wait(device.slow)

            def websocket(self):
                """The live view as the firmware serves it: its state as a text
                message at the connect, then, once {"lv":true} is asked, live
                frames until the client goes."""
                width = device.info["leds"]["matrix"]["w"]
                height = device.info["leds"]["matrix"]["h"]
                self.send_response(101, "Switching Protocols")
                self.send_header("Upgrade", "websocket")
                self.send_header("Connection", "Upgrade")
                self.send_header("Sec-WebSocket-Accept",
                                 accept_of(self.headers.get("Sec-WebSocket-Key", "")))
                self.end_headers()
                self.close_connection = True
                self.wfile.write(server_frame(1, json.dumps({"info": device.info}).encode()))
                self.connection.settimeout(5)
                for _ in range(20):
                    try:
                        frame = read_client_frame(self.rfile)
                    except (OSError, struct.error):
                        return
                    if frame is None:
                        return
                    with device.lock:
                        device.ws_messages.append(frame)
                    opcode, payload, _ = frame
                    if opcode == 8:
                        return
                    if opcode == 1 and json.loads(payload).get("lv") is True:
                        self.wfile.write(server_frame(2, live_frame(width, height, device.view)))

            def do_GET(self):
                self.record()
                if self.path == "/json/info":
                    # A cookie offered is never sent back.
                    return self.answer(200, json.dumps(device.info),
                                       headers=[("Set-Cookie", "session=kept; Path=/")])
                if self.path == "/presets.json":
                    return self.answer(200, json.dumps(device.presets))
                if (self.path == "/ws" and device.view is not None and
                        self.headers.get("Upgrade", "").lower() == "websocket"):
                    return self.websocket()
                if self.path == "/json/live" and device.live is not None:
                    return self.answer(200, json.dumps(device.live))
                if self.path.lstrip("/") in [name.lstrip("/") for name in device.files]:
                    return self.answer(200, device.files["/" + self.path.lstrip("/")],
                                       "application/octet-stream")
                self.answer(404, "Not found", "text/plain")

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length) if length else b""
                self.record(body)
                if self.path == "/upload":
                    if not device.unlocked:
                        return self.answer(401, "Please unlock settings using PIN code!",
                                           "text/plain")
                    for name, (field, data) in multipart_files(
                            self.headers["Content-Type"], body).items():
                        device.files[name if name.startswith("/") else "/" + name] = data
                    return self.answer(200, "File Uploaded!", "text/plain")
                if self.path in ("/json/state", "/json", "/json/si", "/json/cfg"):
                    try:
                        root = json.loads(body)
                    except ValueError:
                        return self.answer(400, '{"error":9}')
                    if "pin" in root:
                        device.unlocked = device.pin is None or root["pin"] == device.pin
                    if self.path == "/json/cfg":
                        if not device.unlocked:
                            return self.answer(401, '{"error":1}')
                        device.cfg = root
                        return self.answer(200, '{"success":true}')
                    device.state_posts.append(root)
                    psave = root.get("psave", 0)
                    if 0 < psave < 251 and root.get("o"):
                        # Stored as the firmware stores an API call or a playlist.
                        kept = {k: v for k, v in root.items()
                                if k not in ("o", "v", "time", "error", "psave")}
                        device.presets[str(psave)] = kept
                    return self.answer(200, '{"success":true}')
                self.answer(404, "Not found", "text/plain")

        return Handler




def serve(arguments):
    """The stand-in as a program of its own, for the window's tests."""
    record = arguments[0]
    rest = [a for a in arguments[1:] if a != "--view"]
    options = dict(zip(rest[0::2], rest[1::2]))
    info = json.loads(options["--info"]) if "--info" in options else info_of()
    files = record + ".files"
    os.makedirs(files, exist_ok=True)
    out = open(record, "a", encoding="utf-8")

    def recorded(request):
        out.write(json.dumps({"method": request.method, "path": request.path,
                              "headers": request.headers,
                              "body": base64.b64encode(request.body).decode()}) + "\n")
        out.flush()

    view = None
    if "--view" in arguments:
        matrix = info["leds"]["matrix"]
        view = view_colours(matrix["w"], matrix["h"])
    device = StandIn(info=info, pin=options.get("--pin"), view=view,
                     slow=float(options.get("--slow", "0")), recorded=recorded,
                     address=("127.0.0.1", int(options.get("--port", "0"))))

    def kept():
        """What the device holds, written before each answer goes out."""
        for name, data in list(device.files.items()):
            with open(os.path.join(files, name.strip("/")), "wb") as file:
                file.write(data)
        state = {"cfg": device.cfg, "presets": device.presets, "state_posts": device.state_posts}
        with open(record + ".state.tmp", "w", encoding="utf-8") as file:
            json.dump(state, file)
        os.replace(record + ".state.tmp", record + ".state")

    handler = device.server.RequestHandlerClass
    answer = handler.answer

    def answer_after_keeping(self, *args, **kwargs):
        with device.lock:
            kept()
        answer(self, *args, **kwargs)
    handler.answer = answer_after_keeping
    print(device.host, flush=True)
    # The parent closes the pipe, or goes, to end it.
    sys.stdin.read()
    device.close()


if __name__ == "__main__":
    serve(sys.argv[1:])
