#!/usr/bin/env python3
"""An independent model of the connection handshake and stream cipher.

Reads a transcript (JSON) of one connection: the group, the realm's private
value, the key-mixing constants, the client's public value, the server key
value and the enciphered bytes of both directions with their plain text.
Recomputes the shared value with Python's pow, the stream key, the key
mixing, and deciphers both directions with the ARC4 of python3-cryptography.
Exits 0 when everything matches, 1 with a message otherwise.
"""
import json
import sys

from cryptography.hazmat.primitives.ciphers import Cipher

try:  # newer releases keep ARC4 among the decrepit ciphers
    from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import ARC4

MASK = 0xFFFFFFFF


def rotl(v, n):
    return ((v << n) | (v >> (32 - n))) & MASK


def mix(key, addends, masks):
    block = bytes(key[:20]).ljust(20, b"\0")
    a, b, c, d, e = (int.from_bytes(block[4 * i:4 * i + 4], "little") for i in range(5))
    for step in range(5):
        choice = (b & c) | (~b & MASK & d)
        t = (rotl(a, 5) + (choice ^ masks[step]) + e + addends[step]) & MASK
        a, b, c, d, e = t, a, rotl(b, 30), c, d
    return b"".join(w.to_bytes(4, "little") for w in (a, b, c, d, e))


def arc4(key, data):
    return Cipher(ARC4(key), mode=None).decryptor().update(data)


def main():
    t = json.load(open(sys.argv[1]))
    p = int(t["prime"], 16)
    y = int(t["private"], 16)
    g = int(t["generator"])
    public = int.from_bytes(bytes.fromhex(t["client_public"]), "little")
    if not 2 <= public <= p - 2:
        print("client public value out of range")
        return 1
    if pow(g, y, p) != int.from_bytes(bytes.fromhex(t["server_public"]), "little"):
        print("the realm's private value does not match the client's setting")
        return 1
    shared = pow(public, y, p)
    conn_key = shared.to_bytes(64, "little")[:20]
    server_key = bytes.fromhex(t["server_key"])
    stream_key = bytes(a ^ b for a, b in zip(conn_key, server_key))
    key = mix(stream_key, t["addends"], t["masks"])
    for direction in ("c2s", "s2c"):
        plain = arc4(key, bytes.fromhex(t[direction]))
        if plain.hex() != t[direction + "_plain"]:
            print(direction, "deciphers to", plain.hex(), "expected", t[direction + "_plain"])
            return 1
    print("model agrees")
    return 0


if __name__ == "__main__":
    sys.exit(main())
