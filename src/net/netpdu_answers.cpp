/*
 * Builds the answers to an association request: a rejection, an abort, and an acceptance that is
 * first laid out as if each context were accepted and then has the real result of each patched
 * into its bytes.
 */
#include "net/netpdu.h"

std::unique_ptr<MCNetData> BuildAssociateAc(const MCNetAAssociate& assoc, const std::vector<MCNetContextAnswer>& answers)
{
    // The accepting builder lays the items out; the refusals are written into its context items.
    MCNetAssociationData accepted;
    for (const MCNetContextAnswer& a : answers) {
        MCNetPresentationContext pc;
        pc.m_nID = a.m_nID;
        pc.m_transferSyntaxes.append(a.m_strTransferSyntax.isEmpty() ? QStringLiteral("1.2.840.10008.1.2")
                                                                     : a.m_strTransferSyntax);
        accepted.m_presentationContexts.push_back(pc);
    }
    std::unique_ptr<MCNetData> ac = BuildAssociateAc(assoc, accepted);
    uint8_t* bytes = ac->m_pBuffer.get();
    // Items start after the 6-byte header and 68 bytes of fixed fields. Each step is 4 bytes of
    // item header plus the item's length, so an item at 74 of length 21 leads to 99.
    uint64_t at = 74;
    size_t context = 0;
    while (bytes && at + 4 <= ac->m_nLength) {
        const uint64_t length = (uint64_t(bytes[at + 2]) << 8) | bytes[at + 3];
        if (bytes[at] == 0x21 && context < answers.size() && length >= 4)
            bytes[at + 6] = answers[context++].m_nResult;
        at += 4 + length;
    }
    return ac;
}

std::unique_ptr<MCNetData> BuildAssociateRj(uint8_t result, uint8_t source, uint8_t reason)
{
    return std::make_unique<MCNetData>(std::vector<uint8_t>{0x03, 0, 0, 0, 0, 4, 0, result, source, reason});
}

std::unique_ptr<MCNetData> BuildAbort(uint8_t source, uint8_t reason)
{
    return std::make_unique<MCNetData>(std::vector<uint8_t>{0x07, 0, 0, 0, 0, 4, 0, 0, source, reason});
}
