#!/usr/bin/python3
"""A local stand-in for the chat service: HTTPS on loopback, Python standard library only.

    demo/server.py --port P --cert C --key K --log FILE [--state DIR] [--chat]

It answers the boot page's probe, serves a small chat-like web application at /app/, the help
page at /ayuda/ and, from the state folder, whatever a test puts there under /descargas/ (update
manifests and files). Every request is appended to the log file as one JSON line; the
application's own reports (POST /__demo/event) are logged with their parsed body, and
GET /__demo/requests returns everything logged so far as a JSON array.

New behaviour is one more entry in ROUTES: a method, a path (exact, or a prefix when it ends
with "/"), and a handler that gets the request and returns a Response.

With --chat the application also behaves as a live chat does: it registers a service worker and
keeps an event stream open (GET /__demo/flujo) on which the service sends one message a second;
POST /__demo/enfoca makes every open stream tell its page to focus the message field.
"""

import argparse
import datetime
import json
import mimetypes
import os
import posixpath
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
APP_DIR = os.path.join(HERE, "app")
MAX_BODY = 1 << 20

MANIFEST = {
    "name": "VELKA",
    "short_name": "VELKA",
    "start_url": "/app/",
    "scope": "/app/",
    "display": "standalone",
    "lang": "es",
    "background_color": "#FAF8F3",
    "theme_color": "#0B0B0B",
    "icons": [],
}

HELP_PAGE = """<!DOCTYPE html>
<html lang="es">
<head><meta charset="utf-8"><title>Centro de ayuda de VELKA</title></head>
<body>
<h1>Centro de ayuda de VELKA</h1>
<p id="ayuda">Página de ayuda del servicio de prueba.</p>
</body>
</html>
"""


class Response:
    def __init__(self, status=200, body=b"", content_type="text/plain; charset=utf-8", headers=None, rate=None,
                 stream=None):
        self.status = status
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.content_type = content_type
        self.headers = dict(headers or {})
        # Bytes per second for a slow answer; None sends the body at once.
        self.rate = rate
        # An endless answer: a function that writes to the connection until it fails.
        self.stream = stream


class Request:
    def __init__(self, method, path, query, headers, body):
        self.method = method
        self.path = path
        self.query = query
        self.headers = headers
        self.body = body


class RequestLog:
    """The JSON-lines log file; it is also what /__demo/requests reads, so a restarted server
    that is given the same file keeps the history of the earlier runs."""

    def __init__(self, path):
        self.m_path = path
        self.m_file_lock = threading.Lock()
        with self.m_file_lock, open(self.m_path, "a", encoding="utf-8"):
            pass

    def append(self, entry):
        line = json.dumps(entry, ensure_ascii=False, sort_keys=True) + "\n"
        with self.m_file_lock, open(self.m_path, "a", encoding="utf-8") as file:
            file.write(line)
            file.flush()

    def entries(self):
        with self.m_file_lock, open(self.m_path, encoding="utf-8") as file:
            return [json.loads(line) for line in file if line.strip()]


def serve_file(path, cache="no-cache"):
    if not os.path.isfile(path):
        return Response(404, "not found")
    content_type = mimetypes.guess_type(path)[0] or "application/octet-stream"
    if content_type.startswith("text/") or content_type in ("application/javascript", "application/json"):
        content_type += "; charset=utf-8"
    with open(path, "rb") as file:
        return Response(200, file.read(), content_type, {"Cache-Control": cache})


def inside(folder, relative):
    """The file named by a request path below a folder, or None when the path leaves it."""
    relative = posixpath.normpath("/" + relative).lstrip("/")
    if relative in ("", "."):
        return None
    full = os.path.realpath(os.path.join(folder, *relative.split("/")))
    root = os.path.realpath(folder)
    return full if full.startswith(root + os.sep) else None


def probe(server, request):
    return Response(200, json.dumps(MANIFEST, ensure_ascii=False), "application/manifest+json; charset=utf-8",
                    {"Cache-Control": "no-store"})


def app_redirect(server, request):
    return Response(301, "", headers={"Location": "/app/"})


def app_files(server, request):
    relative = request.path[len("/app/"):] or "index.html"
    path = inside(APP_DIR, relative)
    response = serve_file(path) if path else Response(404, "not found")
    if server.chat and relative == "index.html" and response.status == 200:
        response.body = response.body.replace(b'<script src="app.js"></script>',
                                              b'<script src="app.js"></script>\n<script src="charla.js"></script>')
    return response


def help_page(server, request):
    return Response(200, HELP_PAGE, "text/html; charset=utf-8")


def downloads(server, request):
    if not server.state_dir:
        return Response(404, "not found")
    path = inside(os.path.join(server.state_dir, "descargas"), request.path[len("/descargas/"):])
    if not path:
        return Response(404, "not found")
    response = serve_file(path, cache="no-store")
    # A file next to it named <name>.throttle holds a rate in bytes per second: the service then
    # sends the file that slowly, to play a long download.
    if os.path.isfile(path + ".throttle"):
        with open(path + ".throttle") as throttle:
            response.rate = max(1, int(throttle.read().strip() or "1"))
    return response


def attachment(server, request):
    """A small file that the web view is to download rather than show."""
    response = serve_file(os.path.join(APP_DIR, "prueba-web.txt"), cache="no-store")
    response.headers["Content-Disposition"] = 'attachment; filename="prueba-web.txt"'
    # "?lento" sends it at a few bytes per second, so that a download is still running when the
    # next one starts.
    if "lento" in urllib.parse.parse_qs(request.query, keep_blank_values=True):
        response.rate = 8
    return response


def slow_page(server, request):
    """A page of the service that takes its time: "?ms=N" waits N milliseconds (at most 10 s)
    before it answers, so that a test can act while a navigation to it is under way."""
    query = urllib.parse.parse_qs(request.query)
    try:
        delay = min(10000, max(0, int(query.get("ms", ["3000"])[0])))
    except ValueError:
        delay = 3000
    time.sleep(delay / 1000)
    return Response(200, "<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Lento</title></head>"
                         "<body><p id=\"lento\">Página lenta.</p></body></html>", "text/html; charset=utf-8",
                    {"Cache-Control": "no-store"})


def event(server, request):
    return Response(204)


class ChatStreams:
    """What the open event streams share: the count of focus requests, so that each stream
    passes on the ones made while it is open."""

    def __init__(self):
        self.m_focus_lock = threading.Condition()
        self.m_focus_requests = 0

    def request_focus(self):
        with self.m_focus_lock:
            self.m_focus_requests += 1
            self.m_focus_lock.notify_all()

    def focus_requests(self):
        with self.m_focus_lock:
            return self.m_focus_requests

    def wait_for_focus_request(self, seen, timeout):
        with self.m_focus_lock:
            self.m_focus_lock.wait_for(lambda: self.m_focus_requests != seen, timeout)
            return self.m_focus_requests


def chat_stream(server, request):
    if not server.chat:
        return Response(404, "not found")

    def write(wfile):
        seen = server.chat_streams.focus_requests()
        number = 0
        next_message = time.monotonic() + 1
        while True:
            latest = server.chat_streams.wait_for_focus_request(seen, max(0, next_message - time.monotonic()))
            if latest != seen:
                seen = latest
                wfile.write(b"event: enfoca\ndata: {}\n\n")
            if time.monotonic() >= next_message:
                number += 1
                message = json.dumps({"de": "Ana", "texto": "Mensaje %d" % number, "n": number})
                wfile.write(("event: mensaje\ndata: %s\n\n" % message).encode("utf-8"))
                next_message += 1
            wfile.flush()

    return Response(200, b"", "text/event-stream; charset=utf-8", {"Cache-Control": "no-store"}, stream=write)


def focus_request(server, request):
    server.chat_streams.request_focus()
    return Response(204)


def requests_so_far(server, request):
    return Response(200, json.dumps(server.log.entries(), ensure_ascii=False), "application/json; charset=utf-8",
                    {"Cache-Control": "no-store"})


ROUTES = [
    ("GET", "/app/manifest.webmanifest", probe),
    ("GET", "/app", app_redirect),
    ("GET", "/app/", app_files),
    ("GET", "/ayuda/", help_page),
    ("GET", "/descargas/", downloads),
    ("POST", "/__demo/event", event),
    ("GET", "/__demo/requests", requests_so_far),
    ("GET", "/__demo/adjunto", attachment),
    ("GET", "/__demo/lento", slow_page),
    ("GET", "/__demo/flujo", chat_stream),
    ("POST", "/__demo/enfoca", focus_request),
]

# Reading the log must not add to it, or every look at the log would change it.
UNLOGGED = {"/__demo/requests"}


def matches(route_path, path):
    return path == route_path or (route_path.endswith("/") and path.startswith(route_path))


def find_route(method, path):
    """The handler for a request, or the status that answers it when no route takes it."""
    known_path = False
    for route_method, route_path, handler in ROUTES:
        if not matches(route_path, path):
            continue
        known_path = True
        if route_method == method or (route_method == "GET" and method == "HEAD"):
            return handler, None
    return None, 405 if known_path else 404


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VelkaDemo/1"
    # The head and the body go out in separate writes; with Nagle's algorithm the body would wait
    # for the client's delayed acknowledgement of the head (40 ms here), as no real server lets it.
    disable_nagle_algorithm = True

    def do_GET(self):
        self.answer()

    def do_HEAD(self):
        self.answer()

    def do_POST(self):
        self.answer()

    def answer(self):
        address = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(address.path)
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_BODY:
            self.send_response_only(413)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            return
        body = self.rfile.read(length) if length else b""
        request = Request(self.command, path, address.query, {k.lower(): v for k, v in self.headers.items()}, body)

        handler, status = find_route(self.command, path)
        response = handler(self.server, request) if handler else Response(status, "no route")

        if path not in UNLOGGED:
            self.server.log.append(self.log_entry(request, response))
        self.send(response)

    def log_entry(self, request, response):
        entry = {
            "time": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds"),
            "method": request.method,
            "path": request.path,
            "query": request.query,
            "headers": request.headers,
            "status": response.status,
        }
        if request.path == "/__demo/event":
            try:
                entry["event"] = json.loads(request.body.decode("utf-8"))
            except (UnicodeDecodeError, ValueError):
                entry["event"] = None
        return entry

    def send(self, response):
        self.send_response(response.status)
        if response.stream:
            self.send_header("Content-Type", response.content_type)
            self.send_header("Connection", "close")
            for name, value in response.headers.items():
                self.send_header(name, value)
            self.end_headers()
            self.close_connection = True
            try:
                response.stream(self.wfile)
            except OSError:
                pass
            return
        if response.status != 204:
            self.send_header("Content-Type", response.content_type)
            self.send_header("Content-Length", str(len(response.body)))
        for name, value in response.headers.items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD" and response.status != 204:
            if response.rate:
                self.send_slowly(response.body, response.rate)
            else:
                self.wfile.write(response.body)

    def send_slowly(self, body, rate):
        step = max(1, rate // 10)
        try:
            for offset in range(0, len(body), step):
                self.wfile.write(body[offset:offset + step])
                self.wfile.flush()
                time.sleep(0.1)
        except OSError:
            pass

    def log_message(self, format, *args):
        # The JSON log is the record; the console stays quiet.
        pass


class DemoServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, certificate, key, log_path, state_dir, chat=False):
        super().__init__(("127.0.0.1", port), Handler)
        self.chat = chat
        self.chat_streams = ChatStreams()
        self.m_tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.m_tls.load_cert_chain(certificate, key)
        self.log = RequestLog(log_path)
        self.state_dir = state_dir

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so that a client that connects and
        # stays silent cannot hold up the others.
        request.settimeout(30)
        try:
            connection = self.m_tls.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return
        connection.settimeout(None)
        try:
            self.RequestHandlerClass(connection, client_address, self)
        finally:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            connection.close()

    def handle_error(self, request, client_address):
        # Clients that drop the connection or fail the handshake (a probe aborted by its timer,
        # a client that does not trust the certificate) are normal here.
        pass


def main(argv):
    parser = argparse.ArgumentParser(description="Local HTTPS stand-in for the VELKA chat service.")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--state")
    parser.add_argument("--chat", action="store_true", help="the application also keeps a live connection, as chats do")
    arguments = parser.parse_args(argv)
    if arguments.state:
        os.makedirs(arguments.state, exist_ok=True)
    server = DemoServer(arguments.port, arguments.cert, arguments.key, arguments.log, arguments.state, arguments.chat)
    print("demo: listening on https://localhost:%d/" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main(sys.argv[1:])
