#pragma once
// sqrt(i^2 + j^2) for i, j = 0..255: the gradient operators read 8-bit channel
// magnitudes here. Built once at start-up and only read; each call applies its own
// block's limits to what it reads.
struct MCEdgeMagnitudeTable {
    double entry[256][256];
};
extern const MCEdgeMagnitudeTable g_EdgeMagnitudeTable;
