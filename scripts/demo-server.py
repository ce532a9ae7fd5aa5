#!/usr/bin/python3
"""The local update server of the demonstration run and the end-to-end tests.

Serves the files of one folder on 127.0.0.1 only, as a web server does: with
a strong ETag and a Last-Modified, and the rest of a file for a Range of
"bytes=N-" while an If-Range names the file's ETag. Bodies can be sent slowly,
so that a download visibly takes a while, or held after a number of bytes,
so that a test can act while a download is surely under way.
"""
import argparse
import http.server
import os
import re
import signal
import sys
import time

CHUNK = 8192
# A held response gives up after this long, so that no server outlives its test.
HOLD_LIMIT_SECONDS = 60


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="folder whose files are served")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1; 0 picks a free one")
    parser.add_argument("--port-file", help="written with the port once the server listens")
    parser.add_argument("--rate", type=int, default=0, help="bytes per second of each body; 0: at once")
    parser.add_argument("--hold-after", type=int, default=0,
                        help="stop sending a larger body after this many bytes; 0: never")
    parser.add_argument("--log", help="file that gets one line per request and per held body")
    parser.add_argument("--keep-alive", action="store_true",
                        help="keep each connection open for further requests (HTTP/1.1)")
    return parser.parse_args()


def main():
    arguments = parse_arguments()

    def note(line):
        if arguments.log:
            with open(arguments.log, "a", encoding="utf-8") as log:
                log.write(line + "\n")

    class Handler(http.server.SimpleHTTPRequestHandler):
        if arguments.keep_alive:
            protocol_version = "HTTP/1.1"

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=arguments.root, **kwargs)

        def log_request(self, code="-", size="-"):
            note("%s %s %s Range=%s" % (self.command, self.path, code, self.headers.get("Range", "-")))

        def send_head(self):
            path = self.translate_path(self.path)
            if os.path.isdir(path):
                return super().send_head()
            try:
                source = open(path, "rb")
            except OSError:
                self.send_error(404)
                return None
            status = os.fstat(source.fileno())
            # Changes with the file's contents as written, as web servers make it.
            etag = '"%x-%x"' % (status.st_mtime_ns, status.st_size)
            asked = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range", ""))
            start = int(asked.group(1)) if asked else 0
            if start >= status.st_size or self.headers.get("If-Range", etag) != etag:
                start = 0
            self.send_response(206 if start else 200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(status.st_size - start))
            if start:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, status.st_size - 1, status.st_size))
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", self.date_time_string(status.st_mtime))
            self.send_header("Accept-Ranges", "bytes")
            self.end_headers()
            source.seek(start)
            return source

        def log_message(self, format, *args):
            pass

        def copyfile(self, source, destination):
            sent = 0
            started = time.monotonic()
            while True:
                if arguments.hold_after and sent >= arguments.hold_after:
                    self.hold()
                    return
                size = CHUNK
                if arguments.hold_after:
                    size = min(size, arguments.hold_after - sent)
                chunk = source.read(size)
                if not chunk:
                    return
                destination.write(chunk)
                destination.flush()
                sent += len(chunk)
                if arguments.rate:
                    # Paced against the start, so that the rate holds on average.
                    delay = started + sent / arguments.rate - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)

        def hold(self):
            note("held %s" % self.path)
            self.connection.settimeout(HOLD_LIMIT_SECONDS)
            try:
                # Returns once the client hangs up, or times out.
                self.connection.recv(1)
            except OSError:
                pass

    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", arguments.port), Handler)
    except OSError as error:
        sys.exit("demo-server: cannot listen on 127.0.0.1:%d: %s" % (arguments.port, error.strerror))
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    if arguments.port_file:
        temporary = arguments.port_file + ".part"
        with open(temporary, "w", encoding="ascii") as port_file:
            port_file.write("%d\n" % server.server_address[1])
        os.replace(temporary, arguments.port_file)
    try:
        server.serve_forever()
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
