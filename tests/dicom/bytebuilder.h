/*
 * Builds DICOM element streams by chaining calls that append to one growing byte array, which the
 * tests read directly. Numbers pass through the 16-bit writer, so the byte order flag acts there,
 * while the VR flag acts where element headers are written; set both before the first append.
 * Lengths are written as given and never checked against the bytes that follow, so malformed
 * streams can be made on purpose. One free function fills a caller's builder with a small image
 * header, and the other puts the file preamble and meta group before finished data set bytes.
 */
#pragma once
// Hand-made data set bytes for parser edge cases and hostile inputs.
#include <QByteArray>
#include <cstdint>

namespace vlbytes {

struct Bytes {
    bool explicitVR = true;
    bool little = true;
    QByteArray b;

    Bytes& u16(uint16_t v)
    {
        if (little) { b += char(v & 0xFF); b += char(v >> 8); }
        else { b += char(v >> 8); b += char(v & 0xFF); }
        return *this;
    }
    Bytes& u32(uint32_t v)
    {
        if (little) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); }
        else { u16(uint16_t(v >> 16)); u16(uint16_t(v)); }
        return *this;
    }
    Bytes& tag(uint16_t g, uint16_t e) { return u16(g).u16(e); }
    static bool LongVR(const char* vr)
    {
        for (const char* l : {"OB", "OW", "OF", "OD", "OL", "SQ", "UN", "UT", "UC", "UR"})
            if (vr[0] == l[0] && vr[1] == l[1]) return true;
        return false;
    }
    // Element header; length as given (0xFFFFFFFF undefined).
    Bytes& head(uint16_t g, uint16_t e, const char* vr, uint32_t length)
    {
        tag(g, e);
        if (!explicitVR)
            return u32(length);
        b += vr[0];
        b += vr[1];
        if (LongVR(vr))
            return u16(0).u32(length);
        return u16(uint16_t(length));
    }
    // The value goes in unpadded and unswapped, so callers supply even lengths and numbers already
    // in the right byte order.
    Bytes& el(uint16_t g, uint16_t e, const char* vr, const QByteArray& value)
    {
        head(g, e, vr, uint32_t(value.size()));
        b += value;
        return *this;
    }
    Bytes& item(uint32_t length = 0xFFFFFFFF) { return tag(0xFFFE, 0xE000).u32(length); }
    Bytes& itemEnd() { return tag(0xFFFE, 0xE00D).u32(0); }
    Bytes& seqEnd() { return tag(0xFFFE, 0xE0DD).u32(0); }
    Bytes& raw(const QByteArray& bytes) { b += bytes; return *this; }
};

// The common opening of a small image data set (no pixel data).
inline Bytes& ImageStart(Bytes& d, uint16_t rows = 4, uint16_t columns = 4, uint16_t bits = 8, const char* frames = "1 ")
{
    d.el(0x0008, 0x0005, "CS", "ISO_IR 100")
        .el(0x0008, 0x0016, "UI", QByteArray("1.2.840.10008.5.1.4.1.1.7\0", 26))
        .el(0x0008, 0x0060, "CS", "OT")
        .el(0x0010, 0x0010, "PN", "Doe^J ");
    // Scratch builder for two-byte values in the byte order of d; it is emptied between uses, or
    // earlier values would be prefixed to later ones.
    Bytes v;
    v.little = d.little;
    d.el(0x0028, 0x0002, "US", v.u16(1).b);
    v.b.clear();
    d.el(0x0028, 0x0004, "CS", "MONOCHROME2 ").el(0x0028, 0x0008, "IS", frames);
    d.el(0x0028, 0x0010, "US", v.u16(rows).b);
    v.b.clear();
    d.el(0x0028, 0x0011, "US", v.u16(columns).b);
    v.b.clear();
    d.el(0x0028, 0x0100, "US", v.u16(bits).b);
    return d;
}

// Preamble, "DICM" and a meta group (explicit VR little endian) for the data set.
inline QByteArray Part10(const QByteArray& dataset, const QByteArray& transferSyntax)
{
    Bytes meta;
    QByteArray ts = transferSyntax;
    if (ts.size() % 2)
        ts += '\0';
    meta.el(0x0002, 0x0001, "OB", QByteArray("\0\1", 2))
        .el(0x0002, 0x0002, "UI", QByteArray("1.2.840.10008.5.1.4.1.1.7\0", 26))
        .el(0x0002, 0x0003, "UI", "1.2.3.4 ")
        .el(0x0002, 0x0010, "UI", ts);
    // The group length counts only the bytes after its own element, so the rest of the group is
    // built first. A 19-character transfer syntax is padded to 20, giving 14 + 34 + 16 + 28 = 92.
    Bytes group;
    group.el(0x0002, 0x0000, "UL", Bytes().u32(uint32_t(meta.b.size())).b);
    return QByteArray(128, '\0') + "DICM" + group.b + meta.b + dataset;
}

}  // namespace vlbytes
