"""Runs a server that cannot say when it listens: starts it, waits until its TCP port takes connections, prints
"port N", and passes SIGTERM on to it.

usage: ready_peer.py [ADDRESS:]PORT PROGRAM [ARGUMENT...]
"""
import signal
import socket
import subprocess
import sys
import time

address, _, port = sys.argv[1].rpartition(":")
address, port = address or "127.0.0.1", int(port)
server = subprocess.Popen(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=sys.stderr)
signal.signal(signal.SIGTERM, lambda *_: server.terminate())
deadline = time.monotonic() + 30
while server.poll() is None and time.monotonic() < deadline:
    try:
        socket.create_connection((address, port), timeout=1).close()
        break
    except OSError:
        time.sleep(0.05)
print(f"port {port}" if server.poll() is None else "failed", flush=True)
while True:
    try:
        sys.exit(server.wait())
    except InterruptedError:
        continue
