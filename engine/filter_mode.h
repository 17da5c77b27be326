// The five filter modes by the value of filterMode, compared as floats: each
// mode takes its threshold and the values up to the next one.
#pragma once

#include <cstdint>

constexpr float kLp1Threshold = 0.8f;
constexpr float kHp1Threshold = 0.6f;  // and up: the two-pole structure
constexpr float kLp2Threshold = 0.4f;
constexpr float kHp2Threshold = 0.2f;  // below: band

enum class FilterMode : int32_t { Lp1, Hp1, Lp2, Hp2, Band };
constexpr int32_t kNumFilterModes = 5;

// Not-a-number takes none of the thresholds: band, as the engine plays it.
constexpr FilterMode filterModeOf(float value) noexcept {
    if (value >= kLp1Threshold) return FilterMode::Lp1;
    if (value >= kHp1Threshold) return FilterMode::Hp1;
    if (value >= kLp2Threshold) return FilterMode::Lp2;
    if (value >= kHp2Threshold) return FilterMode::Hp2;
    return FilterMode::Band;
}

struct FilterModeName {
    const char* name;  // as the editor shows it
    float value;       // what a named mode is set to: a value inside its band
};

// By FilterMode. The factory bank's text names its modes with these values.
constexpr FilterModeName kFilterModeNames[kNumFilterModes] = {
    {"LP1", 1.0f}, {"HP1", 0.7f}, {"LP2", 0.5f}, {"HP2", 0.3f}, {"band", 0.1f}};

constexpr const FilterModeName& filterModeName(FilterMode mode) noexcept {
    return kFilterModeNames[static_cast<int32_t>(mode)];
}
