// What the engine reads of the current program: the eight global values and
// the working pattern. The effect's program record extends it.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/shared.h"
#include "core/step_pattern.h"

// A new program's values.
constexpr float kDefaultMix = 1.0f;
constexpr float kDefaultVolumeSmooth = 0.0f;
constexpr float kDefaultFilterSmooth = 0.0f;
constexpr float kDefaultFactor = 0.0f;
constexpr float kDefaultShuffle = 0.0f;
constexpr float kDefaultCutoff = 1.0f;
constexpr float kDefaultResonance = 0.0f;
constexpr float kDefaultFilterMode = 1.0f;
constexpr float kDefaultFilterOn = 1.0f;
// "Filter" is on from this value up.
constexpr float kFilterOnThreshold = 0.5f;

// A stored value as the engine plays it: one that is not finite plays as its
// field's default, while the record keeps what was written.
inline float playable(float stored, float fallback) noexcept {
    return stored - stored == 0.0f ? stored : fallback;  // NaN for infinities and NaN
}

// Moves after every write to a record, so that the block routine can tell at
// each sample, with one load, whether it must read the record again. Release
// and acquire: whoever sees the new count also sees the values written before.
class ChangeCount {
public:
    ChangeCount() noexcept = default;
    ChangeCount(const ChangeCount& other) noexcept : count_{other.load()} {}
    ChangeCount& operator=(const ChangeCount&) noexcept {
        bump();  // the values were copied over: they changed
        return *this;
    }
    void bump() noexcept { count_.fetch_add(1, std::memory_order_release); }
    uint32_t load() const noexcept { return count_.load(std::memory_order_acquire); }

private:
    static_assert(std::atomic<uint32_t>::is_always_lock_free);
    std::atomic<uint32_t> count_{0};
};

// Another thread may write any field at any time, then bumps `changes`: the
// block routine plays mix, filterMode, shuffle, cutoff, resonance and the lanes
// as they stand at each sample, factor and the two smoothings as they stand
// at the start of the block.
struct ProgramValues {
    Shared<float> mix = kDefaultMix;
    Shared<float> volumeSmooth = kDefaultVolumeSmooth;
    Shared<float> filterSmooth = kDefaultFilterSmooth;
    Shared<float> factor = kDefaultFactor;
    Shared<float> shuffle = kDefaultShuffle;
    Shared<float> cutoff = kDefaultCutoff;
    Shared<float> resonance = kDefaultResonance;
    Shared<float> filterMode = kDefaultFilterMode;
    Shared<float> filterOn = kDefaultFilterOn;  // read only by editions that honour the switch
    StepPattern working;
    ChangeCount changes;

    ProgramValues() noexcept { working.setDefaults(); }
};
