#!/usr/bin/python3
"""HTTP server of the resume tests, on 127.0.0.1: serves a file of a folder
under any path but one ending in .zst (404), and the folder's Brelvo.exe.minisig under any path ending in
.minisig, both read afresh for each request. How it answers is read for each
request from the folder's "behaviour" file (JSON):

  file        the name of the file served (Brelvo.exe)
  etag        the ETag sent with it, as written (none)
  modified    its Last-Modified, as written, or "now": the second of the
              response's Date (none)
  hold_after  a whole file's body stops after this many bytes until the
              client hangs up (none)
  range       how a Range is answered: honour (If-Range too), whole (a 200
              with the whole file), wrong-start (a 206 from another byte)
  gate        the file is sent only once the folder holds a file "gate"

Prints "PORT <n>" once it listens and logs each request as a line
"GET <path> Range=<range or -> If-Range=<validator or ->" to --log."""

import argparse
import http.server
import json
import os
import select
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def date_time_string(self, timestamp=None):
        # The Date of a response is the second its request came in.
        return super().date_time_string(self.arrived if timestamp is None else timestamp)

    def do_GET(self):
        self.arrived = time.time()
        root = self.server.root
        self.server.log(f"GET {self.path} Range={self.headers.get('Range', '-')} "
                        f"If-Range={self.headers.get('If-Range', '-')}")
        with open(os.path.join(root, "behaviour")) as file:
            behaviour = json.load(file)
        # No patch and no compressed file.
        if self.path.endswith(".zst"):
            return self.send_error(404)
        if self.path.endswith(".minisig"):
            with open(os.path.join(root, "Brelvo.exe.minisig"), "rb") as file:
                return self.send_body(200, file.read(), [])
        with open(os.path.join(root, behaviour.get("file", "Brelvo.exe")), "rb") as file:
            payload = file.read()
        etag = behaviour.get("etag")
        headers = [("ETag", etag)] if etag else []
        modified = behaviour.get("modified")
        if modified == "now":
            modified = self.date_time_string()
        if modified:
            headers.append(("Last-Modified", modified))
        requested = self.headers.get("Range", "")
        validator = self.headers.get("If-Range")
        mode = behaviour.get("range", "honour")
        ranged = requested.startswith("bytes=") and requested.endswith("-") and mode != "whole"
        if ranged and mode == "honour" and validator is not None and validator != (etag or modified):
            ranged = False
        if behaviour.get("gate"):
            gate = os.path.join(root, "gate")
            for _ in range(600):
                if os.path.exists(gate):
                    break
                time.sleep(0.05)
        if not ranged:
            return self.send_body(200, payload, headers, behaviour.get("hold_after"))
        start = int(requested[len("bytes="):-1])
        if mode == "wrong-start":
            start = max(0, start - 1000)
        headers.append(("Content-Range", f"bytes {start}-{len(payload) - 1}/{len(payload)}"))
        self.send_body(206, payload[start:], headers)

    def send_body(self, status, body, headers, hold_after=None):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if hold_after is None:
            self.wfile.write(body)
            return
        self.wfile.write(body[:hold_after])
        self.wfile.flush()
        # Until the client hangs up, for at most 60 s.
        select.select([self.connection], [], [], 60)
        self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, root, log):
        super().__init__(("127.0.0.1", 0), Handler)
        self.root = root
        self.log_file = log

    def log(self, line):
        self.log_file.write(line + "\n")
        self.log_file.flush()

    def handle_error(self, request, client_address):
        pass  # clients that hang up are expected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    arguments = parser.parse_args()
    with open(arguments.log, "a") as log:
        server = Server(arguments.root, log)
        print("PORT", server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
