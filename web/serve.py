#!/usr/bin/env python3
"""Serves the web build's page folder on a local port, with the headers a page needs to be
cross-origin isolated (SharedArrayBuffer, precise timers) and .wasm as application/wasm. What
compresses (the app, its data, the page) goes gzip'd to a browser that takes it, as a web server
would send it; the FLAC clips go as they are.

    web/serve.py FOLDER [PORT]    (PORT 0 or none: a free one); prints the page's address
"""
import functools
import gzip
import http.server
import os
import sys
import threading

COMPRESSED = {".wasm", ".js", ".data", ".html"}
_gzipped = {}  # path -> (mtime, bytes)
_lock = threading.Lock()


def gzipped(path):
    mtime = os.stat(path).st_mtime_ns
    with _lock:
        kept = _gzipped.get(path)
        if kept and kept[0] == mtime:
            return kept[1]
    with open(path, "rb") as f:
        data = gzip.compress(f.read(), compresslevel=6)
    with _lock:
        _gzipped[path] = (mtime, data)
    return data


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript", ".data": "application/octet-stream"}

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def do_GET(self):
        path = self.translate_path(self.path)
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if accepts and os.path.splitext(path)[1] in COMPRESSED and os.path.isfile(path):
            data = gzipped(path)
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
        super().do_GET()

    def log_message(self, format, *args):
        pass


def main():
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
