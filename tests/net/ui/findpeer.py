#!/usr/bin/python3
# A query node written from the upper-layer byte layouts that records what it is asked. It listens
# on 127.0.0.1 at a port of the system's choice, prints that port, then serves connections one
# after the other: accepts the association (context 1, implicit VR little endian), reads one
# C-FIND-RQ with its identifier, prints the identifier as one JSON line ({"ggggeeee": "value"},
# decoded by pydicom), answers with a final response and no match, and answers the release. The
# final status is the first argument in hexadecimal (0000, success, without one). It ends when no
# connection comes for 30 s.
import io
import json
import os
import socket
import struct
import sys

from pydicom.filereader import read_dataset

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from peerpdu import item, recv_pdu  # noqa: E402



def associate_ac(rq):
    ctx = item(0x21, bytes([1, 0, 0, 0]) + item(0x40, b'1.2.840.10008.1.2'))
    user = item(0x50, item(0x51, struct.pack('>I', 16384)) + item(0x52, b'1.2.826.0.1.3680043.9.7433'))
    body = struct.pack('>HH', 1, 0) + rq[10:42] + bytes(32) + item(0x10, b'1.2.840.10008.3.1.1.1') + ctx + user
    return bytes([2, 0]) + struct.pack('>I', len(body)) + body


def element(group, elem, value):
    return struct.pack('<HHI', group, elem, len(value)) + value


def pdvs(pdu):
    pos = 6
    while pos + 6 <= len(pdu):
        length = struct.unpack('>I', pdu[pos:pos + 4])[0]
        yield pdu[pos + 5], pdu[pos + 6:pos + 4 + length]
        pos += 4 + length


def command_value(command, tag):
    pos = 0
    while pos + 8 <= len(command):
        group, elem, length = struct.unpack('<HHI', command[pos:pos + 8])
        if (group, elem) == tag:
            return command[pos + 8:pos + 8 + length]
        pos += 8 + length
    return b''


FINAL_STATUS = int(sys.argv[1], 16) if len(sys.argv) > 1 else 0


def find_rsp(message_id, sop_class):
    body = (element(0, 0x0002, sop_class) + element(0, 0x0100, struct.pack('<H', 0x8020)) +
            element(0, 0x0120, struct.pack('<H', message_id)) + element(0, 0x0800, struct.pack('<H', 0x0101)) +
            element(0, 0x0900, struct.pack('<H', FINAL_STATUS)))
    command = element(0, 0, struct.pack('<I', len(body))) + body
    pdv = struct.pack('>I', len(command) + 2) + bytes([1, 3]) + command
    return bytes([4, 0]) + struct.pack('>I', len(pdv)) + pdv


def serve(conn):
    conn.sendall(associate_ac(recv_pdu(conn)))
    command, identifier = b'', b''
    done = False
    while not done:
        pdu = recv_pdu(conn)
        if pdu[0] != 4:
            return
        for header, value in pdvs(pdu):
            if header & 1:
                command += value
            else:
                identifier += value
                done = bool(header & 2)
    ds = read_dataset(io.BytesIO(identifier), is_implicit_VR=True, is_little_endian=True)
    seen = {}
    for elem in ds:
        seen['%04X%04X' % (elem.tag.group, elem.tag.element)] = elem.value.decode('latin-1') \
            if isinstance(elem.value, bytes) else str(elem.value)
    print(json.dumps(seen), flush=True)
    message_id = struct.unpack('<H', command_value(command, (0, 0x0110)))[0]
    conn.sendall(find_rsp(message_id, command_value(command, (0, 0x0002))))
    if recv_pdu(conn)[0] == 5:
        conn.sendall(bytes([6, 0, 0, 0, 0, 4, 0, 0, 0, 0]))


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(('127.0.0.1', 0))
    server.listen(4)
    server.settimeout(30)
    print(server.getsockname()[1], flush=True)
    while True:
        try:
            conn, _ = server.accept()
        except socket.timeout:
            break
        conn.settimeout(30)
        try:
            serve(conn)
        except (EOFError, ConnectionError, socket.timeout, ValueError, struct.error):
            pass
        conn.close()
    server.close()


main()
