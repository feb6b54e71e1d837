#!/usr/bin/python3
# Peers that hold a storage responder's connections open, written from the upper-layer byte
# layouts with the standard library only. argv: mode, port, then:
#   silent COUNT SOURCES   keeps COUNT associations open that send nothing after the
#                          A-ASSOCIATE-AC, opening a new one whenever the responder drops one;
#                          SOURCES 1 calls from 127.0.0.1, more spread the calls over that many
#                          source addresses 127.0.0.2 and up. Prints "holding" once every first
#                          request was answered.
#   burst COUNT            opens COUNT TCP connections at once and sends nothing; prints
#                          "opened COUNT in S s".
# Both run until standard input closes (60 s at most) and then print what they saw.
import selectors
import socket
import struct
import sys
import time

CALLED = b'VLVIEWER'
CALLING = b'PEER'
CT = b'1.2.840.10008.5.1.4.1.1.2'
IMPLICIT = b'1.2.840.10008.1.2'
LIMIT_S = 60
MAX_CONNECTIONS = 20000


def item(kind, body):
    return bytes([kind, 0]) + struct.pack('>H', len(body)) + body


def associate_rq():
    body = struct.pack('>HH', 1, 0) + CALLED.ljust(16) + CALLING.ljust(16) + bytes(32)
    body += item(0x10, b'1.2.840.10008.3.1.1.1')
    body += item(0x20, bytes([1, 0, 0, 0]) + item(0x30, CT) + item(0x40, IMPLICIT))
    body += item(0x50, item(0x51, struct.pack('>I', 16384)) + item(0x52, b'1.2.826.0.1.3680043.9.7433.9'))
    return bytes([1, 0]) + struct.pack('>I', len(body)) + body


def stdin_closed(sel):
    return any(key.data == 'stdin' for key, _ in sel.select(timeout=0))


def silent(port, count, sources):
    sel = selectors.DefaultSelector()
    sel.register(sys.stdin, selectors.EVENT_READ, 'stdin')
    rq = associate_rq()
    seen = {'ac': 0, 'rj': 0, 'abort': 0, 'closed': 0}
    opened = [0]
    first_round = set()

    def open_one(n):
        if opened[0] >= MAX_CONNECTIONS:
            return
        opened[0] += 1
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if sources > 1:
            s.bind(('127.0.0.%d' % (2 + n % sources), 0))
        try:
            s.connect(('127.0.0.1', port))
            s.sendall(rq)
        except OSError:
            s.close()
            seen['closed'] += 1
            return
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ, [n, b''])

    for n in range(count):
        open_one(n)
        first_round.add(n)
    announced = False
    started = time.monotonic()
    while time.monotonic() - started < LIMIT_S:
        for key, _ in sel.select(timeout=0.5):
            if key.data == 'stdin':
                if not sys.stdin.buffer.read1(4096):
                    print('silent ac %(ac)d rj %(rj)d abort %(abort)d closed %(closed)d' % seen, flush=True)
                    return 0
                continue
            s, state = key.fileobj, key.data
            try:
                chunk = s.recv(4096)
            except (ConnectionResetError, BlockingIOError):
                chunk = b''
            if chunk:
                if not state[1]:
                    kind = {2: 'ac', 3: 'rj', 7: 'abort'}.get(chunk[0], 'closed')
                    seen[kind] += 1
                    first_round.discard(state[0])
                    state[1] = chunk
                continue
            # Dropped by the responder: another one takes its place, as an attacker would.
            sel.unregister(s)
            s.close()
            if not state[1]:
                seen['closed'] += 1
                first_round.discard(state[0])
            time.sleep(0.002)
            open_one(state[0])
        if not announced and not first_round:
            announced = True
            print('holding', flush=True)
    return 1


def burst(port, count):
    started = time.monotonic()
    conns = []
    for _ in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(20)
        s.connect(('127.0.0.1', port))
        conns.append(s)
    print('opened %d in %.3f s' % (len(conns), time.monotonic() - started), flush=True)
    sel = selectors.DefaultSelector()
    sel.register(sys.stdin, selectors.EVENT_READ, 'stdin')
    while time.monotonic() - started < LIMIT_S:
        if sel.select(timeout=0.5) and not sys.stdin.buffer.read1(4096):
            break
    for s in conns:
        s.close()
    return 0


def main():
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == 'silent':
        return silent(port, int(sys.argv[3]), int(sys.argv[4]))
    if mode == 'burst':
        return burst(port, int(sys.argv[3]))
    return 2


if __name__ == '__main__':
    sys.exit(main())
