/*
 * Deletes a list's elements and remembers whether the list is sorted, so that lookups need not
 * rescan it. The answer is filed under the list's storage address and length, and a mismatch in
 * either makes InTagOrder() scan again. A change that leaves both as they were goes unnoticed, so
 * it must be followed by ForgetTagOrder().
 */
#include "dicom/tagarray.h"

CTagArray::~CTagArray()
{
    DeleteAllTags();
}

void CTagArray::DeleteAllTags()
{
    CDicomTag::DeleteAll(*this);
    // A list refilled to the same length in the same storage would otherwise match the old answer.
    ForgetTagOrder();
}

namespace {

bool Ascending(const CDicomTagList& list)
{
    const CDicomTag* previous = nullptr;
    for (const CDicomTag* tag : list) {
        if (!tag)
            return false;
        // Equal pairs pass; (0008,0018) before (0008,0016) fails on the element number.
        if (previous && (previous->m_nGroup > tag->m_nGroup
                         || (previous->m_nGroup == tag->m_nGroup && previous->m_nElement > tag->m_nElement)))
            return false;
        previous = tag;
    }
    return true;
}

}  // namespace

bool CTagArray::InTagOrder() const
{
    // The length is stored last and read first: a matching length is seen with its answer.
    if (m_orderLength.load(std::memory_order_acquire) == size()
        && m_orderStorage.load(std::memory_order_relaxed) == static_cast<const void*>(data()))
        return m_inOrder.load(std::memory_order_relaxed);
    const bool inOrder = Ascending(*this);
    m_inOrder.store(inOrder, std::memory_order_relaxed);
    m_orderStorage.store(data(), std::memory_order_relaxed);
    m_orderLength.store(size(), std::memory_order_release);
    return inOrder;
}

bool CTagArray::KnownInTagOrder() const
{
    return m_orderLength.load(std::memory_order_acquire) == size()
        && m_orderStorage.load(std::memory_order_relaxed) == static_cast<const void*>(data())
        && m_inOrder.load(std::memory_order_relaxed);
}

void CTagArray::ForgetTagOrder() const
{
    // No list reaches this length, so the next comparison with size() fails.
    m_orderLength.store(static_cast<size_t>(-1), std::memory_order_release);
    m_orderStorage.store(nullptr, std::memory_order_relaxed);
}

void CTagArray::KeepTagOrder(bool wasInOrder) const
{
    if (!wasInOrder) {
        ForgetTagOrder();
        return;
    }
    // The edit may have moved the storage or changed the length, so the answer is filed again
    // under the present ones.
    m_inOrder.store(true, std::memory_order_relaxed);
    m_orderStorage.store(data(), std::memory_order_relaxed);
    m_orderLength.store(size(), std::memory_order_release);
}
