#include "platform/numbertext.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <gtest/gtest.h>

namespace {

// Texts of the characters decimal strings are made of, of every length up to 24: whole
// numbers short and long (past the exact range of a double and past 64 bits), fractions,
// exponents, signs, spaces and DICOM's value separator in any order.
std::vector<std::string> DecimalLikeTexts()
{
    std::vector<std::string> texts = {
        "0", "-0", "+0", "40", "-1024", " 400 ", "1\\400", "007", "1.", ".5", "1e3", "1E-3", "12e", "5.e2",
        "999999999999999", "9999999999999999", "12345678901234567", "-9007199254740993",
        "123456789012345678", "1234567890123456789", "99999999999999999999", "2147483647", "2147483648",
        "-2147483648", "-2147483649", "1e400", "-1e400", "1e-400", "-1e-400", "1e-310", "4e-324", "2e-324", "1e-320", "--5", "+-5", "- 5", " \t12", "",
    };
    std::mt19937 random(1234);
    const std::string alphabet = "0123456789012345678901234567890123456789 +-.eE\\";
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 25, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        texts.push_back(text);
    }
    return texts;
}

}  // namespace

TEST(NumberText, DecimalsReadAsStrtodReadsThem)
{
    for (const std::string& text : DecimalLikeTexts()) {
        const double ours = ReadDecimalDouble(text.c_str());
        const double theirs = std::strtod(text.c_str(), nullptr);
        // Bit for bit: the sign of a zero included.
        EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0) << '"' << text << "\": " << ours << " vs " << theirs;
    }
}

TEST(NumberText, IntegersReadAsStrtolReadsThemSaturated)
{
    for (const std::string& text : DecimalLikeTexts()) {
        const long long theirs = std::strtoll(text.c_str(), nullptr, 10);
        EXPECT_EQ(ReadDecimalInt(text.c_str()), std::clamp<long long>(theirs, INT_MIN, INT_MAX)) << '"' << text << '"';
    }
}
