#include "dicom/tagarray.h"

CTagArray::~CTagArray()
{
    DeleteAllTags();
}

void CTagArray::DeleteAllTags()
{
    CDicomTag::DeleteAll(*this);
}
