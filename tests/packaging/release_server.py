#!/usr/bin/env python3
"""A static HTTPS server for the packaging tests: it publishes a release folder the way the update
site does, so that an installed Brovanite finds /downloads/brovanite/latest.json and its package.

Usage: release_server.py CERT KEY ROOT. It serves the files under ROOT (GET and HEAD, with their
Content-Length) on 127.0.0.1 at a free port, prints the port on the first line of its standard
output and runs until it is ended. Each request appends its path to ROOT/../requests.log.
"""
import functools
import http.server
import os
import ssl
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    log_path = None
    log_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def send_head(self):
        with self.log_lock:
            with open(self.log_path, "a") as log:
                log.write(self.path + "\n")
        return super().send_head()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gives up mid-transfer is no concern of the test


def main():
    cert, key, root = sys.argv[1:4]
    root = os.path.abspath(root)
    Handler.log_path = os.path.join(os.path.dirname(root), "requests.log")
    server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=root))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
