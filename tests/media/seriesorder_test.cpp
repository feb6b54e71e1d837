// The order of the series picker: acquisition-time keys and the exchange sort over them.
#include "media/seriesorder.h"

#include "support/testsupport.h"

#include <QStringList>

namespace {

std::vector<std::optional<double>> Keys(const QStringList& times)
{
    std::vector<std::optional<double>> keys;
    for (const QString& t : times) keys.push_back(AcquisitionTimeKey(t));
    return keys;
}

}  // namespace

TEST(SeriesOrder, KeysDropSeparatorsAndReadTheLeadingNumber)
{
    const struct {
        const char* time;
        double key;
    } cases[] = {
        {"101500", 101500.0},   {"09:30:00", 93000.0}, {"101500.25", 10150025.0},
        {"  0815", 815.0},      {"12a34", 12.0},       {"abc", 0.0},
        {"1:2.3", 123.0},       {"-5", -5.0},
    };
    for (const auto& c : cases) {
        const std::optional<double> key = AcquisitionTimeKey(QString::fromLatin1(c.time));
        ASSERT_TRUE(key.has_value()) << c.time;
        EXPECT_DOUBLE_EQ(*key, c.key) << c.time;
    }
    EXPECT_FALSE(AcquisitionTimeKey(QString()).has_value());
    // Nothing but separators is not empty: it reads as 0 and still counts as a key.
    ASSERT_TRUE(AcquisitionTimeKey(":.").has_value());
    EXPECT_EQ(*AcquisitionTimeKey(":."), 0.0);
}

TEST(SeriesOrder, ExchangeSortOrdersOnlyWhenEveryRowHasAKey)
{
    using Order = std::vector<std::size_t>;
    // The fraction's digits make the third time the largest key.
    EXPECT_EQ(AcquisitionTimeOrder(Keys({"101500", "09:30:00", "101500.25"})), (Order{1, 0, 2}));
    // Rows a, b, c, d with keys 5, 3, 5, 1: d, b, c, a (the first 5 moves behind the second).
    EXPECT_EQ(AcquisitionTimeOrder({5.0, 3.0, 5.0, 1.0}), (Order{3, 1, 2, 0}));
    EXPECT_EQ(AcquisitionTimeOrder({2.0, 2.0, 1.0}), (Order{2, 1, 0}));   // not stable
    // One row without a time keeps the window order.
    EXPECT_EQ(AcquisitionTimeOrder(Keys({"101500", "", "093000"})), (Order{0, 1, 2}));
    EXPECT_EQ(AcquisitionTimeOrder({}), Order{});
    EXPECT_EQ(AcquisitionTimeOrder({7.0}), Order{0});
}
