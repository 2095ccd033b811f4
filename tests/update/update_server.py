#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the update tests and benchmark.

Usage: update_server.py CERT KEY ROOT. It prints its port on the first line of its standard output
and ends when its standard input ends. The first part of a request's path picks the behaviour, the
rest names a file in ROOT:

  /file/NAME      the file with its Content-Length
  /chunked/NAME   the file in chunks, without Content-Length
  /long/NAME      Content-Length of the file, then the file and 1000 more bytes, then close
  /drop/NAME      Content-Length of the file, half of it, then the connection is dropped
  /stall/NAME     Content-Length of the file, its first 10 bytes, then nothing (for 60 s)
  /stallhead/X    no response at all (for 60 s)
  /status/N       an empty response with status N
  /redirect/NAME  302 to /file/NAME
  /flaky/NAME     the first request as /drop/NAME, every later one as /file/NAME
  /huge/N         N bytes with their Content-Length, made on the fly; once the client stops
                  reading, "/huge/N<TAB>sent K" is appended to the log (K: bytes written)

Each request appends "PATH<TAB>ACCEPT" to ROOT/requests.log.
"""
import http.server
import os
import socket
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    log_lock = threading.Lock()
    flaky_seen = set()

    def log_message(self, *args):
        pass

    def read_file(self, name):
        path = os.path.join(self.root, os.path.basename(name))
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def send_empty(self, code):
        self.send_response(code)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_huge(self, total):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(total))
        self.send_header("Connection", "close")
        self.end_headers()
        piece = b" " * 65536
        sent = 0
        try:
            while sent < total:
                n = min(len(piece), total - sent)
                self.wfile.write(piece[:n])
                sent += n
        except OSError:
            pass
        self.close_connection = True
        with self.log_lock:
            with open(os.path.join(self.root, "requests.log"), "a") as log:
                log.write("%s\tsent %d\n" % (self.path, sent))

    def do_GET(self):
        with self.log_lock:
            with open(os.path.join(self.root, "requests.log"), "a") as log:
                log.write("%s\t%s\n" % (self.path, self.headers.get("Accept", "")))
        parts = self.path.split("/", 2)
        mode = parts[1] if len(parts) > 1 else ""
        rest = parts[2] if len(parts) > 2 else ""
        if mode == "status":
            self.send_empty(int(rest))
            return
        if mode == "stallhead":
            time.sleep(60)
            return
        if mode == "huge":
            self.send_huge(int(rest))
            return
        if mode == "redirect":
            self.send_response(302)
            self.send_header("Location", "/file/" + rest)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = self.read_file(rest)
        if data is None:
            self.send_empty(404)
            return
        if mode == "flaky":
            with self.log_lock:
                first = rest not in self.flaky_seen
                self.flaky_seen.add(rest)
            mode = "drop" if first else "file"
        if mode == "chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            step = 65536
            for i in range(0, len(data), step):
                piece = data[i:i + step]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        if mode in ("long", "drop", "stall"):
            self.send_header("Connection", "close")
        self.end_headers()
        if mode == "file":
            self.wfile.write(data)
        elif mode == "long":
            self.wfile.write(data + b"X" * 1000)
            self.close_connection = True
        elif mode == "drop":
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        elif mode == "stall":
            self.wfile.write(data[:10])
            self.wfile.flush()
            time.sleep(60)
            self.close_connection = True
        else:
            self.send_empty(404)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that give up (time-outs, refused certificates) are expected here


def main():
    cert, key, root = sys.argv[1:4]
    Handler.root = root
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
