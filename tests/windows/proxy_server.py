#!/usr/bin/python3
"""HTTP proxy of the Windows proxy tests, on 127.0.0.1: forwards requests for
absolute addresses and tunnels CONNECT, logging each as a line to --log
("GET <address>", "CONNECT <host:port>", and "AUTHORIZATION <scheme>" for a
Proxy-Authorization header). With --ask-windows-login it lets nothing through
and answers 407, asking for NTLM or Negotiate. Its own /proxy.pac is an
auto-configuration script that sends every request through it. Prints
"PORT <n>" once it listens."""

import argparse
import socket
import socketserver
import sys
import threading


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

    def handle(self):
        line, headers = self.read_head()
        parts = line.split()
        if len(parts) != 3:
            return
        method, target, _ = parts
        if target == "/proxy.pac":
            port = self.server.server_address[1]
            script = f'function FindProxyForURL(url, host) {{ return "PROXY 127.0.0.1:{port}"; }}\n'
            return self.answer(200, "OK", ["Content-Type: application/x-ns-proxy-autoconfig"], script.encode())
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

    def __init__(self, log, ask_windows_login):
        super().__init__(("127.0.0.1", 0), Handler)
        self.lock = threading.Lock()
        self.log_file = open(log, "a", buffering=1)
        self.ask_windows_login = ask_windows_login

    def log(self, line):
        with self.lock:
            self.log_file.write(line + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--ask-windows-login", action="store_true")
    arguments = parser.parse_args()
    with Proxy(arguments.log, arguments.ask_windows_login) as server:
        print("PORT", server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
