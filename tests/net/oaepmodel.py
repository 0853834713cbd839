#!/usr/bin/env python3
"""An independent model of the credential block.

Reads a JSON file with the modulus, public and private exponents (hex, big-
endian) and cases: a block made by the client (hex) and the text it should
hold. Decrypts each block with the RSAES-OAEP (SHA-1) of python3-cryptography
and compares; then encrypts the same text with Python and writes that block
(hex, one line per case) to the output path, for the realm's decoder.
Exits 0 when everything matches, 1 with a message otherwise.
"""
import json
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa


def main():
    with open(sys.argv[1]) as f:
        data = json.load(f)
    n = int(data["modulus"], 16)
    e = int(data["exponent"], 16)
    d = int(data["private"], 16)
    p, q = rsa.rsa_recover_prime_factors(n, e, d)
    private = rsa.RSAPrivateNumbers(p, q, d, rsa.rsa_crt_dmp1(d, p), rsa.rsa_crt_dmq1(d, q),
                                    rsa.rsa_crt_iqmp(p, q),
                                    rsa.RSAPublicNumbers(e, n)).private_key()
    oaep = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(),
                        label=None)
    out = []
    for case in data["cases"]:
        block = bytes.fromhex(case["block"])
        if len(block) != 256:
            print("block is %d bytes" % len(block))
            return 1
        text = private.decrypt(block, oaep)
        expected = bytes.fromhex(case["text"])
        if text != expected:
            print("decrypted %r, expected %r" % (text, expected))
            return 1
        out.append(private.public_key().encrypt(expected, oaep).hex())
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
