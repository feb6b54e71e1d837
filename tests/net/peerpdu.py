# Byte helpers of the Python test peers: items of the upper-layer protocol and whole PDUs read
# from a connection.
import struct


def item(kind, body):
    return bytes([kind, 0]) + struct.pack('>H', len(body)) + body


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
