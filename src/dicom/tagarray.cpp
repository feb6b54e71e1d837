#include "dicom/tagarray.h"

CTagArray::~CTagArray()
{
    DeleteAllTags();
}

void CTagArray::DeleteAllTags()
{
    CDicomTagList elements;
    elements.swap(*this);
    // Last first: the thread's kept elements then come back in the order they were read, each
    // with its value's block for the like element of the next header.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        delete *it;
}
