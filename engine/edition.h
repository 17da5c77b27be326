// What distinguishes one edition of the engine from another. The block
// routine is instantiated once per edition, so a setting costs nothing in the
// sample loop of an edition that does not use it.
#pragma once

struct EngineEdition {
    bool stereo;              // both channels, one clock and one set of glides
    bool exactTiming;         // per-sample step from the host's quarter-note position
    bool noiseAndOffset;      // the classic's output noise and the filter's input offset
    bool filterBypass;        // the program's Filter switch takes the filter out of the path
    bool rateScaled;          // glides and filter corners as at 44.1 kHz at every rate
    bool musicalShuffle;      // the shuffle hold is a fraction of a step, not a time

    constexpr bool operator==(const EngineEdition&) const = default;
};

inline constexpr EngineEdition kClassicEngine{false, false, true, false, false, false};
inline constexpr EngineEdition kStereoEngine{true, true, false, true, true, true};
