# An Encapsulated PDF object of a given size for the memory tests and benchmark, written in
# chunks so that its document is never held whole, or the SHA-256 of a file's (0042,0011) read
# by pydicom.
#   encapdoc.py make PATH MEGABYTES SOP_INSTANCE_UID   prints the value's SHA-256
#   encapdoc.py hash PATH                              prints the (0042,0011) value's SHA-256
import hashlib
import struct
import sys

import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian

CHUNK = 1 << 20


def make(path, megabytes, uid):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.104.1'
    meta.MediaStorageSOPInstanceUID = uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = uid
    ds.PatientName = 'LARGE^DOCUMENT'
    ds.PatientID = 'PDF1'
    ds.Modality = 'DOC'
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.74.1'
    ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.74.1.1'
    ds.SeriesNumber = 1
    ds.InstanceNumber = 1
    ds.DocumentTitle = 'LARGE'
    ds.BurnedInAnnotation = 'NO'
    ds.save_as(path, write_like_original=False)
    size = megabytes * CHUNK
    digest = hashlib.sha256()
    # A block of varied bytes, made different in every chunk by its number.
    block = bytearray(hashlib.sha256(b'seed').digest() * (CHUNK // 32))
    with open(path, 'ab') as out:
        # (0042,0011) OB, then (0042,0012) LO after it: elements stay in ascending order.
        out.write(struct.pack('<HH2sHI', 0x0042, 0x0011, b'OB', 0, size))
        for i in range(megabytes):
            block[0:8] = struct.pack('<Q', i)
            digest.update(block)
            out.write(block)
        mime = b'application/pdf '
        out.write(struct.pack('<HH2sH', 0x0042, 0x0012, b'LO', len(mime)) + mime)
    print(digest.hexdigest())


def hash_of(path):
    ds = pydicom.dcmread(path)
    print(hashlib.sha256(ds.EncapsulatedDocument).hexdigest())


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        hash_of(sys.argv[2])
