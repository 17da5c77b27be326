// The editions of the plug-in: what a host sees of each, and which engine
// edition it plays. Both are built from the same sources; an edition is one
// of these constants, handed to GateEffect at construction.
#pragma once

#include <cstdint>

#include "engine/edition.h"
#include "vst/aeffect.h"

// Names, unit labels, value texts and properties of the parameters a host sees.
struct ParameterTexts {
    void (*name)(int32_t index, char* text);
    void (*label)(int32_t index, char* text);
    void (*display)(int32_t index, float value, char* text);
    // False: the edition gives no properties for the index.
    bool (*properties)(int32_t index, VstParameterProperties& properties);
};

struct EffectEdition {
    int32_t uniqueId;
    const char* effectName;     // null: none given
    const char* productString;  // null: none given
    int32_t vendorVersion;
    int32_t category;
    int32_t numHostParams;      // announced to the host
    int32_t numParams;          // the index space the program store answers
    const ParameterTexts* texts;
    bool programChunks;
    const char* editorTitle;
    // The strip below the editor's panel, with its edits and the zoom.
    bool editorStrip;
    // The default bank: each program's own numParams and the IDs of both
    // editions, instead of the classic's fixed count and any ID.
    bool loaderHonoursNumParams;
    int32_t timeInfoMask;       // what the block asks of the host's time
    EngineEdition engine;
};

extern const EffectEdition kClassicEdition;
extern const EffectEdition kStereoEdition;

constexpr int32_t kClassicId = fourCharCode('Q', 'L', 'S', 'L');
constexpr int32_t kStereoId = fourCharCode('Q', 'L', 'S', '2');
