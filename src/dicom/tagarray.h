#pragma once
// The element list of a data set, on top of its pixel description.
#include "dicom/dicomtag.h"
#include "pixeldata/pixelmodule.h"

#include <atomic>
#include <cstddef>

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

    // To be called after the list is changed directly (not through the data set's own calls):
    // the order remembered for the lookups is then checked again.
    void ForgetTagOrder() const;

protected:
    // Whether every element is present and they stand in ascending (group, element) order
    // (equal pairs side by side): then a binary search finds what a scan finds first. Checked
    // once for each state of the list and remembered while its storage and length stay.
    bool InTagOrder() const;
    // The same when it is remembered for the list as it stands; false without checking.
    bool KnownInTagOrder() const;
    // After an edit that keeps the order (an insert at the sorted position, an erase, a
    // replacement by an element of the same pair): the list is remembered as in order when it
    // was before the edit (wasInOrder, InTagOrder() asked then).
    void KeepTagOrder(bool wasInOrder) const;

private:
    // The state the order was last found for; concurrent readers of one unchanged list all
    // store the same answer.
    mutable std::atomic<const void*> m_orderStorage{nullptr};
    mutable std::atomic<size_t> m_orderLength{static_cast<size_t>(-1)};
    mutable std::atomic<bool> m_inOrder{false};
};
