#!/usr/bin/python3
# A requester of raw upper-layer bytes, written from the protocol's byte layouts, that sends a
# storage responder malformed and well-formed streams on purpose. argv: mode, port, then:
#   fuzz SEED           the table of malformed cases, then seeded mutations of a storescu-like
#                       stream; prints one line per case, exits 1 when a case ends wrongly
#   store3 OUT          one C-STORE of a 10000-byte data set in three data PDUs (4096, 4096,
#                       1808 bytes), written to OUT as sent; prints the response status
#   move                one C-STORE carrying a Move Originator Message ID of 77
#   storefile FILE      one C-STORE of FILE's bytes as the data set (implicit VR little endian);
#                       prints the response status and its Error Comment
# Every connection is bounded in time: a case that has not ended after 8 s counts as a hang.
import concurrent.futures
import random
import socket
import struct
import sys
import time

CALLED = b'VLVIEWER'
CALLING = b'PEER'
VERIFICATION = b'1.2.840.10008.1.1'
CT = b'1.2.840.10008.5.1.4.1.1.2'
FIND = b'1.2.840.10008.5.1.4.1.2.2.1'
IMPLICIT = b'1.2.840.10008.1.2'
EXPLICIT = b'1.2.840.10008.1.2.1'


def item(kind, body):
    return bytes([kind, 0]) + struct.pack('>H', len(body)) + body


def pdu(kind, body):
    return bytes([kind, 0]) + struct.pack('>I', len(body)) + body


def ae(title):
    return title.ljust(16, b' ')


def associate_rq(contexts, called=CALLED, calling=CALLING):
    body = struct.pack('>HH', 1, 0) + ae(called) + ae(calling) + bytes(32)
    body += item(0x10, b'1.2.840.10008.3.1.1.1')
    for cid, abstract, syntaxes in contexts:
        sub = item(0x30, abstract) + b''.join(item(0x40, ts) for ts in syntaxes)
        body += item(0x20, bytes([cid, 0, 0, 0]) + sub)
    body += item(0x50, item(0x51, struct.pack('>I', 16384)) + item(0x52, b'1.2.826.0.1.3680043.9.7433.9'))
    return pdu(0x01, body)


def pdv(cid, control, value):
    return struct.pack('>I', len(value) + 2) + bytes([cid, control]) + value


def pdata(*pdvs):
    return pdu(0x04, b''.join(pdvs))


def element(group, elem, value):
    if len(value) % 2:
        value += b'\0'
    return struct.pack('<HHI', group, elem, len(value)) + value


def u16(v):
    return struct.pack('<H', v)


def command(fields):
    body = b''.join(element(0, e, v) for e, v in fields)
    return element(0, 0, struct.pack('<I', len(body))) + body


def store_command(uid, extra=()):
    return command([(0x0002, CT), (0x0100, u16(0x0001)), (0x0110, u16(7)), (0x0700, u16(0)),
                    (0x0800, u16(0x0001)), (0x1000, uid)] + list(extra))


def data_set(uid, size):
    head = (element(0x0008, 0x0016, CT) + element(0x0008, 0x0018, uid) + element(0x0010, 0x0010, b'DOE^JOHN') +
            element(0x0010, 0x0020, b'123') + element(0x0020, 0x000D, b'1.2.826.0.1.3680043.9.7433.1') +
            element(0x0020, 0x000E, b'1.2.826.0.1.3680043.9.7433.1.9'))
    fill = size - len(head) - 8
    return head + struct.pack('<HHI', 0x0011, 0x1010, fill) + bytes(i % 251 for i in range(fill))


RELEASE_RQ = pdu(0x05, bytes(4))
CT_CONTEXTS = [(1, CT, [IMPLICIT]), (3, VERIFICATION, [IMPLICIT])]


def recv_exact(conn, n):
    data = b''
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def recv_pdu(conn):
    head = recv_exact(conn, 6)
    return head + recv_exact(conn, struct.unpack('>I', head[2:6])[0])


def ac_label(answer):
    # 'ac' when every context was accepted, else 'ac(r1,r2,...)' with each context's result.
    results, pos = [], 74
    while pos + 4 <= len(answer):
        kind, length = answer[pos], struct.unpack('>H', answer[pos + 2:pos + 4])[0]
        if kind == 0x21:
            results.append(answer[pos + 6])
        pos += 4 + length
    return 'ac' if not any(results) else 'ac(%s)' % ','.join(str(r) for r in results)


def label(answer):
    if answer[0] == 0x02:
        return ac_label(answer)
    if answer[0] == 0x04:
        return 'status%04x' % (status_of(answer) or 0)
    return {3: 'rj', 6: 'rp', 7: 'abort'}.get(answer[0], 'type%02x' % answer[0])


def status_of(answer):
    # The (0000,0900) of the command in a one-PDV P-DATA-TF.
    pos, end = 12, len(answer)
    while pos + 8 <= end:
        group, elem, length = struct.unpack('<HHI', answer[pos:pos + 8])
        if (group, elem) == (0, 0x0900):
            return struct.unpack('<H', answer[pos + 8:pos + 10])[0]
        pos += 8 + length
    return None


def connect(port):
    conn = socket.create_connection(('127.0.0.1', port), timeout=8)
    conn.settimeout(8)
    return conn


def outcome(conn):
    # What the responder answered until it closed: the PDU types, 'statusXXXX' for DIMSE answers.
    seen = []
    try:
        while True:
            answer = recv_pdu(conn)
            seen.append(label(answer))
            if answer[0] == 0x06:
                break
    except EOFError:
        seen.append('closed')
    except (socket.timeout, TimeoutError):
        seen.append('hang')
    except ConnectionResetError:
        seen.append('closed')   # a close with unread bytes arrives as a reset
    return seen


def run_case(port, steps):
    # steps: byte strings to send, or None to read one answer PDU before going on.
    conn = connect(port)
    seen = []
    try:
        for step in steps:
            if step == 'close':
                conn.close()
                return seen + ['closed-by-peer']
            if step is None:
                seen.append(label(recv_pdu(conn)))
            else:
                conn.sendall(step)
    except (EOFError, ConnectionResetError, BrokenPipeError):
        seen.append('closed')
        conn.close()
        return seen
    except (socket.timeout, TimeoutError):
        seen.append('hang')
        conn.close()
        return seen
    seen += outcome(conn)
    conn.close()
    return seen


def table():
    uid = b'1.2.826.0.1.3680043.9.7433.3.1'
    rq = associate_rq(CT_CONTEXTS)
    cancel = command([(0x0100, u16(0x0FFF)), (0x0120, u16(7)), (0x0800, u16(0x0101))])
    find = command([(0x0002, FIND), (0x0100, u16(0x0020)), (0x0110, u16(8)), (0x0700, u16(0)), (0x0800, u16(0x0001))])
    unknown = command([(0x0002, VERIFICATION), (0x0100, u16(0x0999)), (0x0110, u16(9)), (0x0800, u16(0x0101))])
    big_fragment = pdata(pdv(1, 0x01, bytes(16000)))
    A = [rq, None]
    return [
        ('length 0xFFFFFFFF', [bytes([1, 0, 0xFF, 0xFF, 0xFF, 0xFF])], ['abort', 'closed']),
        ('unknown PDU type', [pdu(0x09, bytes(4))], ['abort', 'closed']),
        ('A-ASSOCIATE-RQ over 64 KiB', [bytes([1, 0]) + struct.pack('>I', 70000)], ['abort', 'closed']),
        ('truncated A-ASSOCIATE-RQ', [rq[:50]], ['abort', 'closed']),
        ('P-DATA before association', [pdata(pdv(1, 0x03, cancel))], ['abort', 'closed']),
        ('silence', [], ['abort', 'closed']),
        ('PDV length 0', A + [pdu(0x04, struct.pack('>I', 0) + bytes(2))], ['ac', 'abort', 'closed']),
        ('PDV length 1', A + [pdu(0x04, struct.pack('>I', 1) + bytes(2))], ['ac', 'abort', 'closed']),
        ('PDV past its PDU', A + [pdu(0x04, struct.pack('>I', 100) + bytes([1, 3]) + bytes(10))], ['ac', 'abort', 'closed']),
        ('P-DATA over 16384', A + [pdu(0x04, bytes(16385))], ['ac', 'abort', 'closed']),
        ('A-RELEASE-RQ of a wrong length', A + [pdu(0x05, bytes(6))], ['ac', 'abort', 'closed']),
        ('data without command', A + [pdata(pdv(1, 0x02, b'\0\0'))], ['ac', 'abort', 'closed']),
        ('context not proposed', A + [pdata(pdv(5, 0x03, cancel))], ['ac', 'abort', 'closed']),
        ('command set over 64 KiB', A + [big_fragment] * 5, ['ac', 'abort', 'closed']),
        ('second A-ASSOCIATE-RQ', A + [rq], ['ac', 'abort', 'closed']),
        ('C-CANCEL then A-RELEASE-RQ', A + [pdata(pdv(1, 0x03, cancel)), RELEASE_RQ], ['ac', 'rp']),
        ('C-FIND on a storage association', A + [pdata(pdv(3, 0x03, find)), pdata(pdv(3, 0x02, b'')), None, RELEASE_RQ],
         ['ac', 'status0122', 'rp']),
        ('unknown command', A + [pdata(pdv(3, 0x03, unknown)), None, RELEASE_RQ], ['ac', 'status0211', 'rp']),
        ('stop mid-object', A + [pdata(pdv(1, 0x03, store_command(uid))), pdata(pdv(1, 0x00, data_set(uid, 3000)[:2000])),
                             'close'], ['ac', 'closed-by-peer']),
        ('idle association', A, ['ac', 'abort', 'closed']),
        ('contexts answered one by one', [associate_rq([(1, CT, [b'1.2.840.10008.1.2.4.80']), (3, FIND, [IMPLICIT]),
                                                        (5, VERIFICATION, [b'1.2.840.10008.1.2.99', EXPLICIT])]),
                                          None, RELEASE_RQ], ['ac(4,3,0)', 'rp']),
        ('called AE title unknown', [associate_rq(CT_CONTEXTS, called=b'NOBODY')], ['rj', 'closed']),
    ]


def recorded_stream():
    uid = b'1.2.826.0.1.3680043.9.7433.4.1'
    ds = data_set(uid, 6000)
    return (associate_rq(CT_CONTEXTS) + pdata(pdv(1, 0x03, store_command(uid))) + pdata(pdv(1, 0x00, ds[:4096])) +
            pdata(pdv(1, 0x02, ds[4096:])) + RELEASE_RQ)


def mutate(stream, rng):
    data = bytearray(stream)
    for _ in range(rng.randint(1, 4)):
        kind = rng.randrange(4)
        at = rng.randrange(len(data))
        if kind == 0:
            data[at] = rng.randrange(256)
        elif kind == 1:
            data[at] ^= 1 << rng.randrange(8)
        elif kind == 2:
            del data[at:at + rng.randint(1, 64)]
        else:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 16)))
    return bytes(data)


def fuzz(port, seed):
    cases = [(name, steps, expected) for name, steps, expected in table()]
    rng = random.Random(seed)
    stream = recorded_stream()
    for n in range(16):
        cases.append(('mutation %d' % n, [mutate(stream, rng)], 'bounded'))
    failed = 0

    def run(case):
        name, steps, expected = case
        started = time.monotonic()
        seen = run_case(port, steps)
        return name, expected, seen, time.monotonic() - started

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for name, expected, seen, took in pool.map(run, cases):
            if expected == 'bounded':
                ok = 'hang' not in seen
            else:
                ok = seen == expected
            failed += 0 if ok else 1
            print('%-36s %-5s %.1fs %s%s' % (name, 'ok' if ok else 'WRONG', took, ' '.join(seen),
                                              '' if ok or expected == 'bounded' else ' (expected %s)' % ' '.join(expected)),
                  flush=True)
    return 1 if failed else 0


def store(port, extra, out=None, linger=0.0):
    uid = b'1.2.826.0.1.3680043.9.7433.5.1'
    ds = data_set(uid, 10000)
    if out:
        open(out, 'wb').write(ds)
    conn = connect(port)
    conn.sendall(associate_rq(CT_CONTEXTS))
    if recv_pdu(conn)[0] != 0x02:
        return 1
    command_pdu = pdata(pdv(1, 0x03, store_command(uid, extra)))
    print('command-pdu %d' % len(command_pdu), flush=True)
    conn.sendall(command_pdu)
    pieces = [ds[:4096], ds[4096:8192], ds[8192:]]
    for n, piece in enumerate(pieces):
        conn.sendall(pdata(pdv(1, 0x02 if n == 2 else 0x00, piece)))
        time.sleep(0.05)
    print('status %04x' % status_of(recv_pdu(conn)), flush=True)
    time.sleep(linger)
    conn.sendall(RELEASE_RQ)
    recv_pdu(conn)
    conn.close()
    return 0


def comment_of(answer):
    pos, end = 12, len(answer)
    while pos + 8 <= end:
        group, elem, length = struct.unpack('<HHI', answer[pos:pos + 8])
        if (group, elem) == (0, 0x0902):
            return answer[pos + 8:pos + 8 + length].decode('latin-1').rstrip(' \0')
        pos += 8 + length
    return ''


def store_file(port, path):
    ds = open(path, 'rb').read()
    uid = b'1.2.826.0.1.3680043.9.7433.6.1'
    conn = connect(port)
    conn.sendall(associate_rq(CT_CONTEXTS))
    if recv_pdu(conn)[0] != 0x02:
        return 1
    conn.sendall(pdata(pdv(1, 0x03, store_command(uid))))
    pieces = [ds[at:at + 16000] for at in range(0, len(ds), 16000)] or [b'']
    for n, piece in enumerate(pieces):
        conn.sendall(pdata(pdv(1, 0x02 if n == len(pieces) - 1 else 0x00, piece)))
    answer = recv_pdu(conn)
    print('status %04x comment [%s]' % (status_of(answer), comment_of(answer)), flush=True)
    conn.sendall(RELEASE_RQ)
    recv_pdu(conn)
    conn.close()
    return 0


def main():
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == 'fuzz':
        return fuzz(port, int(sys.argv[3]))
    if mode == 'store3':
        return store(port, [], out=sys.argv[3])
    if mode == 'storefile':
        return store_file(port, sys.argv[3])
    if mode == 'move':
        return store(port, [(0x1030, b'MOVER'), (0x1031, u16(77))], linger=0.5)
    return 2


if __name__ == '__main__':
    sys.exit(main())
