// The effect as a host sees it through the AEffect descriptor.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "effect/gate_effect.h"
#include "tests/support/fake_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

TEST(HostBinding, DescriptorAnnouncesTheEffect) {
    FakeHost host;
    Instance fx(host.open());
    ASSERT_NE(fx.effect, nullptr);
    EXPECT_EQ(fx->magic, fourCharCode('V', 's', 't', 'P'));
    EXPECT_EQ(fx->numPrograms, 30);
    // One less than the effect's own kNumParams: index 559, the last step of pattern 9, is not
    // offered to hosts.
    EXPECT_EQ(fx->numParams, 559);
    EXPECT_EQ(fx->numInputs, 2);
    EXPECT_EQ(fx->numOutputs, 2);
    EXPECT_EQ(fx->uniqueID, 0x514C534C);  // "QLSL"
    EXPECT_EQ(fx->version, 1);
    EXPECT_EQ(fx->initialDelay, 0);
    EXPECT_EQ(fx->ioRatio, 1.0f);
    const int32_t always = effFlagsCanMono | effFlagsCanReplacing;
    // The editor bit is masked out because a build may come without an editor. Any other extra
    // flag still fails here, and the bit itself is compared with getEditor below.
    EXPECT_EQ(fx->flags & ~effFlagsHasEditor, always);
    const bool hasEditor = fx.object<GateEffect>().getEditor() != nullptr;
    EXPECT_EQ((fx->flags & effFlagsHasEditor) != 0, hasEditor);
    EXPECT_NE(fx->process, nullptr);
    EXPECT_NE(fx->processReplacing, nullptr);
    EXPECT_EQ(fx.dispatch(effGetProgram), 0);
}

// A version answer of 0 makes the entry point give up. The recorded opcodes show that it asks for
// the version first and then sends the host nothing more. A null callback gives no instance
// either.
TEST(HostBinding, NoInstanceForAHostThatAnswersNothing) {
    FakeHost host;
    host.version = 0;
    EXPECT_EQ(host.open(), nullptr);
    EXPECT_EQ(host.opcodes, std::vector<int32_t>{audioMasterVersion});
    EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
}

// The table includes known requests, missing pointers and opcodes that do not exist, and a request
// without support has to answer 0 rather than fail.
TEST(HostBinding, BaseAnswersToRequestsTheEffectDoesNotHandle) {
    FakeHost host;
    Instance fx(host.open());
    char canDo[] = "receiveVstTimeInfo";
    char buffer[128] = {};
    void* chunk = nullptr;
    struct Case {
        int32_t opcode;
        intptr_t value;
        void* ptr;
        intptr_t answer;
    } cases[] = {
        {effGetVstVersion, 0, nullptr, 2200},
        {effGetPlugCategory, 0, nullptr, 0},
        {effCanDo, 0, canDo, 0},
        {effCanDo, 0, nullptr, 0},
        {effGetEffectName, 0, buffer, 0},
        {effGetProductString, 0, buffer, 0},
        {effGetVendorVersion, 0, nullptr, 0},
        {effGetVu, 0, nullptr, 0},
        {effGetChunk, 0, &chunk, 0},
        {effGetTailSize, 0, nullptr, 0},
        {effGetProgramNameIndexed, 0, buffer, 0},
        {effIdentify, 0, nullptr, fourCharCode('N', 'v', 'E', 'f')},
        {effGetVendorString, 0, nullptr, 0},
        {999, 0, nullptr, 0},
        {-1, 0, nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fx.dispatch(c.opcode, 0, c.value, c.ptr), c.answer) << "opcode " << c.opcode;
    // The request for a chunk must leave the caller's pointer alone as well as answer 0, or a host
    // could read a chunk that is not there.
    EXPECT_EQ(chunk, nullptr);
}

TEST(HostBinding, VendorString) {
    FakeHost host;
    Instance fx(host.open());
    char vendor[64];
    // Filled with a non-zero character so that the comparison below succeeds only if the effect
    // writes the terminating zero itself.
    std::memset(vendor, 'x', sizeof vendor);
    EXPECT_EQ(fx.dispatch(effGetVendorString, 0, 0, vendor), 1);
    EXPECT_STREQ(vendor, "quillhaven");
}

TEST(HostBinding, ConstructionProbesTheHost) {
    FakeHost host;
    // Clears the log so that the list starts with the first request the new instance makes.
    host.opcodes.clear();
    Instance fx(host.open());
    const std::vector<int32_t> expected = {audioMasterVersion, audioMasterNeedIdle, audioMasterGetTime,
                                           audioMasterCanDo,   audioMasterTempoAt,  audioMasterGetProductString};
    // Only the first six requests are fixed, in this order; later ones are allowed. The size is
    // asserted first because begin() + 6 would otherwise run past the end.
    ASSERT_GE(host.opcodes.size(), expected.size());
    EXPECT_EQ(std::vector<int32_t>(host.opcodes.begin(), host.opcodes.begin() + 6), expected);
}

// The product name must match "Buzz" exactly, case and length included, and counts only if the
// host really wrote it. For the other two probes any answer but 0 means yes, so -1 counts as well
// as 1.
TEST(HostBinding, HostCapabilityProbes) {
    struct Case {
        std::string product;
        bool writes;
        intptr_t canDo;
        intptr_t tempoAt;
        bool buzz, timeInfo, hasTempoAt;
    } cases[] = {
        {"Buzz", true, 1, 1200000, true, true, true},
        {"buzz", true, 0, 0, false, false, false},
        {"Buzz ", true, -1, 0, false, true, false},
        {"Buzzer", true, 1, 1, false, true, true},
        {"Buzz", false, 0, -1, false, false, true},
        {"", true, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        // The probes run while the instance is constructed, so each case needs a new host whose
        // answers are set before open().
        FakeHost host;
        host.productString = c.product;
        host.writesProductString = c.writes;
        host.canDoTimeInfo = c.canDo;
        host.tempoAtAnswer = c.tempoAt;
        Instance fx(host.open());
        const GateEffect& effect = fx.object<GateEffect>();
        EXPECT_EQ(effect.hostIsBuzz, c.buzz) << '"' << c.product << '"' << " written " << c.writes;
        EXPECT_EQ(effect.hostSendsTimeInfo, c.timeInfo) << "canDo answer " << c.canDo;
        EXPECT_EQ(effect.hostHasTempoAt, c.hasTempoAt) << "tempoAt answer " << c.tempoAt;
    }
}

TEST(HostBinding, ProgramRequestsOutsideTheBankAreIgnored) {
    FakeHost host;
    Instance fx(host.open());
    // Program 3 is neither the first nor the last, so falling back to 0 or clamping to 29 would
    // both be noticed.
    fx.dispatch(effSetProgram, 0, 3);
    // INTPTR_MAX is there for narrowing: on a 64-bit build its low 32 bits read as -1, which has
    // to be refused like any other index outside 0 to 29.
    for (intptr_t program : {intptr_t{30}, intptr_t{-1}, intptr_t{1000}, static_cast<intptr_t>(INTPTR_MAX)}) {
        fx.dispatch(effSetProgram, 0, program);
        EXPECT_EQ(fx.dispatch(effGetProgram), 3) << program;
    }
    GateEffect& effect = fx.object<GateEffect>();
    // The direct calls bypass the dispatcher, so setProgram has to check the range itself.
    effect.setProgram(-7);
    effect.setProgram(30);
    EXPECT_EQ(fx.dispatch(effGetProgram), 3);
}

TEST(HostBinding, NullTextPointersAreSafe) {
    FakeHost host;
    Instance fx(host.open());
    for (int32_t opcode : {effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay,
                           effGetParamName, effGetVendorString, effEditGetRect, effGetChunk, effSetChunk})
        EXPECT_EQ(fx.dispatch(opcode, 0, 0, nullptr), 0) << opcode;
    // The null rename must not have cleared or replaced the current name.
    EXPECT_EQ(fx.text(effGetProgramName), "Init 1");
}

// Records what the effect passes to its editor.
struct RecordingEditor : AEffEditor {
    explicit RecordingEditor(AudioEffect* e) : AEffEditor(e) {}
    void setParameter(int32_t index, float value) override { calls.emplace_back(index, value); }
    std::vector<std::pair<int32_t, float>> calls;
};

TEST(HostBinding, EditorReceivesIndicesBelow80Only) {
    FakeHost host;
    // The second argument is a factory for the editor, which lets a test supply its own. It also
    // makes the static_cast below valid, since the object is known to be a RecordingEditor.
    GateEffect effect(&FakeHost::callback, [](GateEffect* e) -> AEffEditor* { return new RecordingEditor(e); });
    auto* editor = static_cast<RecordingEditor*>(effect.getEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(effect.getAeffect()->flags & effFlagsHasEditor, 0);
    // Drops whatever was passed on during construction, so only the calls made below are compared.
    editor->calls.clear();
    // There is an upper limit but no lower one: -3 is passed on unchanged, while 80 and above, the
    // stored patterns, are held back.
    for (int32_t index : {-3, 0, 7, 12, 31, 79, 80, 300, 559, 560, 100000}) effect.setParameter(index, 0.25f);
    const std::vector<std::pair<int32_t, float>> expected = {{-3, 0.25f}, {0, 0.25f},  {7, 0.25f},
                                                             {12, 0.25f}, {31, 0.25f}, {79, 0.25f}};
    EXPECT_EQ(editor->calls, expected);
}

TEST(HostBinding, WorksWithoutAnEditorObject) {
    FakeHost host;
    GateEffect effect(&FakeHost::callback, [](GateEffect*) -> AEffEditor* { return nullptr; });
    AEffect* fx = effect.getAeffect();
    EXPECT_EQ(fx->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(fx->dispatcher(fx, effEditOpen, 0, 0, nullptr, 0.0f), 0);
    // A non-null address that must not be dereferenced; it is there to pass a valid rect argument,
    // and only the answer 0 is checked.
    ERect* rect = reinterpret_cast<ERect*>(1);
    EXPECT_EQ(fx->dispatcher(fx, effEditGetRect, 0, 0, &rect, 0.0f), 0);
    fx->dispatcher(fx, effEditIdle, 0, 0, nullptr, 0.0f);
    fx->dispatcher(fx, effEditClose, 0, 0, nullptr, 0.0f);

    fx->setParameter(fx, kCutoff, 0.3f);
    EXPECT_EQ(fx->getParameter(fx, kCutoff), 0.3f);
    fx->dispatcher(fx, effSetProgram, 0, 2, nullptr, 0.0f);
    // selectPattern takes the parameter index of a pattern button, not a pattern number, so the
    // button for pattern 4 is kSelectPattern0 + 4.
    effect.selectPattern(kSelectPattern0 + 4);
    EXPECT_EQ(effect.getPatternIndex(), 4);

    float in[64] = {}, out0[64] = {}, out1[64] = {};
    // Both input channels may share one silent array because they are only read; the outputs need
    // an array each.
    float* ins[2] = {in, in};
    float* outs[2] = {out0, out1};
    fx->processReplacing(fx, ins, outs, 64);
    EXPECT_GT(out0[63], 0.0f);  // the noise floor at least
}

// Changes a parameter, the program, a pattern and the clipboard of one instance and expects the
// other, on the same host, to keep its defaults.
TEST(HostBinding, InstancesAreSeparate) {
    FakeHost host;
    Instance a(host.open());
    Instance b(host.open());
    a.set(kMix, 0.25f);
    a.dispatch(effSetProgram, 0, 5);
    a.object<GateEffect>().fillLane(kLaneVolume, 0.0f);
    // Copies after the fill, so the clipboard of the first instance starts with the volume 0.0
    // where an untouched one holds 1.0.
    a.object<GateEffect>().copyPattern();
    EXPECT_EQ(b.get(kMix), 1.0f);
    EXPECT_EQ(b.dispatch(effGetProgram), 0);
    EXPECT_EQ(b.object<GateEffect>().getClipboard().value[0], 1.0f);
    EXPECT_EQ(a.object<GateEffect>().getClipboard().value[0], 0.0f);
}

#if defined(LUMASLICE_PLUGIN_FILE)
// The built plug-in exports both entry names for one function, and nothing else matters to a host.
TEST(HostBinding, LoadedLibraryExportsBothEntryNames) {
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(LUMASLICE_PLUGIN_FILE);
    ASSERT_NE(library, nullptr);
    using Entry = AEffect*(VSTCALLBACK*)(audioMasterCallback);
    // Going through void (*)() avoids the warning some compilers give for a direct cast between
    // unlike function types.
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(library, "VSTPluginMain")));
    auto legacy = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(library, "main")));
#else
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and RTLD_LOCAL
    // keeps the library's symbols out of the lookup for libraries loaded afterwards.
    void* library = dlopen(LUMASLICE_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
    auto legacy = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "main"));
#endif
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry, legacy);
    {
        // The inner scope destroys the instance before the library is unloaded; its code lives in
        // the library, so closing it afterwards would jump into unmapped memory.
        FakeHost host;
        Instance fx(entry(&FakeHost::callback));
        ASSERT_NE(fx.effect, nullptr);
        EXPECT_EQ(fx->numParams, 559);
        EXPECT_EQ(fx.text(effGetParamName, kResonance), "Rez");
        EXPECT_EQ(fx.text(effGetProgramName), "Init 1");
    }
#if defined(_WIN32)
    FreeLibrary(library);
#else
    dlclose(library);
#endif
}
#endif

}  // namespace
