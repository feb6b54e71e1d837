#pragma once
// The zoom factors every zoom combo lists, in this order.
#include <array>

inline constexpr std::array<double, 14> ZoomPresets{0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 2.5,
                                                    3.0,  3.5, 4.0,  5.0, 6.0, 7.0, 8.0};
