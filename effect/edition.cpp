/*
 * Fills in the two constant records that GateEffect takes its IDs, counts, texts and engine from;
 * the initialisers are positional, so they must follow the field order of EffectEdition.
 */
#include "effect/edition.h"

#include "effect/parameter_texts.h"
#include "effect/parameters.h"

namespace {

constexpr int32_t kClassicTimeMask = kVstTempoValid | kVstTransportPlaying;  // 1026

}  // namespace

// The null names make getEffectName and getProductString return false.
const EffectEdition kClassicEdition{
    kClassicId,
    nullptr,
    nullptr,
    0,
    kPlugCategUnknown,
    kNumHostParams,
    kNumParams,
    &kClassicParameterTexts,
    false,
    "Lumaslice",
    false,
    false,
    kClassicTimeMask,
    kClassicEngine,
};

const EffectEdition kStereoEdition{
    kStereoId,
    "Lumaslice Stereo",
    "Lumaslice Stereo",
    1000,  // 1.0.0
    kPlugCategEffect,
    kNumStereoParams,  // the whole index space and "Filter"
    kNumStereoParams,
    &kStereoParameterTexts,
    true,
    "Lumaslice Stereo",
    true,
    true,
    kClassicTimeMask | kVstPpqPosValid,
    kStereoEngine,
};
