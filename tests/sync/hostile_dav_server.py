#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A CalDAV stand-in that answers badly on purpose, one way per path:
/malformed/ /huge/ /redirect/ /unauthorized/ /forbidden/ /error/ /wrongtype/ /slow/.
With --tls, it speaks https with a self-signed certificate made on the spot, which a
client that verifies certificates must refuse.
Prints "listening <port>" once it accepts connections on 127.0.0.1."""

import http.server
import os
import socketserver
import ssl
import subprocess
import sys
import tempfile
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", content_type="application/xml; charset=utf-8", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        kind = self.path.strip("/").split("/")[0]
        if kind == "malformed":
            self.answer(207, b'<multistatus xmlns="DAV:"><response><href>/a</hr')
        elif kind == "huge":
            # 50 MB without a length: only counting the bytes can stop it.
            self.send_response(207)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"<x>" + b"A" * (1024 * 1024 - 7) + b"</x>"
            try:
                for _ in range(50):
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.write(b"0\r\n\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif kind == "redirect":
            self.answer(301, b"", "text/plain", [("Location", "http://127.0.0.2:9/alice/tasks/")])
        elif kind == "unauthorized":
            self.answer(401, b"no", "text/plain", [("WWW-Authenticate", 'Basic realm="x"')])
        elif kind == "forbidden":
            self.answer(403, b"no", "text/plain")
        elif kind == "error":
            self.answer(500, b"oops", "text/plain")
        elif kind == "wrongtype":
            self.answer(207, b"<html><body>Welcome</body></html>", "text/html")
        elif kind == "slow":
            self.send_response(207)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(0.2)
            except (BrokenPipeError, ConnectionResetError):
                pass
        else:
            self.answer(404, b"", "text/plain")

    do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_MKCALENDAR = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
if "--tls" in sys.argv:
    folder = tempfile.mkdtemp(prefix="fokusari-tls-")
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("listening", server.server_address[1], flush=True)
server.serve_forever()
