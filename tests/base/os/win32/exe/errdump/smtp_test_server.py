#!/usr/bin/env python3
"""Loopback SMTP server for the crash-report mail tests.

Usage: smtp_test_server.py OUTPUT MODE

Listens on a free port of 127.0.0.1, prints the port on the first line of
standard output and serves until killed. Every accepted message is appended
to OUTPUT as "SUBJECT-AND-BODY\n<<<END>>>\n" after the standard SMTP
handling (dot-unstuffing included). A byte 0x08 that a client sends before
its first command is dropped. MODE:
  accept  take every message
  reject  answer the end of the data with 554
  split   as accept, but send the greeting as a continuation line and a
          final line split across several writes
"""
import socket
import sys
import time
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import asyncore  # noqa: E402
import smtpd  # noqa: E402

OUTPUT, MODE = sys.argv[1], sys.argv[2]
# The channel names the host in its greeting; a reverse look-up would only
# slow the tests down.
socket.getfqdn = lambda name="": "localhost"


class Channel(smtpd.SMTPChannel):
    def __init__(self, *args, **kwargs):
        self._first_bytes = True
        self._greeted = False
        super().__init__(*args, **kwargs)

    def push(self, msg):
        if not self._greeted:
            self._greeted = True
            if MODE == "split":
                # A continuation line that must be skipped, then the final
                # line in pieces.
                for piece in (b"220-Tallowin test server\r\n22", b"0 rea", b"dy\r\n"):
                    self.socket.sendall(piece)
                    time.sleep(0.05)
                return
        super().push(msg)

    def collect_incoming_data(self, data):
        if self._first_bytes:
            self._first_bytes = False
            if data[:1] == b"\x08":
                data = data[1:]
        super().collect_incoming_data(data)


class Server(smtpd.SMTPServer):
    channel_class = Channel

    def process_message(self, peer, mailfrom, rcpttos, data, **kwargs):
        if MODE == "reject":
            return "554 Message rejected"
        with open(OUTPUT, "ab") as out:
            out.write(b"FROM " + mailfrom.encode() + b"\n")
            out.write(b"RCPT " + ",".join(rcpttos).encode() + b"\n")
            out.write(data if isinstance(data, bytes) else data.encode())
            out.write(b"\n<<<END>>>\n")
        return None


server = Server(("127.0.0.1", 0), None, decode_data=False)
print(server.socket.getsockname()[1], flush=True)
asyncore.loop(timeout=0.1)
