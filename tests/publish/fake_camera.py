#!/usr/bin/env python3
"""A network camera on the loopback interface for the snapshot tests.

Serves the bytes of --picture at /axis-cgi/jpg/image.cgi behind Basic or
Digest authentication, or misbehaves on purpose (--mode). Binds 127.0.0.1
on a free port and prints the port as its first line. Ends by itself when
its standard input closes (the test went away) or after --lifetime seconds.
Every request is logged to --log as one line: method, path, the
authentication scheme offered and the Cache-Control header.
"""
import argparse
import base64
import hashlib
import os
import secrets
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PATH = "/axis-cgi/jpg/image.cgi"
REALM = "AXIS_00408C000000"


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def parse_digest(header):
    """Digest k=v, k="v" pairs; commas inside quotes are kept."""
    fields, key, value, quoted, i = {}, "", "", False, 0
    rest = header[len("Digest"):].strip()
    state = "key"
    while i < len(rest):
        c = rest[i]
        if state == "key":
            if c == "=":
                state = "value"
            elif c not in ", ":
                key += c
        else:
            if quoted:
                if c == "\\" and i + 1 < len(rest):
                    i += 1
                    value += rest[i]
                elif c == '"':
                    quoted = False
                else:
                    value += c
            elif c == '"' and value == "":
                quoted = True
            elif c == ",":
                fields[key.strip().lower()] = value.strip()
                key, value, state = "", "", "key"
            else:
                value += c
        i += 1
    if key:
        fields[key.strip().lower()] = value.strip()
    return fields


class Camera(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeCamera/1.0"

    def log_message(self, *args):
        pass

    def log_request_line(self):
        auth = self.headers.get("Authorization", "")
        scheme = auth.split(" ", 1)[0] if auth else "-"
        cache = self.headers.get("Cache-Control", "-")
        with open(self.server.opts.log, "a") as f:
            f.write(f"{self.command} {self.path} {scheme} {cache}\n")

    def challenge(self):
        body = b"<html><body>401 Unauthorized</body></html>"
        self.send_response(401)
        if self.server.opts.mode == "digest":
            nonce = secrets.token_hex(16)
            self.server.nonces.add(nonce)
            self.send_header(
                "WWW-Authenticate",
                f'Digest realm="{REALM}", nonce="{nonce}", algorithm=MD5, qop="auth"')
        else:
            self.send_header("WWW-Authenticate", f'Basic realm="{REALM}"')
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def authorised(self):
        opts = self.server.opts
        auth = self.headers.get("Authorization", "")
        if opts.mode != "digest":
            if not auth.startswith("Basic "):
                return False
            try:
                given = base64.b64decode(auth[6:].strip()).decode()
            except Exception:
                return False
            return given == f"{opts.user}:{opts.password}"
        if not auth.startswith("Digest "):
            return False
        d = parse_digest(auth)
        if d.get("username") != opts.user or d.get("realm") != REALM:
            return False
        if d.get("nonce") not in self.server.nonces or d.get("uri") != self.path:
            return False
        ha1 = md5(f"{opts.user}:{REALM}:{opts.password}")
        ha2 = md5(f"{self.command}:{d['uri']}")
        if d.get("qop"):
            expected = md5(f"{ha1}:{d['nonce']}:{d.get('nc', '')}:{d.get('cnonce', '')}:{d['qop']}:{ha2}")
        else:
            expected = md5(f"{ha1}:{d['nonce']}:{ha2}")
        return d.get("response") == expected

    def wait_for_client_to_leave(self, limit):
        self.connection.settimeout(limit)
        try:
            while self.connection.recv(4096):
                pass
        except OSError:
            pass

    def do_GET(self):
        self.log_request_line()
        opts = self.server.opts
        if opts.mode == "silent":
            self.wait_for_client_to_leave(opts.lifetime)
            self.close_connection = True
            return
        if self.path != PATH:
            self.send_error(404)
            return
        if not self.authorised():
            self.challenge()
            return
        picture = self.server.picture
        self.send_response(200)
        self.send_header("Content-Type", "image/jpeg")
        self.send_header("Cache-Control", "no-cache")
        if opts.mode == "short":
            # Promises more than it sends, then hangs up.
            self.send_header("Content-Length", str(len(picture) + 1000))
            self.end_headers()
            self.wfile.write(picture)
            self.wfile.flush()
            self.close_connection = True
            return
        if opts.mode == "trickle":
            # Never silent for long, never done.
            self.send_header("Content-Length", str(len(picture) * 100))
            self.end_headers()
            deadline = time.monotonic() + opts.lifetime
            try:
                while time.monotonic() < deadline:
                    self.wfile.write(picture[:1])
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(picture)))
        self.end_headers()
        self.wfile.write(picture)


def hang_connect(opts):
    """A listener whose accept queue is full: new connections never complete."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    fillers = []
    for _ in range(4):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(0.3)
        try:
            s.connect(("127.0.0.1", port))
        except OSError:
            pass
        fillers.append(s)
    return listener, fillers, port


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", choices=["basic", "digest", "silent", "short", "trickle", "hang-connect"],
                   default="basic")
    p.add_argument("--user", default="vorklem")
    p.add_argument("--password", default="vorklem")
    p.add_argument("--picture", default="")
    p.add_argument("--log", default=os.devnull)
    p.add_argument("--lifetime", type=float, default=120.0)
    opts = p.parse_args()

    def leave_when_parent_goes():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except Exception:
            pass
        os._exit(0)

    threading.Thread(target=leave_when_parent_goes, daemon=True).start()
    threading.Timer(opts.lifetime, lambda: os._exit(0)).start()

    if opts.mode == "hang-connect":
        keep = hang_connect(opts)
        print(keep[2], flush=True)
        while True:
            time.sleep(1)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Camera)
    server.daemon_threads = True
    server.opts = opts
    server.nonces = set()
    server.picture = open(opts.picture, "rb").read() if opts.picture else b"\xff\xd8\xff\xd9"
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
