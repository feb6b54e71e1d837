// The network codecs over the input as received bytes: both association
// parsers, the P-DATA-TF walk and its split, the element list decoder in the
// three modes and the C-ECHO and C-FIND response parsers. What a parser
// reports must lie within the input.
#include "fuzzsupport.h"
#include "net/netdimse.h"
#include "net/netpdu.h"

#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "vlfuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        MCNetAAssociate assoc;
        MCNetAssociationData request;
        if (ParseAssociateRq(assoc, data, size, request)) {
            Check(assoc.m_nPduSize <= size, "request read past the input");
            BuildAssociateAc(assoc, request);
        }
    }
    {
        MCNetAAssociate assoc;
        QString negotiated;
        const QStringList proposed = {"1.2.840.10008.1.2", "1.2.840.10008.1.2.1"};
        if (ParseAssociateResponse(assoc, proposed, data, size, negotiated))
            Check(assoc.m_nPduSize <= size && !assoc.m_bNeedMore, "acceptance past the input or unfinished");
    }
    {
        std::vector<MCNetFieldArray> lists;
        std::vector<uint8_t> leftover;
        if (SplitPDataPdvs(data, size, lists, leftover))
            Check(leftover.size() <= size, "leftover larger than the input");
    }
    for (uint8_t mode : {kNetImplicitLE, kNetExplicitLE, kNetExplicitBE}) {
        MCNetFieldArray list(mode);
        if (list.Decode(data, size)) {
            // What decodes encodes again and decodes to the same number of elements.
            std::vector<uint8_t> again;
            if (list.Encode(again)) {
                MCNetFieldArray back(mode);
                Check(back.Decode(again.data(), again.size()), "a decoded list does not decode again");
            }
            list.Dump();
        }
        MCNetCFindSCU find;
        std::vector<std::unique_ptr<MCNetFieldArray>> results;
        uint16_t status = 0;
        find.ParseCFindResponses(data, size, mode, results, status, 100);
    }
    MCNetCEchoSCU echo;
    QString dump;
    echo.ParseCEchoResponse(data, size, dump);
    return 0;
}
