#ifndef BRIVANE_TMOTABLES_H
#define BRIVANE_TMOTABLES_H

// Host-side helper: the five lookup tables of a tone-mapping run, built the way
// the tone-mapping node builds them (double precision, stored as single), and
// the way each operator is selected by the tables it is given.
// Header only, so that hosts (engine node, tests, benches) need no extra library.

#include "TMOParamBlock.h"

#include <cmath>
#include <cstdint>
#include <vector>

struct TMOTables {
    std::vector<float> srgbToLinear;
    std::vector<float> logTable;
    std::vector<uint8_t> linearToSrgb;
    std::vector<float> expTable;
    std::vector<float> eighthPower;

    void build()
    {
        srgbToLinear.resize(TMO_SRGB_TO_LINEAR_ENTRIES);
        logTable.resize(TMO_LOG_ENTRIES);
        linearToSrgb.resize(TMO_LINEAR_TO_SRGB_ENTRIES);
        expTable.resize(TMO_EXP_ENTRIES);
        eighthPower.resize(TMO_EIGHTH_POWER_ENTRIES);
        for (int i = 0; i < TMO_SRGB_TO_LINEAR_ENTRIES; ++i) {
            const double x = i * 0.00001;
            const double lin = x < 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
            srgbToLinear[i] = static_cast<float>(lin);
            logTable[i] = i == 0 ? -18.420681f : static_cast<float>(std::log(static_cast<double>(srgbToLinear[i])));
        }
        for (int i = 0; i < TMO_LINEAR_TO_SRGB_ENTRIES; ++i) {
            const double x = i * 0.00001;
            const double v = x < 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
            linearToSrgb[i] = static_cast<uint8_t>(static_cast<int>(v * 255.0));
        }
        for (int i = 0; i < TMO_EXP_ENTRIES; ++i)
            expTable[i] = static_cast<float>(std::exp(-i * 0.0001));
        for (int i = 0; i < TMO_EIGHTH_POWER_ENTRIES; ++i)
            eighthPower[i] = static_cast<float>(std::pow(i * 0.0001, 8.0));
    }
};

// Operators as the host names them; the block itself carries no number.
enum TMOOperator { TMO_BALANCER = 1, TMO_ENHANCER = 2, TMO_COMPRESSOR = 3 };

// Sets the tables that select `op` and clears the others.
inline void tmoAttachTables(TMOParamBlock& block, TMOTables& tables, TMOOperator op)
{
    const bool ltb = op == TMO_BALANCER, lte = op == TMO_ENHANCER, ftc = op == TMO_COMPRESSOR;
    block.srgbToLinear = (ltb || ftc) ? tables.srgbToLinear.data() : nullptr;
    block.linearToSrgb = (ltb || lte) ? tables.linearToSrgb.data() : nullptr;
    block.logTable = ltb ? tables.logTable.data() : nullptr;
    block.expTable = (ltb || ftc) ? tables.expTable.data() : nullptr;
    block.eighthPowerTable = (ltb || lte) ? tables.eighthPower.data() : nullptr;
}

// The node's scaling of bestGuessOffset's raw estimate r: r x 50^(3/32) when
// r >= 0, else -0.640625 r.
inline float tmoScaleOffset(float raw)
{
    if (raw >= 0.0f)
        return static_cast<float>(raw * std::pow(std::pow(50.0, 1.0 / 32.0), 3.0));
    return static_cast<float>(raw - raw * 17.5 * 3.0 / 32.0);
}

#endif
