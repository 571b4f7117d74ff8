"""An FTP server for tests: one user with a home folder, every command line it receives logged, and faults.

usage: ftp_peer.py HOME USER PASSWORD LOG [ADDRESS]

With an ADDRESS, its passive replies name that address in place of its own.

Prints "port N" once it listens on 127.0.0.1. SIGTERM ends it. The faults:
- RETR of a file whose name holds "abort" sends 64 KiB of it, then answers 426;
- RETR of a file whose name holds "pause" sends 64 KiB of it, is silent for a second, and ends as if the file ended
  there (226);
- "HELP long" answers with one reply line of 600 characters;
- "HELP extra" answers with two reply lines, the second unasked.
"""
import logging
import os
import signal
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

home, user, password, log_path = sys.argv[1:5]
log = open(log_path, "a", buffering=1)


class BreakingFile:
    """Reads up to 64 KiB of a file, then fails like a broken disk."""

    def __init__(self, file):
        self.file, self.given = file, 0
        self.name, self.closed = file.name, False

    def read(self, size=-1):
        if self.given >= 65536:
            raise OSError(5, "Input/output error")
        data = self.file.read(min(size if size > 0 else 65536, 65536 - self.given))
        self.given += len(data)
        return data

    def seek(self, *args):
        return self.file.seek(*args)

    def close(self):
        self.closed = True
        self.file.close()


class PausingFile(BreakingFile):
    """Reads up to 64 KiB of a file, then pauses and ends."""

    def read(self, size=-1):
        if self.given >= 65536:
            time.sleep(1)
            return b""
        return super().read(size)


class FaultyFS(AbstractedFS):
    def open(self, filename, mode):
        file = super().open(filename, mode)
        name = os.path.basename(filename)
        if "r" in mode and "abort" in name:
            return BreakingFile(file)
        return PausingFile(file) if "r" in mode and "pause" in name else file


class Handler(FTPHandler):
    use_sendfile = False
    abstracted_fs = FaultyFS

    def pre_process_command(self, line, cmd, arg):
        log.write(line + "\n")
        super().pre_process_command(line, cmd, arg)

    def ftp_HELP(self, line):
        if line == "long":
            self.push("214 " + "x" * 596 + "\r\n")
        elif line == "extra":
            self.push("214 help\r\n214 unasked\r\n")
        else:
            super().ftp_HELP(line)


logging.basicConfig(stream=sys.stderr, level=logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm="elradfmwMT")
Handler.authorizer = authorizer
if len(sys.argv) > 5:
    Handler.masquerade_address = sys.argv[5]
server = FTPServer(("127.0.0.1", 0), Handler)
signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
print("port", server.socket.getsockname()[1], flush=True)
server.serve_forever(handle_exit=False)
