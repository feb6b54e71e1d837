#pragma once
// The names of ultrasound region data types, spatial formats and physical units, by code.
#include <QString>
#include <array>
#include <cstdint>

extern const std::array<const char16_t*, 13> USPhysicalUnitNames;
extern const std::array<const char16_t*, 6> USRegionSpatialFormatNames;
extern const std::array<const char16_t*, 19> USRegionDataTypeNames;

// The name of a code; a code past its table shows as its number, so no file can index past one.
QString USPhysicalUnitName(uint32_t code);
QString USRegionSpatialFormatName(uint32_t code);
QString USRegionDataTypeName(uint32_t code);
