#!/usr/bin/python3
"""HTTP(S) server of the transfer tests, on 127.0.0.1: serves one payload
under /<mode>/<name>, with the fault the mode names (gate waits half way for
a file named as the payload with ".gate" appended), and its signature under
any path ending in .minisig; no patch or compressed file (404 for any path
ending in .zst). Prints "PORT <n>" once it listens and logs each request as
a line to --log (its If-Range too, when it has one), with a line of its own
for any Authorization header."""

import argparse
import fcntl
import http.server
import os
import socket
import ssl
import struct
import sys
import termios
import threading
import time
import urllib.parse


# Modification times of the replaced modes, long before any response's date.
OLD_DATE = "Mon, 01 Jan 2024 00:00:00 GMT"
NEW_DATE = "Tue, 02 Jan 2024 00:00:00 GMT"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        condition = f" If-Range={self.headers['If-Range']}" if "If-Range" in self.headers else ""
        self.server.log(f"GET {self.path} Range={self.headers.get('Range', '-')}{condition}")
        if "Authorization" in self.headers:
            self.server.log(f"AUTHORIZATION {self.headers['Authorization']}")
        address = urllib.parse.urlsplit(self.path)
        parts = address.path.split("/")
        mode = parts[1] if len(parts) > 2 else ""
        if address.path.endswith(".minisig"):
            if mode == "unsigned":
                return self.send_error(404)
            if mode == "gone":
                return self.send_error(410)
            if mode == "trickle-signature":
                return self.trickle(self.server.signature)
            return self.send_payload(self.server.signature)
        if address.path.endswith(".zst"):
            return self.send_error(404)
        query = urllib.parse.parse_qs(address.query)
        first = self.server.first_time(self.path)
        payload = self.server.payload
        if mode == "ok":
            self.send_payload(payload, ranges=True)
        elif mode == "status":
            self.send_error(int(parts[2]))
        elif mode == "short":
            self.send_head(200, len(payload))
            self.wfile.write(payload[: len(payload) // 2])
            self.close_connection = True
        elif mode == "longer":
            # The whole payload, announced 1000 bytes short, in one write and
            # on a connection kept open.
            self.send_head(200, len(payload) - 1000)
            self.wfile.write(payload)
        elif mode == "longer-later":
            # The same, the bytes past the length sent after a pause.
            self.send_head(200, len(payload) - 1000)
            self.wfile.write(payload[:-1000])
            self.wfile.flush()
            time.sleep(0.5)
            self.wfile.write(payload[-1000:])
        elif mode == "kept-open":
            # The whole payload, then the connection held open, also when
            # asked to close it, until the client closes it.
            self.send_head(200, len(payload))
            self.wfile.write(payload)
            self.wfile.flush()
            while self.connection.recv(65536):
                pass
            self.close_connection = True
        elif mode == "reset-after-body":
            # The whole payload, then, once the client has all of it, a reset.
            self.send_head(200, len(payload))
            self.wfile.write(payload)
            self.wfile.flush()
            self.wait_until_received()
            self.reset()
        elif mode == "unsized":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(payload)
            self.close_connection = True
        elif mode == "http09":
            # A body without a status line or headers.
            self.wfile.write(payload)
            self.close_connection = True
        elif mode == "empty":
            self.send_head(200, 0)
        elif mode == "huge":
            self.send_head(200, 5 << 30)
            self.wfile.write(payload)
            self.close_connection = True
        elif mode == "reset-once":
            if first:
                self.send_and_reset(payload)
            else:
                self.send_payload(payload, ranges=True)
        elif mode == "reset-once-no-ranges":
            if first:
                self.send_and_reset(payload)
            else:
                self.send_payload(payload)
        elif mode == "resume-larger-file":
            if first:
                self.send_and_reset(payload)
            else:
                self.send_payload(payload * 5, ranges=True)
        elif mode == "resume-overlong":
            if first:
                self.send_and_reset(payload)
            else:
                # The right range, but no length and far more body.
                start = self.requested_start(True)
                self.send_response(206)
                self.send_header("Content-Range", f"bytes {start}-{len(payload) - 1}/{len(payload)}")
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(payload[start:] + payload * 4)
                self.close_connection = True
        elif mode == "complete-then-416":
            # Half the file, then the rest with its length announced too long,
            # each response cut short by a close: the retry after them asks
            # for a range past the end.
            start = self.requested_start(True)
            if start == 0:
                self.send_head(200, len(payload))
                self.wfile.write(payload[: len(payload) // 2])
                self.close_connection = True
            elif start < len(payload):
                self.send_head(206, len(payload) - start + 10,
                               [("Content-Range", f"bytes {start}-{len(payload) - 1}/{len(payload)}")])
                self.wfile.write(payload[start:])
                self.close_connection = True
            else:
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{len(payload)}")
                self.send_header("Content-Length", "0")
                self.end_headers()
        elif mode == "reset-always":
            self.send_and_reset(payload, ranges=True)
        elif mode == "stall":
            self.send_head(200, len(payload))
            self.wfile.write(payload[: len(payload) // 4])
            time.sleep(60)
            self.close_connection = True
        elif mode == "trickle":
            self.trickle(payload)
        elif mode == "trickle-headers":
            self.trickle(payload, headers=True)
        elif mode == "gate":
            # Half the body, then the rest once the payload's ".gate" file is there.
            self.send_head(200, len(payload))
            self.wfile.write(payload[: len(payload) // 2])
            self.wfile.flush()
            for _ in range(1200):
                if os.path.exists(self.server.gate):
                    break
                time.sleep(0.05)
            self.wfile.write(payload[len(payload) // 2:])
        elif mode == "huge-headers":
            # 100 KiB of headers, below curl's own limits.
            self.send_response(200)
            for line in range(100):
                self.send_header(f"X-Filler-{line}", "h" * 1010)
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)
        elif mode == "drip":
            self.drip(payload)
        elif mode == "drip-headers":
            self.drip(payload, headers=True)
        elif mode == "drip-headers-after-hints":
            # An interim response, complete, before the final one's drip.
            self.wfile.write(b"HTTP/1.1 103 Early Hints\r\nLink: </Brelvo.exe.minisig>; rel=preload\r\n\r\n")
            self.wfile.flush()
            self.drip(payload, headers=True)
        elif mode == "chain":
            # /chain/<n>/<name>: n redirects before the payload.
            left = int(parts[2])
            if left == 0:
                self.send_payload(payload, ranges=True)
            else:
                self.redirect(f"/chain/{left - 1}/{parts[3]}")
        elif mode == "reset-then-short":
            if first:
                self.send_and_reset(payload)
            else:
                # The right range, but a length and a body of half the rest.
                start = self.requested_start(True)
                half = (len(payload) - start) // 2
                self.send_head(206, half, [("Content-Range", f"bytes {start}-{len(payload) - 1}/{len(payload)}")])
                self.wfile.write(payload[start:start + half])
        elif mode in ("replaced-tag", "replaced-date"):
            # A file of the same size cut short, then replaced by the payload;
            # a range of the payload only when If-Range names it, or without one.
            header = "ETag" if mode == "replaced-tag" else "Last-Modified"
            old, new = ('"old"', '"new"') if mode == "replaced-tag" else (OLD_DATE, NEW_DATE)
            if first:
                replaced = bytes(byte ^ 0xFF for byte in payload)
                self.send_head(200, len(payload), [(header, old)])
                self.wfile.write(replaced[: len(payload) // 2])
                self.reset()
                return
            start = self.requested_start(True)
            if start > 0 and self.headers.get("If-Range", new) == new:
                self.send_head(206, len(payload) - start,
                               [(header, new), ("Content-Range", f"bytes {start}-{len(payload) - 1}/{len(payload)}")])
                self.wfile.write(payload[start:])
            else:
                self.send_head(200, len(payload), [(header, new)])
                self.wfile.write(payload)
        elif mode == "weak-tag":
            # Its ranges are of the same file, but the tag does not say so.
            if first:
                self.send_head(200, len(payload), [("ETag", 'W/"weak"')])
                self.wfile.write(payload[: len(payload) // 2])
                self.reset()
            else:
                self.send_payload(payload, ranges=True)
        elif mode == "loop":
            self.redirect(self.path)
        elif mode == "redirect":
            self.redirect(query["to"][0])
        else:
            self.send_error(404)

    def send_head(self, status, length, extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(length))
        # Never the name of what is saved.
        self.send_header("Content-Disposition", 'attachment; filename="Other.exe"')
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def requested_start(self, ranges):
        value = self.headers.get("Range", "")
        if ranges and value.startswith("bytes=") and value.endswith("-"):
            return int(value[len("bytes="):-1])
        return 0

    def send_payload(self, payload, ranges=False):
        start = self.requested_start(ranges)
        if start == 0:
            self.send_head(200, len(payload))
        else:
            self.send_head(206, len(payload) - start,
                           [("Content-Range", f"bytes {start}-{len(payload) - 1}/{len(payload)}")])
        self.wfile.write(payload[start:])

    def send_and_reset(self, payload, ranges=False):
        """Sends half of what is asked for, then resets the connection."""
        start = self.requested_start(ranges)
        part = payload[start:]
        if start == 0:
            self.send_head(200, len(payload))
        else:
            self.send_head(206, len(part), [("Content-Range", f"bytes {start}-{len(payload) - 1}/{len(payload)}")])
        self.wfile.write(part[: max(1, len(part) // 2)])
        self.reset()

    def wait_until_received(self):
        """Until the client's end has acknowledged every byte sent, for at most 30 s."""
        for _ in range(3000):
            unsent = fcntl.ioctl(self.connection.fileno(), termios.TIOCOUTQ, struct.pack("i", 0))
            if struct.unpack("i", unsent)[0] == 0:
                return
            time.sleep(0.01)

    def reset(self):
        self.wfile.flush()
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()
        self.close_connection = True

    def trickle(self, payload, headers=False):
        """A byte every 200 ms, for at most 30 s: of the head and the body, or
        of the body only. Ranges are served, so that each attempt resumes."""
        start = self.requested_start(True)
        if start == 0:
            head = f"HTTP/1.1 200 OK\r\nContent-Length: {len(payload)}\r\n"
        else:
            head = (f"HTTP/1.1 206 Partial Content\r\nContent-Length: {len(payload) - start}\r\n"
                    f"Content-Range: bytes {start}-{len(payload) - 1}/{len(payload)}\r\n")
        head = (head + "Connection: close\r\n\r\n").encode()
        if not headers:
            self.wfile.write(head)
            head = b""
        for byte in (head + payload[start:])[:150]:
            self.wfile.write(bytes([byte]))
            time.sleep(0.2)
        self.close_connection = True

    def drip(self, payload, headers=False):
        """1100 bytes every 400 ms, just fast enough for a stall timeout of
        1 s, for at most 60 s: of a body without a length, or of header lines
        that never end."""
        self.send_response(200)
        self.send_header("Connection", "close")
        self.close_connection = True
        if headers:
            self.flush_headers()
            chunks = (f"X-Filler-{n}: {'f' * 1080}\r\n".encode() for n in range(150))
        else:
            self.end_headers()
            chunks = (payload[start:start + 1100] for start in range(0, 150 * 1100, 1100))
        for chunk in chunks:
            self.wfile.write(chunk)
            self.wfile.flush()
            time.sleep(0.4)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "8")
        self.end_headers()
        self.wfile.write(b"redirect")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, payload, signature, log, gate):
        super().__init__(("127.0.0.1", 0), Handler)
        self.payload = payload
        self.gate = gate
        self.signature = signature
        self.log_file = log
        self.lock = threading.Lock()
        self.seen = set()

    def log(self, line):
        with self.lock:
            self.log_file.write(line + "\n")
            self.log_file.flush()

    def first_time(self, path):
        with self.lock:
            first = path not in self.seen
            self.seen.add(path)
            return first

    def handle_error(self, request, client_address):
        pass  # clients that hang up or refuse the certificate are expected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--payload", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERTIFICATE", "KEY"))
    arguments = parser.parse_args()
    with open(arguments.payload, "rb") as file:
        payload = file.read()
    with open(arguments.payload + ".minisig", "rb") as file:
        signature = file.read()
    with open(arguments.log, "a") as log:
        server = Server(payload, signature, log, arguments.payload + ".gate")
        if arguments.tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*arguments.tls)
            server.socket = context.wrap_socket(server.socket, server_side=True)
        print("PORT", server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
