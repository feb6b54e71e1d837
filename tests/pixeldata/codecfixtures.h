/*
 * Makes the inputs and the reference pixels of the codec tests, and runs the frame decoders over
 * them. Compressed files come either from a peer tool run on one of the pydicom sources or from
 * streams, such as those OpenJPEGEncode makes in memory, wrapped by WrapStreams. A test reads such
 * a file into a CDicomFile, may damage its first stream, and decodes every frame into one
 * interleaved array. pydicom's decoding of a file has the same layout, so MaxDifference can
 * compare the two byte by byte. Failures of the tools are recorded as gtest expectations and do
 * not stop the caller by themselves.
 */
#pragma once
// Fixtures of the codec tests: uncompressed sources written by pydicom, the
// compressed files the peer tools make of them, and the reference pixels the
// peers decode. Frames come back concatenated, samples interleaved,
// little-endian.
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "pixeldata/framecodecs.h"
#include "pixeldata/rlejpegj2k.h"
#include "platform/memory.h"
#include "support/testsupport.h"
#include <QFile>
#include <openjpeg.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace codecfix {

// name: frames, rows, columns, samples, bits allocated, bits stored, signed.
inline const char* kMakeSources = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
out = sys.argv[1]
specs = {
    'grey8':   (3, 45, 67, 1, 8, 8, 0),
    'grey12':  (2, 45, 67, 1, 16, 12, 0),
    'grey16':  (2, 45, 67, 1, 16, 16, 0),
    'grey11':  (1, 45, 67, 1, 16, 11, 0),
    'grey13':  (1, 45, 67, 1, 16, 13, 0),
    'grey10':  (1, 45, 67, 1, 16, 10, 0),
    'signed16':(2, 45, 67, 1, 16, 16, 1),
    'signed12':(2, 45, 67, 1, 16, 12, 1),
    'rgb8':    (2, 45, 67, 3, 8, 8, 0),
    'noisy8':  (2, 120, 160, 1, 8, 8, 0),
    'noisy16': (2, 120, 160, 1, 16, 16, 0),
    'noisyrgb':(2, 120, 160, 3, 8, 8, 0),
    'frames16':(24, 40, 56, 1, 16, 16, 0),
    'framesrgb':(12, 40, 56, 3, 8, 8, 0),
}
rng = np.random.RandomState(7)
for name, (frames, rows, cols, spp, alloc, stored, signed) in specs.items():
    y, x = np.mgrid[0:rows, 0:cols]
    shape = (frames, rows, cols) + ((spp,) if spp > 1 else ())
    top = (1 << stored) - 1
    base = np.zeros(shape, dtype=np.float64)
    for f in range(frames):
        g = (x * 3.1 + y * 1.7 + f * 40) / (cols * 3.1 + rows * 1.7 + 80)
        if spp > 1:
            for c in range(spp):
                base[f, ..., c] = (g + 0.25 * c) % 1.0
        else:
            base[f] = g
    noise = 0.35 if name.startswith('noisy') else 0.02
    v = base * top * (1 - noise) + rng.uniform(0, noise * top, shape)
    v = np.clip(np.round(v), 0, top)
    if signed:
        v = v - (1 << (stored - 1))
        arr = v.astype('<i2')
    else:
        arr = v.astype('<u1' if alloc == 8 else '<u2')
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    # Secondary capture; its multi-frame kinds for several frames (gdcm checks).
    sop = '1.2.840.10008.5.1.4.1.1.7'
    if frames > 1:
        sop += '.4' if spp == 3 else ('.2' if alloc == 8 else '.3')
    ds.file_meta.MediaStorageSOPClassUID = sop
    ds.SOPClassUID = sop
    ds.SOPInstanceUID = generate_uid()
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.Modality = 'OT'
    ds.PatientName = 'Codec^Fixture'
    ds.PatientID = 'C1'
    ds.Rows, ds.Columns = rows, cols
    ds.SamplesPerPixel = spp
    ds.PhotometricInterpretation = 'RGB' if spp == 3 else 'MONOCHROME2'
    if spp == 3:
        ds.PlanarConfiguration = 0
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = alloc, stored, stored - 1
    ds.PixelRepresentation = signed
    if frames > 1:
        ds.NumberOfFrames = frames
    ds.PixelData = arr.tobytes()
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as(f'{out}/{name}.dcm', write_like_original=False)
)PY";

// Frames of a (native or compressed) file as pydicom decodes them.
inline const char* kWriteRaw = R"PY(
import sys, numpy as np, pydicom
ds = pydicom.dcmread(sys.argv[1])
a = ds.pixel_array
if int(getattr(ds, 'NumberOfFrames', 1) or 1) == 1:
    a = a[np.newaxis]
dt = '<u1' if ds.BitsAllocated == 8 else ('<i2' if ds.PixelRepresentation else '<u2')
open(sys.argv[2], 'wb').write(np.ascontiguousarray(a).astype(dt).tobytes())
)PY";

// The sources, made once per test program.
inline const vltest::ScratchDir& Sources()
{
    // Static, so the directory and its files last until the program ends and all tests share them.
    static vltest::ScratchDir dir;
    static bool made = false;
    if (!made) {
        // Set before the script runs: when pydicom fails, the failure is recorded once and the
        // script is not started again by each later call.
        made = true;
        const vltest::ToolResult r = vltest::RunPython(kMakeSources, {dir.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    }
    return dir;
}
// The path of one entry of the table above, so "grey12" gives grey12.dcm. The first call writes
// all the sources.
inline QString Source(const QString& name) { return Sources().file(name + ".dcm"); }

// Runs a peer tool; fails the test with its output when it does not succeed.
inline bool RunPeer(const QString& program, const QStringList& args)
{
    const vltest::ToolResult r = vltest::RunTool(program, args);
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << " " << args.join(' ').toStdString() << "\n"
                             << r.out.constData() << r.err.constData();
    return r.exitCode == 0;
}

inline QByteArray RawFrames(const QString& path)
{
    // The decoded pixels are kept beside the file and reused by later calls. A path must therefore
    // not be given other pixels once it has been asked for here.
    const QString raw = path + ".raw";
    if (!QFile::exists(raw)) {
        const vltest::ToolResult r = vltest::RunPython(kWriteRaw, {path, raw});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    }
    return vltest::ReadFileBytes(raw);
}

inline std::unique_ptr<CDicomFile> ReadFile(const QString& path)
{
    // The object is returned even when the read failed; the failure is only recorded.
    auto file = std::make_unique<CDicomFile>();
    EXPECT_TRUE(file->Read(path)) << path.toStdString();
    return file;
}

// Every frame through one decoder, planes interleaved; empty when a frame fails.
inline QByteArray DecodeAll(const CDicomFile& file, MCFrameDecoder decode)
{
    QByteArray all;
    // A file that gives no number of frames counts as having one.
    const uint32_t frames = file.m_nFrames ? file.m_nFrames : 1;
    const int samples = EncapsulatedFrameSamples(file);
    const int bytesPerSample = file.m_nBitsAllocated / 8;
    for (uint32_t n = 0; n < frames; ++n) {
        MCDecodedFrame frame;
        // The decoder is a member function of CDicomFile, called through its pointer. One that
        // fails must leave data null, so there is nothing to free on this path, and the frames
        // already gathered are dropped.
        if (!(file.*decode)(n, frame)) {
            EXPECT_EQ(frame.data, nullptr);
            return {};
        }
        QByteArray bytes(reinterpret_cast<const char*>(frame.data), int(frame.length));
        // The plain copy made above is overwritten when the frame came in planes: an RGB frame of
        // 45 x 67 has 3015 reds, then the greens, then the blues, and becomes red, green, blue for
        // each pixel. One sample per pixel needs no reordering.
        if (frame.planar && samples > 1)
            InterleavePlanes(frame.data, uint64_t(file.m_nRows) * file.m_nColumns, samples, bytesPerSample,
                             reinterpret_cast<uint8_t*>(bytes.data()));
        // The decoded buffer is the caller's to free, and its bytes have been copied by now.
        VLFree(frame.data);
        all += bytes;
    }
    return all;
}

// Largest difference between two sample arrays of the same layout.
inline int MaxDifference(const QByteArray& a, const QByteArray& b, int bytesPerSample)
{
    // Arrays of different length give a number far above the largest real difference, 65535 for
    // two-byte samples, so they fail whatever tolerance a test allows.
    if (a.size() != b.size())
        return 1 << 30;
    int worst = 0;
    for (int i = 0; i + bytesPerSample <= a.size(); i += bytesPerSample) {
        int va = uint8_t(a[i]), vb = uint8_t(b[i]);
        // The low byte comes first: 0x34, 0x12 is read as 0x1234. Samples are taken as unsigned,
        // so a signed -1 and 0 count as 65535 apart.
        if (bytesPerSample == 2) {
            va |= uint8_t(a[i + 1]) << 8;
            vb |= uint8_t(b[i + 1]) << 8;
        }
        worst = std::max(worst, std::abs(va - vb));
    }
    return worst;
}

// pydicom wraps one stream per frame into a file of the given syntax.
inline bool WrapStreams(const QString& sourceOfHeader, const std::vector<QByteArray>& streams, const char* syntax,
                 const QString& out, const QString& photometric)
{
    // The order matters: the script reads these four by position and takes everything after them
    // as streams, one per frame in frame order. Only the syntax, the photometric interpretation
    // and the pixel data are replaced; rows, columns, depth and number of frames stay those of the
    // header file, so the streams must match them.
    QStringList args{sourceOfHeader, out, syntax, photometric};
    for (size_t i = 0; i < streams.size(); ++i) {
        const QString part = out + ".part" + QString::number(i);
        if (!vltest::WriteFileBytes(part, streams[i]))
            return false;
        args << part;
    }
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, pydicom
from pydicom.encaps import encapsulate
ds = pydicom.dcmread(sys.argv[1])
ds.file_meta.TransferSyntaxUID = sys.argv[3]
ds.PhotometricInterpretation = sys.argv[4]
ds.PixelData = encapsulate([open(p, 'rb').read() for p in sys.argv[5:]])
ds['PixelData'].is_undefined_length = True
ds['PixelData'].VR = 'OB'
ds.is_little_endian, ds.is_implicit_VR = True, False
ds.save_as(sys.argv[2], write_like_original=False)
)PY", args);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

// A JPEG 2000 codestream (or JP2 file) made with OpenJPEG itself, losslessly:
// width x height, components with their subsampling, 8-bit samples from
// sample(component, index); mct asks for the multi-component transform.
inline QByteArray OpenJPEGEncode(uint32_t width, uint32_t height, const std::vector<int>& subsampling,
                                 const std::function<int(size_t, uint32_t)>& sample,
                                 OPJ_CODEC_FORMAT format = OPJ_CODEC_J2K, bool mct = false)
{
    std::vector<opj_image_cmptparm_t> parms(subsampling.size());
    for (size_t c = 0; c < parms.size(); ++c) {
        parms[c] = opj_image_cmptparm_t();
        parms[c].dx = parms[c].dy = OPJ_UINT32(subsampling[c]);
        // Rounded up, so the last odd column keeps its sample: a width of 67 with a subsampling of
        // 2 gives 34.
        parms[c].w = (width + subsampling[c] - 1) / subsampling[c];
        parms[c].h = (height + subsampling[c] - 1) / subsampling[c];
        parms[c].prec = 8;
        parms[c].sgnd = 0;
    }
    // A bare codestream has no place for a colour space, so several components are called sRGB
    // only in a JP2 file.
    const OPJ_COLOR_SPACE space = parms.size() == 1 ? OPJ_CLRSPC_GRAY
                                : format == OPJ_CODEC_JP2 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_UNSPECIFIED;
    opj_image_t* image = opj_image_create(OPJ_UINT32(parms.size()), parms.data(), space);
    // opj_image_create sets up the components but not the image's extent, which is given here in
    // full-size pixels, before subsampling.
    image->x1 = width;
    image->y1 = height;
    for (size_t c = 0; c < parms.size(); ++c)
        for (OPJ_UINT32 k = 0; k < parms[c].w * parms[c].h; ++k)
            image->comps[c].data[k] = OPJ_INT32(sample(c, k));
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    // A rate of 0 for the only layer means no limit on its size, which together with the default
    // reversible transform makes the coding lossless.
    cp.tcp_rates[0] = 0;
    cp.cp_disto_alloc = 1;
    // Three resolutions are two halvings, for example 64, 32 and 16 pixels.
    cp.numresolution = 3;
    cp.tcp_mct = mct ? 1 : 0;
    opj_codec_t* codec = opj_create_compress(format);
    QByteArray out;
    // Seekable: the JP2 writer goes back to fill in the codestream box's length.
    struct Sink {
        QByteArray* bytes;
        qsizetype at = 0;
        static OPJ_SIZE_T Write(void* data, OPJ_SIZE_T n, void* user)
        {
            auto* sink = static_cast<Sink*>(user);
            // Grows the array only when the write passes its end. After a seek back, the bytes
            // already there are overwritten and the length stays.
            if (sink->at + qsizetype(n) > sink->bytes->size())
                sink->bytes->resize(sink->at + qsizetype(n));
            std::memcpy(sink->bytes->data() + sink->at, data, n);
            sink->at += qsizetype(n);
            return n;
        }
        static OPJ_OFF_T Skip(OPJ_OFF_T n, void* user)
        {
            // Moves the position without growing the array; a later write beyond the end does
            // that.
            static_cast<Sink*>(user)->at += qsizetype(n);
            return n;
        }
        static OPJ_BOOL Seek(OPJ_OFF_T to, void* user)
        {
            static_cast<Sink*>(user)->at = qsizetype(to);
            return OPJ_TRUE;
        }
    } sink{&out};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    // No function to free the user data is given, as the sink lives on this function's stack and
    // must outlive the stream.
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, Sink::Write);
    opj_stream_set_skip_function(stream, Sink::Skip);
    opj_stream_set_seek_function(stream, Sink::Seek);
    // The chain stops at the first step that fails, and the three objects are destroyed below in
    // either case.
    const bool ok = opj_setup_encoder(codec, &cp, image) && opj_start_compress(codec, image, stream)
                 && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    EXPECT_TRUE(ok);
    return out;
}

// Damages the stream of frame 0: cut to keep bytes, or noise over count bytes at at.
inline void Truncate(CDicomFile& file, double keep)
{
    // In encapsulated pixel data the offset table comes first, so item 1 is the first piece of
    // frame 0's stream. A file without this element must not be passed in.
    CDicomTag* item = file.FindTag(0x7FE0, 0x0010)->GetItem(1);
    const QByteArray bytes = item->GetValueByteArray();
    // Rounded down to an even length, as DICOM asks of its values: half of 1003 bytes is 501, and
    // 500 are kept.
    const int n = int(bytes.size() * keep) & ~1;
    item->SetData(bytes.constData(), uint32_t(n));
}
inline void Scramble(CDicomFile& file, double at, int count, unsigned seed)
{
    CDicomTag* item = file.FindTag(0x7FE0, 0x0010)->GetItem(1);
    QByteArray bytes = item->GetValueByteArray();
    // The seed comes from the caller, so the same damage is done on every run and a failure can be
    // repeated.
    std::mt19937 rng(seed);
    const int start = int(bytes.size() * at);
    // Stops at the end of the stream: with 1000 bytes, at = 0.99 and count = 50, only bytes 990 to
    // 999 change. The length stays as it was.
    for (int i = start; i < start + count && i < bytes.size(); ++i)
        bytes[i] = char(rng() & 0xFF);
    item->SetData(bytes.constData(), uint32_t(bytes.size()));
}

}  // namespace codecfix
