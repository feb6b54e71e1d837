/*
 * Looks through the received bytes for the answer to one C-STORE-RQ, noting the IDs of other
 * answers met before it. The caller drops the consumed bytes and calls again with more when told
 * NeedMore.
 */
#include "net/netdimse.h"

MCNetCStoreSCU::ResponseParse MCNetCStoreSCU::ParseCStoreResponse(const uint8_t* bytes, uint64_t count,
                                                                  uint16_t messageId, Response& response,
                                                                  uint64_t& consumed, std::vector<int32_t>& otherIds)
{
    consumed = 0;
    otherIds.clear();
    std::vector<MCNetPdvMessage> messages;
    uint64_t walked = 0, stop = 0;
    if (WalkPDataPdus(bytes, count, messages, walked, stop) == NetPduWalk::Refused) return ResponseParse::Refused;
    for (const MCNetPdvMessage& m : messages) {
        if (!m.m_bCommand) continue;  // no data set belongs to a C-STORE-RSP
        MCNetFieldArray command(kNetImplicitLE);
        if (!command.Decode(m.m_value.data(), m.m_value.size())) return ResponseParse::Refused;
        int32_t answered = -1;
        if (!command.FindNumber(0x0000, 0x0120, answered) || answered != messageId) {
            // Records -1 when the response names no message ID at all.
            otherIds.push_back(answered);
            continue;
        }
        // Clears whatever an earlier answer left in the caller's object.
        response = Response();
        int32_t status = 0;
        // Kept apart from the number, because a missing status would otherwise read as 0x0000,
        // success.
        response.m_bHasStatus = command.FindNumber(0x0000, 0x0900, status);
        response.m_nStatus = uint16_t(status);
        const auto uid = [&command](uint16_t element) {
            const MCNetField* f = command.Find(0x0000, element);
            return f ? f->GetUidText() : QString();
        };
        response.m_strSOPClassUID = uid(0x0002);
        response.m_strSOPInstanceUID = uid(0x1000);
        response.m_strDump = command.Dump();
        consumed = walked;
        return ResponseParse::Answered;
    }
    // Messages passed over count as consumed; one with a fragment outstanding stays for the next
    // call.
    consumed = walked;
    return ResponseParse::NeedMore;
}

bool MCNetCStoreSCU::IsStoredStatus(uint16_t status)
{
    return status == 0x0000 || status == 0xB000 || status == 0xB006 || status == 0xB007;
}
