"""A remote execution service for tests, in the classic rexec manner: one user and password, one connection at a time.

usage: rexec_peer.py PORT USER PASSWORD LOG [ADDRESS]

Prints "port N" once it listens on ADDRESS, 127.0.0.1 by default. Each connection sends an empty text (no port for a separate error
connection), the user, the password and the command, each ending in a NUL byte. A wrong user or password is answered
with the byte 1 and "Permission denied."; otherwise the byte 0 follows, and the command runs, split at blanks and
without a shell, with the connection as its standard input and output. Every request goes to LOG without its
password. SIGTERM ends it.
"""
import os
import signal
import socket
import subprocess
import sys

port, user, password, log_path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
address = sys.argv[5] if len(sys.argv) > 5 else "127.0.0.1"
log = open(log_path, "a", buffering=1)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
signal.signal(signal.SIGCHLD, signal.SIG_IGN)


def read_text(connection):
    text = b""
    while True:
        byte = connection.recv(1)
        if not byte:
            raise EOFError
        if byte == b"\0":
            return text.decode("latin-1")
        text += byte


def serve(connection):
    try:
        read_text(connection)
        asked_user, asked_password, command = (read_text(connection) for _ in range(3))
    except EOFError:
        return
    log.write("user %s command %s\n" % (asked_user, command))
    if asked_user != user or asked_password != password:
        connection.sendall(b"\1Permission denied.\n")
        return
    connection.sendall(b"\0")
    try:
        subprocess.Popen(command.split(), stdin=connection.fileno(), stdout=connection.fileno(), close_fds=True)
    except OSError as error:
        log.write("cannot run: %s\n" % error)


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind((address, port))
listener.listen(5)
print("port %d" % listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    with connection:
        serve(connection)
