#!/usr/bin/env python3
"""ipp_send.py HOST PORT PRINTER FILE FORMAT STOP_AFTER [PAUSE]
A client that sends a Print-Job of FILE, says the whole file is coming (Content-Length)
and hangs up after STOP_AFTER bytes of it: the server sees the document end early.
With PAUSE it waits that many seconds there instead, then sends the rest and reads the
response (a job to cancel half way)."""
import socket
import struct
import sys
import time


def attr(tag, name, value):
    v = value.encode()
    return struct.pack(">BH", tag, len(name)) + name.encode() + struct.pack(">H", len(v)) + v


host, port, printer, path, fmt, stop = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6])
uri = f"ipp://{host}:{port}/ipp/print/{printer}"
request = (struct.pack(">BBHI", 2, 0, 0x0002, 1) + b"\x01"
           + attr(0x47, "attributes-charset", "utf-8")
           + attr(0x48, "attributes-natural-language", "en")
           + attr(0x45, "printer-uri", uri)
           + attr(0x42, "requesting-user-name", "test")
           + attr(0x42, "job-name", "hang-up")
           + attr(0x49, "document-format", fmt)
           + b"\x03")
data = open(path, "rb").read()
with socket.create_connection((host, port)) as s:
    head = (f"POST /ipp/print/{printer} HTTP/1.1\r\nHost: {host}:{port}\r\n"
            f"Content-Type: application/ipp\r\nContent-Length: {len(request) + len(data)}\r\n\r\n")
    s.sendall(head.encode() + request + data[:stop])
    if len(sys.argv) > 7:
        time.sleep(float(sys.argv[7]))
        try:
            s.sendall(data[stop:])
            s.settimeout(30)
            s.recv(65536)
        except OSError:
            pass  # the server may close a cancelled job's connection
    else:
        s.shutdown(socket.SHUT_WR)
