#!/usr/bin/env python3
"""A local HTTPS server for the network tests (standard library only).

    https_server.py --routes ROUTES.json --port-file PORT --log LOG [--cert C --key K]

Listens on 127.0.0.1 on a free port, writes the port number to PORT, and
answers each GET from ROUTES.json, read again at every request so a test can
change the replies while the server runs.  Without --cert it speaks plain
http.  Each request's path is appended to LOG.

A route is {"status": 200, "headers": {...}, "body": "text" | "body_b64":
"..." | "body_file": "path", "repeat": n, "declare_length": n, "stall": s}:
`repeat` sends the body n times, `declare_length` announces another
Content-Length than the bytes sent (the connection then closes), `stall`
waits s seconds before answering.  Unknown paths get 404.
"""
import argparse
import base64
import http.server
import json
import os
import ssl
import sys
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--routes", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    args = ap.parse_args()
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, fmt, *a):
            pass

        def do_GET(self):
            with log_lock:
                with open(args.log, "a", encoding="utf-8") as f:
                    f.write(self.path + "\n")
            try:
                with open(args.routes, encoding="utf-8") as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            route = routes.get(self.path)
            if route is None:
                route = {"status": 404, "body": "<html>not found</html>",
                         "headers": {"Content-Type": "text/html"}}
            if route.get("stall"):
                time.sleep(float(route["stall"]))
            if "body_b64" in route:
                body = base64.b64decode(route["body_b64"])
            elif "body_file" in route:
                with open(route["body_file"], "rb") as f:
                    body = f.read()
            else:
                body = route.get("body", "").encode("utf-8")
            body = body * int(route.get("repeat", 1))
            self.send_response(int(route.get("status", 200)))
            for k, v in route.get("headers", {}).items():
                self.send_header(k, v)
            length = route.get("declare_length", len(body))
            if length is not None and length >= 0:
                self.send_header("Content-Length", str(length))
            self.end_headers()
            try:
                self.wfile.write(body)
                self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            pass  # refused handshakes and dropped connections are what the tests make

    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    # Ends with the test that started it, however the test ends.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    port = server.server_address[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(str(port))
    os.replace(tmp, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
