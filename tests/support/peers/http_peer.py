"""An HTTP(S) server for tests, with a route for each fault.

usage: http_peer.py ROOT LOG [CERTIFICATE KEY]

Prints "port N" once it listens on 127.0.0.1; with a certificate and key it speaks HTTPS. SIGTERM ends it. Each
request line goes to LOG. Routes:
- /files/NAME: ROOT/NAME, sent with sendfile; a query string is ignored, so ROOT/cas/serviceValidate answers
  /files/cas/serviceValidate?service=...&ticket=...
- /bytes/N: N bytes of a repeating pattern;
- /fault/close: promises 100000 bytes, sends 1000, closes;
- /fault/stall: sends the headers and 10 bytes, then nothing for 60 seconds;
- /fault/garbled: a status line that is no HTTP;
- /echo: answers a POST or PUT with its body and the request's headers.
"""
import http.server
import os
import shutil
import signal
import socket
import ssl
import sys
import time

root, log_path = sys.argv[1:3]
log = open(log_path, "a", buffering=1)
PATTERN = bytes(range(256)) * 256


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def headers_for(self, length, kind="application/octet-stream"):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def do_GET(self):
        log.write(self.requestline + "\n")
        path = self.path.split("?", 1)[0]
        if path.startswith("/files/"):
            name = os.path.join(root, path[len("/files/"):])
            if ".." in path or not os.path.isfile(name):
                self.send_error(404)
                return
            with open(name, "rb") as file:
                size = os.fstat(file.fileno()).st_size
                self.headers_for(size, "text/xml" if name.endswith(("Validate", ".xml")) else
                                 "application/octet-stream")
                self.wfile.flush()
                if isinstance(self.connection, ssl.SSLSocket):
                    shutil.copyfileobj(file, self.wfile, 1 << 20)
                    return
                sent = 0
                while sent < size:
                    sent += os.sendfile(self.connection.fileno(), file.fileno(), sent, size - sent)
        elif path.startswith("/bytes/"):
            size = int(path[len("/bytes/"):])
            self.headers_for(size)
            while size > 0:
                part = PATTERN[:min(size, len(PATTERN))]
                self.wfile.write(part)
                size -= len(part)
        elif path == "/fault/close":
            self.headers_for(100000)
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        elif path == "/fault/stall":
            self.headers_for(100)
            self.wfile.write(b"y" * 10)
            self.wfile.flush()
            time.sleep(60)
        elif path == "/fault/garbled":
            self.wfile.write(b"HTXP/1.1 2oo Fine\r\nContent-Length: 2\r\n\r\nok")
            self.wfile.flush()
            self.close_connection = True
        else:
            self.send_error(404)

    def do_POST(self):
        log.write(self.requestline + "\n")
        if self.path != "/echo":
            self.send_error(404)
            return
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        answer = str(self.headers).encode() + body
        self.headers_for(len(answer), "text/plain")
        self.wfile.write(answer)

    do_PUT = do_POST


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
print("port", server.server_address[1], flush=True)
server.serve_forever()
