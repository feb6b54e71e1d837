// Image Orientation (Patient) and Patient Orientation after quarter turns, the
// half turn and the flips of the frames.
#include "dicom/dicomheader.h"
#include "platform/memory.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace {

// Adapts the two orientation elements of a data set to turned or flipped frames. The public
// methods each pass one operation to TransformGeometry, which recomputes the row and column
// vectors of (0020,0037) and rearranges or swaps the direction letters of (0020,0020). The first
// value is built as new text and inserted as a new element; the second is edited in place, since
// its length stays the same. The pointers handed back refer to elements of the data set, or are
// null where the element is absent.
enum class Op { Left, Right, Half, FlipH, FlipV };

struct Vec3 {
    double x, y, z;
    Vec3 operator-() const { return {-x, -y, -z}; }
};

void AppendFixed6(std::string& s, double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    s.append(buf, r.ptr);
}

// Separators, padding and unknown letters come back unchanged, so whole ranges can be passed
// through.
char Opposite(char c)
{
    switch (c) {
    case 'A': return 'P';
    case 'P': return 'A';
    case 'L': return 'R';
    case 'R': return 'L';
    case 'H': return 'F';
    case 'F': return 'H';
    default: return c;
    }
}

void OppositeRange(uint8_t* p, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        p[i] = uint8_t(Opposite(char(p[i])));
}

bool IsSeparator(uint8_t c) { return c == '\\' || c == '/'; }

// Quarter turn of the two values: left gives "second \ opposite(first)",
// right "opposite(second) \ first". Each value keeps its letters in order and
// the padding stays at the end. A value without exactly one separator is
// reversed byte for byte instead, its letters changed as the turn asks.
void TurnPatientOrientation(uint8_t* p, std::size_t n, bool left)
{
    std::size_t core = n;
    while (core > 0 && (p[core - 1] == ' ' || p[core - 1] == 0))
        --core;
    std::size_t sep = core, count = 0;
    for (std::size_t i = 0; i < core; ++i) {
        if (IsSeparator(p[i])) {
            if (count++ == 0)
                sep = i;
        }
    }
    // Example: LA\F turned left gives F\RP, turned right H\LA.
    if (count == 1) {
        std::string first(reinterpret_cast<char*>(p), sep);
        std::string second(reinterpret_cast<char*>(p) + sep + 1, core - sep - 1);
        const char mark = char(p[sep]);
        auto opposite = [](std::string s) {
            for (char& c : s)
                c = Opposite(c);
            return s;
        };
        const std::string turned = left ? second + mark + opposite(first) : opposite(second) + mark + first;
        std::memcpy(p, turned.data(), turned.size());   // same length as the core
        return;
    }
    auto firstValueEnd = [&]() {
        for (std::size_t i = 0; i < n; ++i)
            if (IsSeparator(p[i]))
                return i;
        return n;
    };
    // The order decides which value changes: left changes the first value and then moves it to the
    // end, right moves the last value to the front and then changes it. A\L\H becomes H\L\P or
    // F\L\A.
    if (left) {
        OppositeRange(p, 0, firstValueEnd());
        std::reverse(p, p + n);
    } else {
        std::reverse(p, p + n);
        OppositeRange(p, 0, firstValueEnd());
    }
}

}  // namespace

static void TransformGeometry(CDicomHeader& h, Op op, CDicomTag*& orientation, CDicomTag*& patientOrientation)
{
    orientation = nullptr;
    patientOrientation = nullptr;

    double rx = 0, ry = 0, rz = 0, cx = 0, cy = 0, cz = 0;
    if (h.GetImageOrientation(rx, ry, rz, cx, cy, cz)) {
        const Vec3 row{rx, ry, rz}, col{cx, cy, cz};
        Vec3 nr{}, nc{};
        // With row (1,0,0) and column (0,1,0), a left turn gives row (0,1,0) and column (-1,0,0).
        switch (op) {
        case Op::Left: nr = col, nc = -row; break;
        case Op::Right: nr = -col, nc = row; break;
        case Op::Half: nr = -row, nc = -col; break;
        case Op::FlipH: nr = -row, nc = col; break;
        case Op::FlipV: nr = row, nc = -col; break;
        }
        std::string text;
        for (double v : {nr.x, nr.y, nr.z, nc.x, nc.y, nc.z}) {
            if (!text.empty())
                text += '\\';
            AppendFixed6(text, v);
        }
        // The value must have an even length: six numbers of 8 characters and five separators make
        // 53, so a blank is added.
        if (text.size() % 2)
            text += ' ';
        orientation = h.FindTag(0x0020, 0x0037);
        // Only an existing element is rewritten; none is created. If the allocation fails, the old
        // one stays and is handed back.
        if (orientation) {
            auto* block = static_cast<uint8_t*>(VLAlloc(text.size()));
            if (block) {
                std::memcpy(block, text.data(), text.size());
                CDicomTag fresh(0x0020, 0x0037);
                fresh.SetRawValue(uint16_t(text.size()), 0, block);
                // InsertTag also brings the length of group 0020 up to date. It may replace the
                // old element, so the pointer is looked up again.
                if (h.InsertTag(&fresh))
                    orientation = h.FindTag(0x0020, 0x0037);
            }
        }
    }

    patientOrientation = h.FindTag(0x0020, 0x0020);
    if (!patientOrientation)
        return;
    const uint32_t n = patientOrientation->GetLength();
    uint8_t* p = patientOrientation->m_Value.m_pData;
    if (!p || n == 0 || n == CTagData::kUndefinedLength)
        return;
    // Without a separator sep stays n: a horizontal flip then changes the whole value and a
    // vertical flip nothing. L\P becomes R\P when flipped horizontally, L\A vertically and R\A
    // after a half turn.
    std::size_t sep = n;
    for (std::size_t i = 0; i < n; ++i)
        if (IsSeparator(p[i])) {
            sep = i;
            break;
        }
    switch (op) {
    case Op::Left: TurnPatientOrientation(p, n, true); break;
    case Op::Right: TurnPatientOrientation(p, n, false); break;
    case Op::Half: OppositeRange(p, 0, n); break;
    case Op::FlipH: OppositeRange(p, 0, sep); break;
    case Op::FlipV:
        if (sep < n)
            OppositeRange(p, sep + 1, n);
        break;
    }
}

void CDicomHeader::RotateGeometryLeft(CDicomTag*& orientation, CDicomTag*& patientOrientation)
{
    TransformGeometry(*this, Op::Left, orientation, patientOrientation);
}

void CDicomHeader::RotateGeometryRight(CDicomTag*& orientation, CDicomTag*& patientOrientation)
{
    TransformGeometry(*this, Op::Right, orientation, patientOrientation);
}

void CDicomHeader::RotateGeometry180(CDicomTag*& orientation, CDicomTag*& patientOrientation)
{
    TransformGeometry(*this, Op::Half, orientation, patientOrientation);
}

void CDicomHeader::FlipGeometryHorizontal(CDicomTag*& orientation, CDicomTag*& patientOrientation)
{
    TransformGeometry(*this, Op::FlipH, orientation, patientOrientation);
}

void CDicomHeader::FlipGeometryVertical(CDicomTag*& orientation, CDicomTag*& patientOrientation)
{
    TransformGeometry(*this, Op::FlipV, orientation, patientOrientation);
}
