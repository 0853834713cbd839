#!/usr/bin/env python3
"""Makes a fresh 2,048-bit RSA key pair for the test realm's credential key.

Prints the modulus and the private exponent as 64 little-endian 32-bit words
each. The modulus (with exponent 65537) is the client's built-in credential
key (net/services/vrlencrypt/vrlencrypt.cpp); the private exponent belongs
to the test servers (tools/realm/realmrsa.cpp). These are test keys: anyone
can read them here, so they protect nothing.
"""
from cryptography.hazmat.primitives.asymmetric import rsa

key = rsa.generate_private_key(public_exponent=65537, key_size=2048).private_numbers()


def words(value):
    data = value.to_bytes(256, "little")
    return ", ".join("0x%08x" % int.from_bytes(data[i:i + 4], "little") for i in range(0, 256, 4))


print("modulus ", words(key.public_numbers.n))
print("private ", words(key.d))
