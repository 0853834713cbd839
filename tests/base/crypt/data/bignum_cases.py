#!/usr/bin/env python3
"""Writes bignum_cases.txt: big-integer results computed with Python's own
integers (pow, divmod), for the big-integer tests.

Lines: an operation name followed by hexadecimal numbers (most significant
digit first, 0 for zero): the inputs, then the expected results.
  mul a b product | sqr a square | div a b quotient remainder
  shl a bits result | shr a bits result | modexp base exp mod result
"""
import random

rng = random.Random(20240611)
W = 0xFFFFFFFF


def rand_words(words):
    return rng.getrandbits(32 * words) if words else 0


def special(words):
    """Numbers whose words run through 0xFFFFFFFF and 0 to force carries."""
    if not words:
        return [0]
    top = 1 << (32 * words)
    return [
        top - 1,                          # all words 0xFFFFFFFF
        (top - 1) ^ 1,                    # ...FFFE
        1 << (32 * words - 1),            # top bit alone
        (top - 1) >> 1,                   # 0x7FFF...
        (1 << (32 * (words - 1))) | (W if words > 1 else 0),
        (W << (32 * (words - 1))) | 1,    # FFFFFFFF 0...0 00000001
    ]


lines = []


def h(v):
    return format(v, "x")


def mul(a, b):
    lines.append(f"mul {h(a)} {h(b)} {h(a * b)}")


def sqr(a):
    lines.append(f"sqr {h(a)} {h(a * a)}")


def div(a, b):
    q, r = divmod(a, b)
    lines.append(f"div {h(a)} {h(b)} {h(q)} {h(r)}")


def shifts(a, s):
    lines.append(f"shl {h(a)} {s} {h(a << s)}")
    lines.append(f"shr {h(a)} {s} {h(a >> s)}")


def modexp(b, e, m):
    r = 1 if e == 0 else pow(b, e, m)
    lines.append(f"modexp {h(b)} {h(e)} {h(m)} {h(r)}")


values = []
for words in range(0, 6):
    values += special(words)
    values += [rand_words(words) for _ in range(2)]
values += [rand_words(w) for w in (8, 13, 16, 17, 32, 33)]
values += special(16) + special(17)

for a in values:
    sqr(a)
    for s in (0, 1, 7, 31):
        shifts(a, s)
for i, a in enumerate(values):
    for b in values[i::5]:
        mul(a, b)
        if b:
            div(a, b)
        if a:
            div(b, a)

# Denominators with the top word 0xFFFFFFFF (the 33-bit estimate divisor),
# with bit 31 alone, one-word ones, and numerators just around them.
for words in (1, 2, 3, 8, 16):
    for d in special(words) + [rand_words(words) | 1]:
        for n in (d - 1, d, d + 1, d * d - 1, d * (1 << 64) + d - 1,
                  rand_words(2 * words + 1), (1 << (64 * words)) - 1):
            if n >= 0:
                div(n, d)

# Modular exponentiation at 512 and 1,024 bits, odd and even moduli.
for bits in (64, 512, 1024):
    words = bits // 32
    moduli = [rand_words(words) | (1 << (bits - 1)) | 1,
              rand_words(words) | (1 << (bits - 1)) & ~1,
              rand_words(words) >> 5 | 1,
              (1 << bits) - 1]
    for m in moduli:
        for b in (0, 1, 2, rand_words(words) % m, rand_words(words + 3), m, m - 1):
            for e in (0, 1, 2, 3, 65537, rand_words(words), (1 << bits) - 1):
                if rng.random() < 0.35 or e in (0, 1):
                    modexp(b, e, m)
for m in (1, 2, 3, 0xFFFFFFFF, 0x80000000, 0x100000000):
    modexp(5, 3, m)
    modexp(0xFFFFFFFFFFFF, 0xFFFF, m)

with open(__file__.replace(".py", ".txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
print(len(lines), "cases")
