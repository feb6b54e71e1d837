// The C-MOVE-RSP reader: whole responses only, each command with the data set it announces.
#include "net/netdimse.h"

namespace {

bool ReadNumber(const MCNetFieldArray& command, uint16_t element, int32_t& value)
{
    const MCNetField* f = command.Find(0x0000, element);
    if (!f || !f->m_pData || f->Length() == 0) return false;
    value = f->GetValueNumber();
    return true;
}

}  // namespace

bool MCNetCMoveSCU::ParseCMoveResponses(const uint8_t* bytes, uint64_t count, uint8_t mode, uint16_t messageId,
                                        std::vector<Response>& responses, uint64_t& consumed)
{
    consumed = 0;
    // PDU by PDU, so that a response is taken only once its data set (if any) is here too.
    uint64_t at = 0;
    while (count - at >= 6 && bytes[at] == 0x04) {
        const uint64_t length = (uint64_t(bytes[at + 2]) << 24) | (uint64_t(bytes[at + 3]) << 16)
                                | (uint64_t(bytes[at + 4]) << 8) | uint64_t(bytes[at + 5]);
        const uint64_t end = at + 6 + length;
        if (end > count) break;
        // Everything from the last clean point is read again with each further PDU.
        std::vector<Response> taken;
        std::vector<bool> answersUs;
        bool awaitingData = false;
        std::vector<MCNetPdvMessage> messages;
        uint64_t walked = 0, stop = 0;
        // From the last clean point to the end of this PDU: messages come out only at clean points.
        if (WalkPDataPdus(bytes + consumed, end - consumed, messages, walked, stop) == NetPduWalk::Refused)
            return false;
        at = end;
        if (walked != end - consumed) continue;  // a fragment still open
        for (MCNetPdvMessage& m : messages) {
            if (m.m_bCommand) {
                Response r;
                int32_t type = 0x0101, status = 0, answered = -1;
                if (!r.m_command.Decode(m.m_value.data(), m.m_value.size())
                    || !r.m_command.FindNumber(0x0000, 0x0900, status))
                    return false;
                r.m_command.FindNumber(0x0000, 0x0800, type);
                r.m_command.FindNumber(0x0000, 0x0120, answered);
                r.m_nStatus = uint16_t(status);
                r.m_bHasRemaining = ReadNumber(r.m_command, 0x1020, r.m_nRemaining);
                r.m_bHasCompleted = ReadNumber(r.m_command, 0x1021, r.m_nCompleted);
                r.m_bHasFailed = ReadNumber(r.m_command, 0x1022, r.m_nFailed);
                r.m_bHasWarning = ReadNumber(r.m_command, 0x1023, r.m_nWarning);
                taken.push_back(std::move(r));
                answersUs.push_back(answered == messageId);
                awaitingData = type != 0x0101;
            } else if (awaitingData && !taken.empty()) {
                auto dataSet = std::make_unique<MCNetFieldArray>(mode);
                // A data set that does not decode is only not shown: the command carries the counts.
                if (dataSet->Decode(m.m_value.data(), m.m_value.size()))
                    taken.back().m_pDataSet = std::move(dataSet);
                awaitingData = false;
            }
        }
        if (awaitingData) continue;
        for (size_t i = 0; i < taken.size(); ++i)
            if (answersUs[i]) responses.push_back(std::move(taken[i]));
        consumed = end;
    }
    return true;
}

QString MCNetCMoveSCU::StatusText(uint16_t status)
{
    const char* meaning = nullptr;
    switch (status) {
    case 0x0000: meaning = "Success"; break;
    case 0xFF00: meaning = "Pending"; break;
    case 0xFE00: meaning = "Cancel: sub-operations terminated"; break;
    case 0xB000: meaning = "Warning: sub-operations complete, one or more failures"; break;
    case 0xA701: meaning = "Refused: out of resources, unable to calculate number of matches"; break;
    case 0xA702: meaning = "Refused: out of resources, unable to perform sub-operations"; break;
    case 0xA801: meaning = "Refused: move destination unknown"; break;
    case 0xA900: meaning = "Failed: identifier does not match SOP class"; break;
    default:
        if ((status & 0xF000) == 0xC000) meaning = "Failed: unable to process";
        else meaning = "Failed";
    }
    return QString::asprintf("0x%04X (%s)", status, meaning);
}

bool MCNetCMoveSCU::IsFailureStatus(uint16_t status)
{
    return status != 0x0000 && status != 0xFF00 && status != 0xB000;
}
