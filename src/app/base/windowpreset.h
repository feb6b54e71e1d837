#pragma once
// One level-window preset as the application keeps them (loaded at start-up).
#include <QString>
#include <cstdint>

struct MCWindowPreset {
    QString m_strName;          // at most 255 characters
    std::int32_t m_nCenter = 0;
    std::int32_t m_nWidth = 0;
};
