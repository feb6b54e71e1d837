#include "dicom/tagarray.h"

CTagArray::~CTagArray()
{
    DeleteAllTags();
}

void CTagArray::DeleteAllTags()
{
    CDicomTagList elements;
    elements.swap(*this);
    for (CDicomTag* element : elements)
        delete element;
}
