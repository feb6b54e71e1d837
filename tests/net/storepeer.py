#!/usr/bin/python3
# A storage node of plain struct code, written from the upper-layer protocol's byte layouts, that
# answers C-STORE requests in the way argv[1] names. It listens on 127.0.0.1 at a port of the
# system's choice, prints that port, serves one association, prints what it saw and exits:
#   status HEX   accepts every proposed context; answers each C-STORE-RQ with status HEX
#   stale        answers with the Message ID before the request's, then stays silent
#   silent       reads the requests and never answers them
#   drop         closes the connection after the first P-DATA-TF PDU
# argv[2] of status mode is the status, argv[3] (optional) the maximum PDU length it announces.
# Printed at the end, one line each: "pdu N" the largest PDU length field received, "pdvs A B C"
# the data PDV lengths of every data set in order ("|" between data sets), "contexts ID=CLASS ..."
# as proposed, "sent ID ..." the context of each command.
import socket
import struct
import sys

from peerpdu import item, recv_pdu


def sub_items(body, at):
    while at + 4 <= len(body):
        kind = body[at]
        length = struct.unpack('>H', body[at + 2:at + 4])[0]
        yield kind, body[at + 4:at + 4 + length]
        at += 4 + length


def proposed_contexts(rq):
    contexts = []
    for kind, value in sub_items(rq, 74):
        if kind == 0x20:
            abstract = b''
            for sub, v in sub_items(value, 4):
                if sub == 0x30:
                    abstract = v
            contexts.append((value[0], abstract.decode().rstrip('\0')))
    return contexts


def associate_ac(rq, contexts, max_pdu):
    body = struct.pack('>HH', 1, 0) + rq[10:42] + bytes(32) + item(0x10, b'1.2.840.10008.3.1.1.1')
    for cid, _ in contexts:
        body += item(0x21, bytes([cid, 0, 0, 0]) + item(0x40, b'1.2.840.10008.1.2'))
    body += item(0x50, item(0x51, struct.pack('>I', max_pdu)) + item(0x52, b'1.2.826.0.1.3680043.9.7433'))
    return bytes([2, 0]) + struct.pack('>I', len(body)) + body


def element(group, elem, value):
    return struct.pack('<HHI', group, elem, len(value)) + value


def elements(command):
    out, pos = {}, 0
    while pos + 8 <= len(command):
        group, elem, length = struct.unpack('<HHI', command[pos:pos + 8])
        out[(group, elem)] = command[pos + 8:pos + 8 + length]
        pos += 8 + length
    return out


def store_rsp(cid, request, message_id, status):
    body = (element(0, 0x0002, request[(0, 0x0002)]) + element(0, 0x0100, struct.pack('<H', 0x8001)) +
            element(0, 0x0120, struct.pack('<H', message_id)) + element(0, 0x0800, struct.pack('<H', 0x0101)) +
            element(0, 0x0900, struct.pack('<H', status)) + element(0, 0x1000, request[(0, 0x1000)]))
    command = element(0, 0, struct.pack('<I', len(body))) + body
    pdv = struct.pack('>I', len(command) + 2) + bytes([cid, 3]) + command
    return bytes([4, 0]) + struct.pack('>I', len(pdv)) + pdv


RELEASE_RP = bytes([6, 0, 0, 0, 0, 4, 0, 0, 0, 0])


def serve(conn, mode, args, seen):
    rq = recv_pdu(conn)
    contexts = proposed_contexts(rq)
    seen['contexts'] = ' '.join('%d=%s' % c for c in contexts)
    max_pdu = int(args[1]) if mode == 'status' and len(args) > 1 else 16384
    conn.sendall(associate_ac(rq, contexts, max_pdu))
    command, pdvs = b'', []
    while True:
        pdu = recv_pdu(conn)
        if pdu[0] == 5:
            conn.sendall(RELEASE_RP)
            break
        if mode == 'drop':
            return
        if pdu[0] != 4:
            break
        seen['pdu'] = max(seen['pdu'], struct.unpack('>I', pdu[2:6])[0])
        pos = 6
        while pos < len(pdu):
            length = struct.unpack('>I', pdu[pos:pos + 4])[0]
            cid, control = pdu[pos + 4], pdu[pos + 5]
            value = pdu[pos + 6:pos + 4 + length]
            pos += 4 + length
            if control & 1:
                command += value
                if control & 2:
                    seen['sent'].append(str(cid))
                continue
            pdvs.append(str(len(value)))
            if not control & 2:
                continue
            seen['pdvs'].append(' '.join(pdvs))
            pdvs = []
            request = elements(command)
            command = b''
            message_id = struct.unpack('<H', request[(0, 0x0110)])[0]
            if mode == 'status':
                conn.sendall(store_rsp(cid, request, message_id, int(args[0], 16)))
            elif mode == 'stale':
                conn.sendall(store_rsp(cid, request, (message_id - 1) & 0xFFFF, 0))
    while conn.recv(4096):
        pass


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(('127.0.0.1', 0))
    server.listen(1)
    server.settimeout(30)
    print(server.getsockname()[1], flush=True)
    seen = {'pdu': 0, 'pdvs': [], 'contexts': '', 'sent': []}
    try:
        conn, _ = server.accept()
        conn.settimeout(30)
        serve(conn, mode, args, seen)
        conn.close()
    except (EOFError, ConnectionError, socket.timeout):
        pass
    server.close()
    print('pdu %d' % seen['pdu'])
    print('pdvs ' + ' | '.join(seen['pdvs']))
    print('contexts ' + seen['contexts'])
    print('sent ' + ' '.join(seen['sent']))
    print('end', flush=True)


main()
