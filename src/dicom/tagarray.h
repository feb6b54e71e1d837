#pragma once
// The element list of a data set, on top of its pixel description.
#include "dicom/dicomtag.h"
#include "pixeldata/pixelmodule.h"

class CTagArray : public CPixelModule, public CDicomTagList {
public:
    CTagArray() = default;
    CTagArray(const CTagArray&) = delete;
    CTagArray& operator=(const CTagArray&) = delete;
    ~CTagArray() override;

    // Deletes every element and empties the list.
    void DeleteAllTags();
    size_t GetTagCount() const { return size(); }
    CDicomTag* GetTagAt(size_t index) const { return index < size() ? (*this)[index] : nullptr; }
    CDicomTagList& GetTagList() { return *this; }
    const CDicomTagList& GetTagList() const { return *this; }
};
