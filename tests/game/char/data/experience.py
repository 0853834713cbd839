#!/usr/bin/env python3
"""Writes experience.txt: for sample experience values, the experience at
which the value's count began and at which the next begins.

Computed by a plain search over the counts with Python's unbounded
integers, apart from the client's closed form, so that the table checks it.
Run from this folder: python3 experience.py > experience.txt
"""


def requirement(n):
    if n <= 21:
        return 300 * n * n + 1700 * n
    return 15000 * n - 147400


def bracket(experience):
    # The largest count whose requirement the experience reaches.
    lo, hi = 0, 1
    while requirement(hi) <= experience:
        hi *= 2
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if requirement(mid) <= experience:
            lo = mid
        else:
            hi = mid
    return lo, requirement(lo), requirement(lo + 1)


def samples():
    values = set()
    for n in range(0, 40):
        r = requirement(n)
        for d in (-1, 0, 1):
            if 0 <= r + d < 2**32:
                values.add(r + d)
    top = 2**32 - 1
    for n in range((top + 147400) // 15000 - 3, (top + 147400) // 15000 + 1):
        r = requirement(n)
        for d in (-1, 0, 1):
            if 0 <= r + d < 2**32:
                values.add(r + d)
    values.update({123456, 1000000, 99999999, 2**31 - 1, 2**31, top - 1, top})
    return sorted(values)


print("# experience count low high")
for e in samples():
    n, low, high = bracket(e)
    print(e, n, low, high)
