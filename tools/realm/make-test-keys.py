#!/usr/bin/env python3
"""Makes a fresh key-exchange group and server key pair for the test realm.

Prints the 512-bit safe prime, the generator, the realm's private value and
its public value in hexadecimal. The prime, generator and public value are
the client's default key-exchange setting (net/msg/msgutil.cpp); the private
value belongs to the test servers (tools/realm/realmkeys.cpp). These are test
keys: anyone can read them here, so they protect nothing.
"""
import secrets

from cryptography.hazmat.primitives.asymmetric import dh

params = dh.generate_parameters(generator=2, key_size=512).parameter_numbers()
private = secrets.randbits(510) | (1 << 509)
print("prime     ", hex(params.p))
print("generator ", params.g)
print("private   ", hex(private))
print("public    ", hex(pow(params.g, private, params.p)))
