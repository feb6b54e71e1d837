/*
 * Reduces acquisition times to numeric keys and turns the keys into a permutation of row indexes,
 * leaving the rows themselves to the caller.
 */
#include "media/seriesorder.h"

#include "platform/numbertext.h"

#include <numeric>
#include <utility>

std::optional<double> AcquisitionTimeKey(const QString& time)
{
    if (time.isEmpty())
        return std::nullopt;
    QString digits = time;
    digits.remove(u'.').remove(u':');
    return ReadDecimalDouble(digits.toLatin1().constData());
}

std::vector<std::size_t> AcquisitionTimeOrder(const std::vector<std::optional<double>>& keys)
{
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // A single missing key is enough to return the untouched order.
    for (const std::optional<double>& key : keys)
        if (!key)
            return order;
    std::vector<double> at;
    at.reserve(keys.size());
    for (const std::optional<double>& key : keys)
        at.push_back(*key);
    for (std::size_t p = 0; p < at.size(); ++p)
        for (std::size_t q = p + 1; q < at.size(); ++q)
            if (at[q] < at[p]) {
                // Key and row index move together, so at[p] stays the key of row order[p]. Keys 3,
                // 1, 2 end as rows 1, 2, 0.
                std::swap(at[p], at[q]);
                std::swap(order[p], order[q]);
            }
    return order;
}
