"""A remote function call server for tests: one connection at a time, for the protocol "Murvane1.0".

usage: ostrel_peer.py LOG

Prints "port N" once it listens on 127.0.0.1. The functions of class t:
  echo       returns the file it was sent, byte for byte reversed, the number of parameters, and each parameter
             reversed as a variable;
  long       answers "Reply" with 2,000 more characters;
  negative   answers a variable count of -1;
  big        answers a returned file of 10**15 bytes and sends 10 of them;
  slowly     is echo, with every byte sent alone.
Any other function is refused. Every call goes to LOG as its class, function, parameters and file size. SIGTERM
ends it.
"""
import signal
import socket
import sys

log = open(sys.argv[1], "a", buffering=1)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))


class Connection:
    def __init__(self, connection):
        self.connection = connection
        self.slowly = False

    def text(self):
        text = b""
        while True:
            byte = self.connection.recv(1)
            if not byte:
                raise EOFError
            if byte == b"\0":
                return text
            text += byte

    def number(self):
        return int(self.text())

    def block(self, count):
        data = b""
        while len(data) < count:
            piece = self.connection.recv(count - len(data))
            if not piece:
                raise EOFError
            data += piece
        return data

    def send(self, data):
        if self.slowly:
            for byte in data:
                self.connection.sendall(bytes([byte]))
        else:
            self.connection.sendall(data)

    def send_text(self, text):
        self.send((text if isinstance(text, bytes) else text.encode("latin-1")) + b"\0")


def serve(peer):
    peer.send_text("Murvane test server")
    if peer.text() != b"Murvane1.0":
        peer.send_text("Protocol unknown")
        return
    peer.send_text("Protocol OK")
    class_name, function = peer.text(), peer.text().decode("latin-1")
    if class_name != b"t" or function not in ("echo", "long", "negative", "big", "slowly"):
        peer.send_text("No such function")
        return
    peer.slowly = function == "slowly"
    peer.send_text("Class::Function OK")
    parameters = [peer.block(peer.number()) for _ in range(peer.number())]
    peer.send_text("Param OK")
    size = peer.number()
    log.write("%s %s %s %d\n" % (class_name.decode(), function, b"|".join(parameters).decode("latin-1"), size))
    received = b""
    if size > 0:
        peer.send_text("Start File Transfer")
        received = peer.block(size)
    peer.send_text("File Transfer OK")
    if function == "long":
        peer.send_text("Reply" + "x" * 2000)
        return
    peer.send_text("Reply")
    if function == "big":
        peer.send_text(str(10**15))
        peer.send(b"0123456789")
        return
    peer.send_text(str(len(received)))
    peer.send(received[::-1])
    peer.send_text(str(len(parameters)))
    if function == "negative":
        peer.send_text("-1")
        return
    peer.send_text(str(len(parameters)))
    for parameter in parameters:
        peer.send_text(str(len(parameter)))
        peer.send(parameter[::-1])
    peer.send_text("Done")


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(5)
print("port %d" % listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    with connection:
        try:
            serve(Connection(connection))
        except (EOFError, ConnectionError):
            pass
