#!/usr/bin/python3
"""HTTP proxy of the Windows proxy tests, on 127.0.0.1: forwards requests for
absolute addresses and tunnels CONNECT, logging each as a line to --log
("GET <address>", "CONNECT <host:port>", and "AUTHORIZATION <scheme>" for a
Proxy-Authorization header). With --ask-windows-login it lets nothing through
and answers 407, asking for NTLM or Negotiate. Its own auto-configuration
scripts, each request for one logged to --script-log: /proxy.pac sends every
request through it, /silent.pac never answers and /trickle.pac sends
/proxy.pac a byte every 4 s. With --dead-port it also holds a port that
refuses every connection and writes "PORT <n>" of it to that file. Prints
"PORT <n>" once it listens."""

import argparse
import socket
import socketserver
import sys
import threading
import time


def relay(read, source, target):
    try:
        while True:
            data = read(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        for end in (source, target):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class Handler(socketserver.StreamRequestHandler):
    def read_head(self):
        line = self.rfile.readline(65537).decode("latin-1")
        headers = []
        while True:
            header = self.rfile.readline(65537).decode("latin-1")
            if header in ("\r\n", "\n", ""):
                return line, headers
            headers.append(header.rstrip("\r\n"))

    def answer(self, status, reason, headers=(), body=b""):
        head = [f"HTTP/1.1 {status} {reason}", f"Content-Length: {len(body)}", "Connection: close", *headers]
        self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + body)

    def script(self, target):
        self.server.log_script(target)
        port = self.server.server_address[1]
        if target == "/silent.pac":
            # Holds the connection until the asker goes.
            while self.connection.recv(65536):
                pass
            return
        if target not in ("/proxy.pac", "/trickle.pac"):
            return self.answer(404, "Not Found")
        script = f'function FindProxyForURL(url, host) {{ return "PROXY 127.0.0.1:{port}"; }}\n'.encode()
        head = ("HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                f"Content-Length: {len(script)}\r\nConnection: close\r\n\r\n").encode()
        if target != "/trickle.pac":
            return self.wfile.write(head + script)
        try:
            for byte in head + script:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(4)
        except OSError:
            pass

    def handle(self):
        line, headers = self.read_head()
        parts = line.split()
        if len(parts) != 3:
            return
        method, target, _ = parts
        if target.endswith(".pac"):
            return self.script(target)
        self.server.log(f"{method} {target}")
        for header in headers:
            name, _, value = header.partition(":")
            if name.strip().lower() == "proxy-authorization":
                self.server.log(f"AUTHORIZATION {value.split()[0]}")
        if self.server.ask_windows_login:
            return self.answer(407, "Proxy Authentication Required",
                               ["Proxy-Authenticate: NTLM", "Proxy-Authenticate: Negotiate"])
        if method == "CONNECT":
            host, _, port = target.rpartition(":")
            try:
                upstream = socket.create_connection((host, int(port)))
            except OSError:
                return self.answer(502, "Bad Gateway")
            self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        else:
            address = target.split("://", 1)[1]
            authority, _, path = address.partition("/")
            host, _, port = authority.rpartition(":")
            try:
                upstream = socket.create_connection((host, int(port or 80)))
            except OSError:
                return self.answer(502, "Bad Gateway")
            kept = [h for h in headers if not h.lower().startswith(("proxy-", "connection:"))]
            request = [f"{method} /{path} HTTP/1.1", *kept, "Connection: close"]
            upstream.sendall(("\r\n".join(request) + "\r\n\r\n").encode("latin-1"))
        back = threading.Thread(target=relay, args=(upstream.recv, upstream, self.connection), daemon=True)
        back.start()
        # From the reader of the head, which may hold what followed it.
        relay(self.rfile.read1, self.connection, upstream)
        back.join()
        upstream.close()


class Proxy(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, log, script_log, ask_windows_login):
        super().__init__(("127.0.0.1", 0), Handler)
        self.lock = threading.Lock()
        self.log_file = open(log, "a", buffering=1)
        self.script_log = open(script_log, "a", buffering=1) if script_log else None
        self.ask_windows_login = ask_windows_login

    def log(self, line):
        with self.lock:
            self.log_file.write(line + "\n")

    def log_script(self, target):
        if self.script_log:
            with self.lock:
                self.script_log.write(f"GET {target}\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--script-log")
    parser.add_argument("--dead-port")
    parser.add_argument("--ask-windows-login", action="store_true")
    arguments = parser.parse_args()
    if arguments.dead_port:
        # Bound, never listening: a connection to it is refused.
        dead = socket.socket()
        dead.bind(("127.0.0.1", 0))
        with open(arguments.dead_port, "w") as port:
            print("PORT", dead.getsockname()[1], file=port)
    with Proxy(arguments.log, arguments.script_log, arguments.ask_windows_login) as server:
        print("PORT", server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
