// The binary interface between a VST 2 host and a plug-in: the descriptor,
// the opcodes in both directions, the time information and the editor rect.
// Written from the published binary facts; layouts are pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// 32-bit Windows has several calling conventions, and host and plug-in must agree on one or the
// stack is corrupted. Elsewhere the platform's default serves.
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

struct AEffect;

extern "C" {
using audioMasterCallback = intptr_t(VSTCALLBACK*)(AEffect* effect, int32_t opcode, int32_t index,
                                                   intptr_t value, void* ptr, float opt);
using AEffectDispatcherProc = intptr_t(VSTCALLBACK*)(AEffect* effect, int32_t opcode, int32_t index,
                                                     intptr_t value, void* ptr, float opt);
using AEffectProcessProc = void(VSTCALLBACK*)(AEffect* effect, float** inputs, float** outputs,
                                              int32_t sampleFrames);
using AEffectProcessDoubleProc = void(VSTCALLBACK*)(AEffect* effect, double** inputs, double** outputs,
                                                    int32_t sampleFrames);
using AEffectSetParameterProc = void(VSTCALLBACK*)(AEffect* effect, int32_t index, float parameter);
using AEffectGetParameterProc = float(VSTCALLBACK*)(AEffect* effect, int32_t index);
}

// Packs four characters with the first in the highest byte: 'V', 's', 't', 'P' gives 0x56737450.
// Going through unsigned char keeps a character above 127 from spreading its sign over the other
// bytes, and the shift is done unsigned so that it cannot overflow.
constexpr int32_t fourCharCode(char a, char b, char c, char d) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

// A host checks this in the descriptor's first field before it uses the rest.
constexpr int32_t kEffectMagic = fourCharCode('V', 's', 't', 'P');

// Host and plug-in read this same memory, perhaps built by different compilers, so the order,
// types and sizes of the fields are fixed. Don't move, insert or widen any; the asserts at the end
// of the header catch a shift in size or in the place of processReplacing.
struct AEffect {
    int32_t magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // accumulating output
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;  // the plug-in's C++ object
    void* user;    // the host's; never touched by the plug-in
    int32_t uniqueID;
    int32_t version;
    // Overwrites the output buffers, where process adds to what they hold.
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Counts towards the size of the struct: 136 + 56 = 192 bytes on 64-bit.
    char future[56];
};

// Bits to be joined in AEffect::flags, telling the host which optional parts it may use. An
// editor, replacing output and chunks together make 1 + 16 + 32 = 49.
enum VstAEffectFlags : int32_t {
    effFlagsHasEditor = 1,
    effFlagsHasClip = 2,
    effFlagsHasVu = 4,
    effFlagsCanMono = 8,
    effFlagsCanReplacing = 16,
    effFlagsProgramChunks = 32,
    effFlagsIsSynth = 256,
    effFlagsNoSoundInStop = 512,
    effFlagsCanDoubleReplacing = 4096,
};

// Requests to the plug-in.
enum AEffectOpcodes : int32_t {
    // The numbers are the interface itself and must stay as they are. What index, value, ptr and
    // opt carry depends on the opcode, and unused ones are zero or null.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    // The rate comes in opt, as a float; the block size of the next opcode comes in value.
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    // A nonzero value switches processing on, zero switches it off.
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    // For both chunk opcodes a nonzero index means the current program alone and zero the whole
    // bank. Here ptr receives the address of the data and the answer is its size; effSetChunk gets
    // the data in ptr and the size in value.
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    // The character comes in index, the virtual key in value and the modifiers in opt.
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
};

// The modifier flags of effEditKeyDown's opt: "command" is Ctrl outside macOS.
constexpr int32_t kVstModifierShift = 1 << 0;
// The flags arrive as a float and must be turned into an integer before a bit is tested: Shift
// with Ctrl outside macOS is 1 + 4, so 5.0f.
constexpr int32_t kVstModifierAlternate = 1 << 1;
constexpr int32_t kVstModifierCommand = 1 << 2;
constexpr int32_t kVstModifierControl = 1 << 3;

// Requests to the host.
enum AudioMasterOpcodes : int32_t {
    // Index names the parameter and opt its new value, from 0 to 1.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    // The value is a mask of VstTimeInfoFlags for the fields wanted. The answer is a pointer to a
    // VstTimeInfo, or null.
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterTempoAt = 10,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};

enum VstTimeInfoFlags : int32_t {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 2,
    kVstTransportCycleActive = 4,
    kVstTransportRecording = 8,
    kVstAutomationWriting = 64,
    kVstAutomationReading = 128,
    kVstNanosValid = 256,
    kVstPpqPosValid = 512,
    kVstTempoValid = 1024,
    kVstBarsValid = 2048,
    kVstCyclePosValid = 4096,
    kVstTimeSigValid = 8192,
    kVstSmpteValid = 16384,
    kVstClockValid = 32768,
};

// The flags say which groups of fields are filled in: the integer range, the float steps, the
// integer steps, the display index or the category.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};

enum VstParameterFlags : int32_t {
    kVstParameterIsSwitch = 1,
    kVstParameterUsesIntegerMinMax = 2,
    kVstParameterUsesFloatStep = 4,
    kVstParameterUsesIntStep = 8,
    kVstParameterSupportsDisplayIndex = 16,
    kVstParameterSupportsDisplayCategory = 32,
    kVstParameterCanRamp = 64,
};

enum VstPlugCategory : int32_t { kPlugCategUnknown = 0, kPlugCategEffect = 1 };

// Edges in pixels as 16-bit numbers, with top before left. Width is right - left and height is
// bottom - top.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// Text buffer sizes the interface promises.
constexpr int kVstMaxProgNameLen = 24;
// The terminating zero is included, which leaves seven characters to show.
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;

// Knob modes of effSetEditKnobMode.
constexpr int32_t kCircularMode = 0;
constexpr int32_t kRelativCircularMode = 1;
constexpr int32_t kLinearMode = 2;

// fxp/fxb on disk.
constexpr int32_t kChunkMagic = fourCharCode('C', 'c', 'n', 'K');
// These tell the four kinds of file apart, after the kChunkMagic that opens each: bank or program,
// with plain parameters or an opaque chunk. The files are big-endian, so a little-endian machine
// must swap the bytes before comparing.
constexpr int32_t kFxBankMagic = fourCharCode('F', 'x', 'B', 'k');
constexpr int32_t kFxProgramMagic = fourCharCode('F', 'x', 'C', 'k');
constexpr int32_t kFxChunkBankMagic = fourCharCode('F', 'B', 'C', 'h');
constexpr int32_t kFxChunkProgramMagic = fourCharCode('F', 'P', 'C', 'h');
constexpr int kFxBankHeaderSize = 156;
// The name's 28 bytes are part of these 56; seven 32-bit fields make up the other 28.
constexpr int kFxProgramHeaderSize = 56;
constexpr int kFxProgramNameSize = 28;

#if INTPTR_MAX == INT64_MAX
// Pointers, intptr_t and their padding make the descriptor larger on 64-bit, hence one pair of
// numbers for each width.
static_assert(sizeof(AEffect) == 192, "AEffect layout, 64-bit");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout, 64-bit");
#else
static_assert(sizeof(AEffect) == 144, "AEffect layout, 32-bit");
static_assert(offsetof(AEffect, processReplacing) == 80, "AEffect layout, 32-bit");
#endif
// The structs below hold no pointers, so one size serves both widths: here 8 * 8 + 6 * 4 = 88.
static_assert(sizeof(VstTimeInfo) == 88, "VstTimeInfo layout");
static_assert(sizeof(ERect) == 8, "ERect layout");
static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties layout");
