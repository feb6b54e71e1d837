#!/usr/bin/python3
# A DICOM peer of a few hundred bytes of struct code, written from the upper-layer protocol's byte
# layouts, that misbehaves on purpose. It listens on 127.0.0.1 at a port of the system's choice,
# prints that port, serves one connection in the way argv[1] names, then exits:
#   accept    answers as a well-behaved verification node
#   refuse3   accepts the association with the context refused (result 3)
#   abort     sends an A-ABORT in answer to the C-ECHO-RQ
#   bytewise  sends every answer one byte at a time
#   slow      sends the A-ASSOCIATE-AC in four pieces 0.3 s apart
#   glued     sends the A-ASSOCIATE-AC and the C-ECHO-RSP in one chunk (argv[2]: its Message ID)
#   silent    reads the A-ASSOCIATE-RQ and never answers
import socket
import struct
import sys
import time

from peerpdu import item, recv_pdu


def associate_ac(rq, result):
    ts = item(0x40, b'1.2.840.10008.1.2')
    ctx = item(0x21, bytes([1, 0, result, 0]) + ts)
    user = item(0x50, item(0x51, struct.pack('>I', 16384)) + item(0x52, b'1.2.826.0.1.3680043.9.7433'))
    body = struct.pack('>HH', 1, 0) + rq[10:42] + bytes(32) + item(0x10, b'1.2.840.10008.3.1.1.1') + ctx + user
    return bytes([2, 0]) + struct.pack('>I', len(body)) + body


def element(group, elem, value):
    return struct.pack('<HHI', group, elem, len(value)) + value


def echo_rsp(message_id):
    body = (element(0, 0x0002, b'1.2.840.10008.1.1\0') + element(0, 0x0100, struct.pack('<H', 0x8030)) +
            element(0, 0x0120, struct.pack('<H', message_id)) + element(0, 0x0800, struct.pack('<H', 0x0101)) +
            element(0, 0x0900, struct.pack('<H', 0)))
    command = element(0, 0, struct.pack('<I', len(body))) + body
    pdv = struct.pack('>I', len(command) + 2) + bytes([1, 3]) + command
    return bytes([4, 0]) + struct.pack('>I', len(pdv)) + pdv


def message_id_of(pdata):
    # The command of a one-PDV P-DATA-TF: walk its implicit little-endian elements.
    pos, end = 12, len(pdata)
    while pos + 8 <= end:
        group, elem, length = struct.unpack('<HHI', pdata[pos:pos + 8])
        if (group, elem) == (0, 0x0110):
            return struct.unpack('<H', pdata[pos + 8:pos + 10])[0]
        pos += 8 + length
    raise ValueError('no Message ID')


RELEASE_RP = bytes([6, 0, 0, 0, 0, 4, 0, 0, 0, 0])
ABORT = bytes([7, 0, 0, 0, 0, 4, 0, 0, 0, 0])


def send(conn, data, bytewise):
    if bytewise == 'slow':
        step = (len(data) + 3) // 4
        for i in range(0, len(data), step):
            if i:
                time.sleep(0.3)
            conn.sendall(data[i:i + step])
        return
    if not bytewise:
        conn.sendall(data)
        return
    for b in data:
        conn.sendall(bytes([b]))
        time.sleep(0.002)


def serve(conn, mode, arg):
    rq = recv_pdu(conn)
    if mode == 'silent':
        while conn.recv(4096):
            pass
        return
    if mode == 'refuse3':
        conn.sendall(associate_ac(rq, 3))
        while conn.recv(4096):
            pass
        return
    bytewise = mode == 'bytewise'
    if mode == 'glued':
        conn.sendall(associate_ac(rq, 0) + echo_rsp(int(arg)))
        recv_pdu(conn)
    else:
        send(conn, associate_ac(rq, 0), 'slow' if mode == 'slow' else bytewise)
        echo_rq = recv_pdu(conn)
        if mode == 'abort':
            conn.sendall(ABORT)
            return
        send(conn, echo_rsp(message_id_of(echo_rq)), bytewise)
    if recv_pdu(conn)[0] == 5:
        send(conn, RELEASE_RP, bytewise)
    while conn.recv(4096):
        pass


def main():
    mode = sys.argv[1]
    arg = sys.argv[2] if len(sys.argv) > 2 else ''
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(('127.0.0.1', 0))
    server.listen(1)
    server.settimeout(30)
    print(server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    conn.settimeout(30)
    try:
        serve(conn, mode, arg)
    except (EOFError, ConnectionError, socket.timeout):
        pass
    conn.close()
    server.close()


main()
