/*
 * Turns DIMSE requests and responses into command sets and P-DATA-TF bytes, and reads C-ECHO and
 * C-FIND answers back. A request starts in RequestCommand, gets its own elements appended in
 * ascending order and passes through CommandBytes, which adds the group length last and encodes. A
 * response is derived from the decoded request by ResponseTo instead. C-FIND and C-MOVE put the
 * identifier's PDUs directly behind the command's, both on presentation context 1. CommandBytes
 * and ResponseTo return an empty MCNetData when encoding fails, so the length tells whether there
 * is anything to send.
 */
#include "net/netdimse.h"

#include <algorithm>

std::atomic<uint16_t> NetMessageIdCounter{100};

namespace {

// The pad byte is 0 for UIDs and a space for other texts, following DICOM's rule for filling
// values to an even length.
MCNetField TextField(uint16_t group, uint16_t element, const QByteArray& value, char pad)
{
    MCNetField f;
    f.Set(group, element, uint32_t(value.size()), value.constData(), pad);
    return f;
}

MCNetField NumberField(uint16_t element, uint16_t value)
{
    // Low byte first whatever the host's byte order: 0x8030 becomes 30 80.
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    MCNetField f;
    f.Set(0x0000, element, 2, bytes, 0);
    return f;
}

// The group length does not count itself, so an element 0x0000 already in the list is left out.
// The group is not tested: the list must hold command elements only.
uint32_t GroupLengthOf(const MCNetFieldArray& list)
{
    uint32_t sum = 0;
    for (const auto& f : list.m_fields)
        if (f->m_nElement != 0x0000)
            sum += f->GetEncodedSize(false);
    return sum;
}

void SetGroupLength(MCNetFieldArray& list)
{
    // Taken when the list is otherwise complete, since any element added later would make it
    // wrong. For a C-ECHO-RQ the padded UID takes 8 + 18 bytes and the three numbers 8 + 2 each,
    // giving 26 + 30 = 56.
    const uint32_t n = GroupLengthOf(list);
    const uint8_t bytes[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    MCNetField f;
    f.Set(0x0000, 0x0000, 4, bytes, 0);
    list.InsertSorted(f);
}

// The command set with its group length, implicit VR little endian.
std::unique_ptr<MCNetData> CommandBytes(MCNetFieldArray& list)
{
    SetGroupLength(list);
    std::vector<uint8_t> out;
    if (!list.Encode(out))
        return std::make_unique<MCNetData>();
    return std::make_unique<MCNetData>(out);
}

// A command set of the request elements every request shares.
MCNetFieldArray RequestCommand(const QString& sopClassUID, uint16_t command, uint16_t messageId)
{
    MCNetFieldArray list(kNetImplicitLE);
    // DICOM wants ascending tags, so callers append only elements above 0x0110, in order.
    list.Append(TextField(0x0000, 0x0002, NetTextBytes(sopClassUID), 0));
    list.Append(NumberField(0x0100, command));
    list.Append(NumberField(0x0110, messageId));
    return list;
}

std::unique_ptr<MCNetData> Wrap(const std::vector<uint8_t>& pdus) { return std::make_unique<MCNetData>(pdus); }

std::vector<uint8_t> CommandPdus(const MCNetData& command, uint8_t contextId, uint32_t peerMax)
{
    return BuildPDataTf(contextId, true, true, command.m_pBuffer.get(), command.m_nLength, peerMax);
}

// The response to a decoded request: (0000,0110) answered as (0000,0120),
// the set values replacing the request's, the dropped tags removed, the
// group length recomputed when the request had one.
std::unique_ptr<MCNetData> ResponseTo(const MCNetFieldArray& request, uint8_t contextId, uint16_t command,
                                      uint16_t status, std::initializer_list<uint16_t> dropped,
                                      const QString& errorComment = QString())
{
    MCNetFieldArray list(kNetImplicitLE);
    bool hadGroupLength = false;
    for (const auto& f : request.m_fields) {
        if (f->m_nGroup != 0x0000)
            continue;
        // The request's length no longer fits the changed set; only its presence is remembered,
        // and a new one is computed after the last insertion.
        if (f->m_nElement == 0x0000) {
            hadGroupLength = true;
            continue;
        }
        if (std::find(dropped.begin(), dropped.end(), f->m_nElement) != dropped.end())
            continue;
        // Works on a copy, because the tag is changed below and the request must stay as it was
        // received.
        MCNetField copy(*f);
        if (copy.m_nElement == 0x0110) {
            copy.m_nElement = 0x0120;
            // The tag has changed, so the field's VR is looked up again for 0x0120.
            LookupNetVR(copy);
        }
        list.InsertSorted(copy);
    }
    list.InsertSorted(NumberField(0x0100, command));
    // 0x0101 announces that no data set follows. It has to override the value of a C-STORE-RQ,
    // which announced one.
    list.InsertSorted(NumberField(0x0800, 0x0101));
    list.InsertSorted(NumberField(0x0900, status));
    if (!errorComment.isEmpty())
        list.InsertSorted(TextField(0x0000, 0x0902, NetTextBytes(errorComment).left(64), ' '));
    if (hadGroupLength)
        SetGroupLength(list);
    std::vector<uint8_t> bytes;
    if (!list.Encode(bytes))
        return std::make_unique<MCNetData>();
    return Wrap(BuildPDataTf(contextId, true, true, bytes.data(), bytes.size()));
}

// A null pointer, missing data, spaces alone and NULs alone all count as no value.
bool HasValue(const MCNetField* f) { return f && f->m_pData && !f->GetValueText().trimmed().remove(QChar(0)).isEmpty(); }

}  // namespace

uint8_t NetEncodingOfTransferSyntax(const QString& transferSyntax)
{
    // The whole string is compared: this UID is also the beginning of the explicit VR ones, so a
    // prefix test would catch those too.
    if (transferSyntax == QLatin1String("1.2.840.10008.1.2"))
        return kNetImplicitLE;
    if (transferSyntax == QLatin1String("1.2.840.10008.1.2.2"))
        return kNetExplicitBE;
    // Also the answer for compressed syntaxes, whose data sets DICOM codes as explicit VR little
    // endian, and for an unknown or empty UID.
    return kNetExplicitLE;
}

std::unique_ptr<MCNetData> MCNetCEchoSCU::BuildCEchoRq(uint16_t messageId)
{
    MCNetFieldArray list = RequestCommand(QStringLiteral("1.2.840.10008.1.1"), 0x0030, messageId);
    list.Append(NumberField(0x0800, 0x0101));
    return CommandBytes(list);
}

std::unique_ptr<MCNetData> MCNetCEchoSCU::BuildCEchoMessage(uint16_t messageId)
{
    // Context ID 1 is fixed here, so the association must have Verification accepted under that
    // ID.
    return Wrap(CommandPdus(*BuildCEchoRq(messageId), 1, 0));
}

bool MCNetCEchoSCU::ParseCEchoResponse(const uint8_t* bytes, uint64_t count, QString& dump)
{
    // Set before any early return, so a failed parse still reports that more is expected.
    m_bMore = 1;
    std::vector<MCNetPdvMessage> messages;
    uint64_t consumed = 0, stop = 0;
    // The walk must reach the end of the buffer: a partly received PDU gives false here, and the
    // caller can try again with more bytes.
    if (count < 11 || WalkPDataPdus(bytes, count, messages, consumed, stop) == NetPduWalk::Refused || stop != count)
        return false;
    bool success = false;
    for (const MCNetPdvMessage& m : messages) {
        if (!m.m_bCommand)
            continue;
        MCNetFieldArray list(kNetImplicitLE);
        int32_t status = 0, type = 0;
        // Status and data set type are both required; a command lacking either fails the parse.
        if (!list.Decode(m.m_value.data(), m.m_value.size()) || !list.FindNumber(0x0000, 0x0900, status)
            || !list.FindNumber(0x0000, 0x0800, type))
            return false;
        dump = list.Dump();
        success = status == 0;
        m_bMore = type != 0x0101 ? 1 : 0;
    }
    // While a message still has a fragment outstanding, consumed stays below count. A status other
    // than 0, or an announced data set, also gives false.
    return !messages.empty() && consumed == count && success && !m_bMore;
}

std::unique_ptr<MCNetData> MCNetCEchoSCP::BuildCEchoRsp(const MCNetFieldArray& request, uint8_t contextId)
{
    // A response's command field is the request's with the top bit set: 0x0030 becomes 0x8030.
    return ResponseTo(request, contextId, 0x8030, 0x0000, {});
}

std::unique_ptr<MCNetData> MCNetCStoreSCU::BuildCStoreRq(const QString& sopClassUID, const QString& sopInstanceUID,
                                                         uint16_t messageId)
{
    if (sopClassUID.isEmpty() || sopInstanceUID.isEmpty())
        return std::make_unique<MCNetData>();
    MCNetFieldArray list = RequestCommand(sopClassUID, 0x0001, messageId);
    list.Append(NumberField(0x0700, 0x0002));
    // Any value but 0x0101 announces a data set, so the peer waits for the object after this
    // command; sending it is up to the caller.
    list.Append(NumberField(0x0800, 0x0001));
    list.Append(TextField(0x0000, 0x1000, NetTextBytes(sopInstanceUID), 0));
    return CommandBytes(list);
}

std::unique_ptr<MCNetData> MCNetCStoreSCU::BuildCStoreRsp(const MCNetFieldArray& request, uint8_t contextId,
                                                          uint16_t status, const QString& errorComment)
{
    // The dropped elements, priority and the two move originator fields, belong to requests only.
    // The SOP class and instance UIDs are carried over from the request.
    return ResponseTo(request, contextId, 0x8001, status, {0x0700, 0x1030, 0x1031}, errorComment);
}

std::unique_ptr<MCNetData> MCNetCFindSCU::BuildCFindRq(const QString& sopClassUID, uint16_t messageId)
{
    MCNetFieldArray list = RequestCommand(sopClassUID, 0x0020, messageId);
    list.Append(NumberField(0x0700, 0x0002));
    list.Append(NumberField(0x0800, 0x0001));
    return CommandBytes(list);
}

std::unique_ptr<MCNetData> MCNetCFindSCU::BuildCFindIdentifier(uint8_t mode, const QString& level,
                                                                const MCNetFieldArray& values)
{
    // The character set goes with the study keys too: it tells how the name and other texts
    // of the query and of its answers are coded.
    static const uint32_t kStudyKeys[] = {0x00080005, 0x00080020, 0x00080030, 0x00080050, 0x00080052,
                                          0x00080061, 0x00081030, 0x00100010, 0x00100020, 0x00100030,
                                          0x00100040, 0x0020000D, 0x00200010};
    // Accession Number and Study ID are study keys: a series query leaves them out.
    static const uint32_t kSeriesKeys[] = {0x00080005, 0x00080021, 0x00080031, 0x00080052, 0x00080060,
                                           0x0008103E, 0x0020000D, 0x0020000E, 0x00200011};
    // Each key of the level first goes in empty, which asks the peer to return that attribute
    // without restricting the match. A level other than STUDY or SERIES gives no keys and so an
    // identifier without fields.
    MCNetFieldArray keys(mode);
    const uint32_t* first = nullptr;
    size_t n = 0;
    if (level == QLatin1String("STUDY")) {
        first = kStudyKeys;
        n = std::size(kStudyKeys);
    } else if (level == QLatin1String("SERIES")) {
        first = kSeriesKeys;
        n = std::size(kSeriesKeys);
    }
    for (size_t i = 0; i < n; ++i) {
        // The keys are packed as group and element: 0x0020000D splits into 0020 and 000D.
        const uint16_t group = uint16_t(first[i] >> 16), element = uint16_t(first[i]);
        if (element == 0x0052)
            keys.Append(TextField(group, element, NetTextBytes(level), ' '));
        else
            keys.Append(TextField(group, element, {}, ' '));
    }
    for (const auto& f : values.m_fields) {
        // The level argument decides; a level among the caller's values must not override it.
        if (f->m_nGroup == 0x0008 && f->m_nElement == 0x0052)
            continue;
        // Only keys of the level take a value, so a Patient ID passed with a SERIES query is
        // dropped.
        if (keys.Find(f->m_nGroup, f->m_nElement))
            keys.InsertSorted(*f);
    }
    std::vector<uint8_t> out;
    keys.Encode(out);
    return std::make_unique<MCNetData>(out);
}

std::unique_ptr<MCNetData> MCNetCFindSCU::BuildCFindMessage(const QString& level, const QString& sopClassUID,
                                                             uint8_t mode, const MCNetFieldArray& values,
                                                             uint16_t messageId, uint32_t peerMaxPduLength)
{
    // The command has to come first, as it announces the identifier that follows it.
    std::vector<uint8_t> out = CommandPdus(*BuildCFindRq(sopClassUID, messageId), 1, peerMaxPduLength);
    const std::unique_ptr<MCNetData> identifier = BuildCFindIdentifier(mode, level, values);
    const std::vector<uint8_t> data =
        BuildPDataTf(1, false, true, identifier->m_pBuffer.get(), identifier->m_nLength, peerMaxPduLength);
    out.insert(out.end(), data.begin(), data.end());
    return Wrap(out);
}

bool MCNetCFindSCU::ParseCFindResponses(const uint8_t* bytes, uint64_t count, uint8_t mode,
                                        std::vector<std::unique_ptr<MCNetFieldArray>>& results, uint16_t& status,
                                        uint16_t messageId)
{
    m_bMore = 1;
    // Each call reads the answer from its start, so the caller passes the whole buffer again when
    // more bytes have arrived, and earlier results are not doubled.
    results.clear();
    std::vector<MCNetPdvMessage> messages;
    uint64_t consumed = 0, stop = 0;
    if (count == 0 || WalkPDataPdus(bytes, count, messages, consumed, stop) == NetPduWalk::Refused || stop != count)
        return false;
    // These carry over from a command to the next message: whether a data set was announced, and
    // whether it answers our request.
    bool identifierFollows = false, identifierCounts = false;
    for (const MCNetPdvMessage& m : messages) {
        if (!m.m_bCommand) {
            if (identifierFollows && identifierCounts) {
                auto identifier = std::make_unique<MCNetFieldArray>(mode);
                if (!identifier->Decode(m.m_value.data(), m.m_value.size()))
                    return false;
                // An identifier without fields is no match and is not added.
                if (!identifier->m_fields.empty())
                    results.push_back(std::move(identifier));
            }
            identifierFollows = false;
            continue;
        }
        MCNetFieldArray command(kNetImplicitLE);
        // The -1 stands for a response without (0000,0120); no 16-bit message ID equals it.
        int32_t type = 0, value = 0, answered = -1;
        if (!command.Decode(m.m_value.data(), m.m_value.size()) || !command.FindNumber(0x0000, 0x0800, type)
            || !command.FindNumber(0x0000, 0x0900, value))
            return false;
        command.FindNumber(0x0000, 0x0120, answered);
        // Set for answers to other requests too, so that their data sets are tied to them and
        // passed over.
        identifierFollows = type != 0x0101;
        identifierCounts = answered == messageId;
        if (!identifierCounts)
            continue;  // the answer to another request
        status = uint16_t(value);
        // Two matches arrive as 0xFF00, identifier, 0xFF00, identifier, 0x0000: both pending
        // rounds continue, and the last status ends the loop with two results.
        if (status == 0xFF00 || status == 0xFF01) {
            m_bPending = 1;
            continue;
        }
        m_bPending = 0;
        m_bMore = 0;
        break;
    }
    // False covers both an answer still running and malformed input; the two are not told apart.
    return !m_bMore;
}

std::unique_ptr<MCNetData> MCNetCMoveSCU::BuildCMoveRq(const QString& moveDestination, const QString& sopClassUID,
                                                       uint16_t messageId)
{
    if (!IsValidAETitle(moveDestination))
        return std::make_unique<MCNetData>();
    MCNetFieldArray list = RequestCommand(sopClassUID, 0x0021, messageId);
    list.Append(TextField(0x0000, 0x0600, NetTextBytes(moveDestination), ' '));
    list.Append(NumberField(0x0700, 0x0002));
    list.Append(NumberField(0x0800, 0x0001));
    return CommandBytes(list);
}

std::unique_ptr<MCNetData> MCNetCMoveSCU::BuildCMoveIdentifier(const QString& moveDestination,
                                                                const QString& sopClassUID, uint8_t mode,
                                                                MCNetFieldArray& values, uint16_t messageId,
                                                                uint32_t peerMaxPduLength)
{
    const MCNetField* study = values.Find(0x0020, 0x000D);
    const MCNetField* series = values.Find(0x0020, 0x000E);
    // The presence of a Series UID field selects the level, not its content: an empty one makes
    // the call fail rather than widen the retrieve to the whole study.
    const bool seriesLevel = series != nullptr;
    MCNetFieldArray identifier(mode);
    identifier.Append(TextField(0x0008, 0x0052, seriesLevel ? "SERIES" : "STUDY", ' '));
    bool ok = HasValue(study) && (!seriesLevel || HasValue(series));
    if (ok) {
        identifier.Append(*study);
        if (seriesLevel)
            identifier.Append(*series);
    }
    // A bad destination shows up only as a command of length 0, tested below.
    const std::unique_ptr<MCNetData> command = BuildCMoveRq(moveDestination, sopClassUID, messageId);
    // Emptied on failure as well. The study and series pointers lead into values and must not be
    // used from here on.
    values.Clear();
    std::vector<uint8_t> bytes;
    if (!ok || !command->m_nLength || !identifier.Encode(bytes))
        return std::make_unique<MCNetData>();
    std::vector<uint8_t> out = CommandPdus(*command, 1, peerMaxPduLength);
    const std::vector<uint8_t> data = BuildPDataTf(1, false, true, bytes.data(), bytes.size(), peerMaxPduLength);
    out.insert(out.end(), data.begin(), data.end());
    return Wrap(out);
}
