"""A shell server for tests, which tells lies: it connects back as a server started on a socket, greets with its first
argument, accepts every request, and then reports exit statuses for processes that never asked, before the true one
with the code that the request's argument line names; an argument line "gone" makes it leave instead, one
"noise CODE" sends a message of no known kind first, one "hold" gets no end at all, and one "crash" gets no answer
but a SIGSEGV to the client. With SHELL_PEER_HOLD_QUIT naming a file, it writes FILE.held when QUIT comes and answers
only once the file is there, or half a minute has passed.

usage: shell_peer.py GREETING CLIENT-PID FLAGS ADDRESS PORT ...
"""
import os
import signal
import socket
import struct
import sys
import time

greeting, client, address, port = sys.argv[1], int(sys.argv[2]), sys.argv[4], int(sys.argv[5])
connection = socket.create_connection((address, port))
connection.sendall(greeting.encode() + b"\0")
stream = connection.makefile("rb")


def text():
    data = b""
    while True:
        byte = stream.read(1)
        if not byte:
            sys.exit(0)
        if byte == b"\0":
            return data.decode("latin-1")
        data += byte


def number():
    data = stream.read(4)
    if len(data) < 4:
        sys.exit(0)
    return struct.unpack(">i", data)[0]


def status(process, code):
    connection.sendall(struct.pack(">iii", 2, process, code))


while True:
    program, arguments = text(), text()
    process, mode = number(), number()
    for _ in range(3):
        text()
    if program == "QUIT":
        release = os.environ.get("SHELL_PEER_HOLD_QUIT")
        if release:
            open(release + ".held", "w").close()
            deadline = time.monotonic() + 30
            while not os.path.exists(release) and time.monotonic() < deadline:
                time.sleep(0.05)
        connection.sendall(struct.pack(">i", 0))
        sys.exit(0)
    # The client dies at once, as the request has just left it, and its emergency exit sends QUIT next.
    if arguments == "crash":
        os.kill(client, signal.SIGSEGV)
        continue
    connection.sendall(struct.pack(">i", 0))
    if mode == 0:
        continue
    if arguments == "hold":
        continue
    # Gone before the command ends.
    if arguments == "gone":
        sys.exit(0)
    if arguments.startswith("noise "):
        connection.sendall(struct.pack(">i", 7))
        arguments = arguments.split()[1]
    # No such process, an entry out of the table, a free entry, and this process with nothing pending.
    for stranger in (99999, -500, -100, process if process < 0 else -1):
        status(stranger, 1)
    if process > 0:
        status(process + 1, 1)
    status(process, int(arguments or "0"))
