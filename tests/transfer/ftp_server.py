#!/usr/bin/python3
"""Read-only FTP server of the transfer tests, on 127.0.0.1: anonymous logins
and one named user. Prints "PORT <n>" once it listens."""

import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", nargs=2, metavar=("NAME", "PASSWORD"), required=True)
    arguments = parser.parse_args()
    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(arguments.root)
    authorizer.add_user(arguments.user[0], arguments.user[1], arguments.root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0  # a refused login is answered at once
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT", server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
