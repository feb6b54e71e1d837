#!/usr/bin/env python3
"""Prints the selection networks of the 3 x 3 and 5 x 5 medians in src/imgproc/rankfilters.cpp.

The window's K x K values arrive column by column, each column already sorted. Batcher's
odd-even merge sort of the next power of two (the extra inputs above every value) is cut to
the comparators that ever exchange on such inputs, then to those the wanted rank (n / 2 of n,
1-based) depends on; a comparator one of whose outputs is never read keeps only the other
(kind 1: the smaller, 2: the larger). By the 0-1 principle, checking every 0-1 input of sorted
columns checks the network on every input."""
import itertools


def batcher(n):
    out, p = [], 1
    while p < n:
        k = p
        while k >= 1:
            for j in range(k % p, n - k, 2 * k):
                for i in range(min(k, n - j - k)):
                    if (i + j) // (2 * p) == (i + j + k) // (2 * p):
                        out.append((i + j, i + j + k))
            k //= 2
        p *= 2
    return out


def sorted_column_inputs(k, n):
    for zeros in itertools.product(range(k + 1), repeat=k):
        v = []
        for z in zeros:
            v += [0] * z + [1] * (k - z)
        yield v + [1] * (n - k * k)


def network(k):
    n = 1
    while n < k * k:
        n *= 2
    target = k * k // 2 - 1
    net = batcher(n)
    used = [False] * len(net)
    for v in sorted_column_inputs(k, n):
        for c, (i, j) in enumerate(net):
            if v[i] > v[j]:
                v[i], v[j] = v[j], v[i]
                used[c] = True
    need, ops = {target}, []
    for i, j in reversed([c for c, u in zip(net, used) if u]):
        lo, hi = i in need, j in need
        if lo or hi:
            ops.append((i, j, 0 if lo and hi else 1 if lo else 2))
            need |= {i, j}
    ops.reverse()
    for v in sorted_column_inputs(k, n):
        want = sorted(v[:k * k])[target]
        for i, j, kind in ops:
            a, b = min(v[i], v[j]), max(v[i], v[j])
            if kind != 2:
                v[i] = a
            if kind != 1:
                v[j] = b
        assert v[target] == want
    return ops


for k in (3, 5):
    print(f"kMedian{k * k} ({len(network(k))} comparators):")
    print(", ".join("{%d, %d, %d}" % op for op in network(k)))
