// The LV2 edition as a host drives it through lilv: patch messages in and
// reports out, the pattern operations, the host's time placed at its frame,
// the state saved and restored by lilv, and states it must refuse.
#include <gtest/gtest.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "effect/parameters.h"
#include "lv2/uris.h"
#include "tools/lv2render/lv2_host.h"

namespace {

// At this rate a block of 512 frames lasts about 10.7 ms.
constexpr double kRate = 48000.0;
// The length of every buffer here as well, so no run may ask for more frames.
constexpr uint32_t kBlock = 512;

// Each patch:Set on the atom output: property URI to its floats or text.
struct Report {
    // The type of the message decides which one field is filled; the others keep their defaults.
    // An integer of 0 can therefore also mean that none was sent.
    std::vector<float> floats;
    std::string text;
    int32_t integer = 0;
};
using Reports = std::map<std::string, Report>;

// Turns the notifications of the latest run into a map. The key is the property, so its size
// counts properties rather than messages, and a later value for the same property replaces an
// earlier one.
Reports reportsOf(Lv2Host& host) {
    Reports out;
    UridMap& u = host.urids();
    LV2_ATOM_SEQUENCE_FOREACH(host.notifications(), event) {
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        // Other kinds of objects may share the output port and are passed over.
        if (object->body.otype != u.map(LV2_PATCH__Set)) continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The zero ends the argument list. A key that the object lacks leaves its pointer null,
        // which the next line relies on.
        lv2_atom_object_get(object, u.map(LV2_PATCH__property), &property, u.map(LV2_PATCH__value), &value, 0);
        if (!property || !value) continue;
        Report& r = out[u.unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body)];
        if (value->type == u.map(LV2_ATOM__Float)) {
            r.floats = {reinterpret_cast<const LV2_Atom_Float*>(value)->body};
        } else if (value->type == u.map(LV2_ATOM__Vector)) {
            const auto* v = reinterpret_cast<const LV2_Atom_Vector*>(value);
            const auto* first = reinterpret_cast<const float*>(v + 1);
            // The atom's size covers the 8-byte vector header as well as the elements: three
            // floats give 20 bytes, and (20 - 8) / 4 = 3. The elements are read as floats without
            // a look at the child type.
            r.floats.assign(first, first + (v->atom.size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float));
        } else if (value->type == u.map(LV2_ATOM__String)) {
            r.text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
        } else if (value->type == u.map(LV2_ATOM__Int)) {
            r.integer = reinterpret_cast<const LV2_Atom_Int*>(value)->body;
        }
    }
    return out;
}

struct Lv2Plugin : ::testing::Test {
    // A new plugin instance for each test, so every test starts from the defaults.
    Lv2Host host{lv2uri::kPlugin, kRate, kBlock};
    // A constant input makes the gate visible: the output is near 0.25 where a step sounds and 0
    // where it is silent.
    std::vector<float> in = std::vector<float>(kBlock, 0.25f);
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);

    // Messages sent before this call take effect in this run, and the result holds the reports of
    // this run alone. Both inputs get the same signal.
    Reports block(uint32_t frames = kBlock) {
        host.run(in.data(), in.data(), left.data(), right.data(), frames);
        return reportsOf(host);
    }
    Reports everything() {
        // A get without a property asks for all of them, and the answers come in the same block.
        host.sendGet();
        return block();
    }
};

// Steps are numbered lane by lane, so step 4 of lane 1 is kNumSteps + 4.
std::string step(int32_t lane, int32_t s) { return lv2uri::stepParameter(lane * kNumSteps + s); }

TEST_F(Lv2Plugin, ReportsEveryParameterOnRequestAndEachChangeOnce) {
    Reports all = everything();
    // Every working step, every stored pattern, and the three single properties: name, clipboard
    // and editor zoom.
    EXPECT_EQ(all.size(), static_cast<size_t>(kStepsPerPattern + kNumPatterns + 3));
    EXPECT_EQ(all[lv2uri::kName].text, "Init");
    EXPECT_EQ(all[lv2uri::kEditorZoom].integer, 100);
    EXPECT_EQ(all[step(kLaneVolume, 0)].floats, std::vector<float>{kDefaultVolumeStep});
    EXPECT_EQ(all[lv2uri::patternParameter(9)].floats.size(), static_cast<size_t>(kStepsPerPattern));
    EXPECT_TRUE(block().empty());  // nothing changed, nothing told

    // A working step is the selected stored pattern's step as well; a value
    // outside 0 to 1 is held inside it.
    host.sendSetFloat(step(kLaneCutoff, 4).c_str(), 0.25f);
    host.sendSetFloat(step(kLaneVolume, 15).c_str(), 7.0f);
    host.sendSetString(lv2uri::kName, "A name longer than twenty-three bytes");
    Reports changed = block();
    // Two steps, the name, and stored pattern 0, which carries both step edits in one report.
    EXPECT_EQ(changed.size(), 4u);
    EXPECT_EQ(changed[step(kLaneCutoff, 4)].floats, std::vector<float>{0.25f});
    EXPECT_EQ(changed[step(kLaneVolume, 15)].floats, std::vector<float>{1.0f});
    EXPECT_EQ(changed[lv2uri::patternParameter(0)].floats[kNumSteps + 4], 0.25f);
    // Exactly 23 characters are kept.
    EXPECT_EQ(changed[lv2uri::kName].text, "A name longer than twen");

    // A stored pattern that is not selected changes alone; a wrong-sized vector is ignored.
    host.sendSetFloats(lv2uri::patternParameter(5).c_str(), std::vector<float>(kStepsPerPattern, 0.5f));
    host.sendSetFloats(lv2uri::patternParameter(6).c_str(), std::vector<float>(kStepsPerPattern - 1, 0.5f));
    changed = block();
    // Pattern 5 is the one report: its steps are not the working ones, and pattern 6 stays silent
    // because its vector is one value short.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[lv2uri::patternParameter(5)].floats, std::vector<float>(kStepsPerPattern, 0.5f));
}

TEST_F(Lv2Plugin, PatternOperationsAndTheSelectionPortLoadTheWorkingPattern) {
    // Marks pattern 0 with a silent step 2 that the copy, the later paste and the return to
    // pattern 0 can be recognised by.
    host.sendSetFloat(step(kLaneVolume, 2).c_str(), 0.0f);
    host.sendSetInt(lv2uri::kOperation, kCopyPattern);
    Reports r = block();
    EXPECT_EQ(r[lv2uri::kClipboard].floats.at(2), 0.0f);

    host.setControl("pattern", 4);
    r = block();
    // Selecting a pattern reports all its steps, even those with equal values, but no stored
    // pattern, since none has changed.
    EXPECT_EQ(r.size(), static_cast<size_t>(kStepsPerPattern));  // the new working pattern
    EXPECT_EQ(r[step(kLaneVolume, 2)].floats, std::vector<float>{kDefaultVolumeStep});

    struct Case {
        int32_t tag;
        int32_t lane;
        float expected;  // step 2 of the lane afterwards
    };
    // The order matters, as each operation works on what the one before left in pattern 4. Paste
    // brings the 0 from the clipboard, invert makes it 1 - 0 = 1, and the resonance invert turns
    // the filled 1 back to 0.
    const Case cases[] = {
        {kPastePattern, kLaneVolume, 0.0f},    {kVolumeInvert, kLaneVolume, 1.0f},
        {kCutoffClear, kLaneCutoff, 0.0f},     {kCutoffFill, kLaneCutoff, 1.0f},
        {kResonanceFill, kLaneResonance, 1.0f}, {kResonanceInvert, kLaneResonance, 0.0f},
        {kVolumeClear, kLaneVolume, 0.0f},     {kClearPattern, kLaneVolume, kDefaultVolumeStep},
    };
    for (const Case& c : cases) {
        host.sendSetInt(lv2uri::kOperation, c.tag);
        r = block();
        EXPECT_EQ(r[step(c.lane, 2)].floats, std::vector<float>{c.expected}) << c.tag;
        // The selected stored pattern has to follow the working one after each operation, while
        // pattern 0, no longer selected, must stay out of the reports.
        EXPECT_EQ(r[lv2uri::patternParameter(4)].floats.at(c.lane * kNumSteps + 2), c.expected) << c.tag;
        EXPECT_EQ(r.count(lv2uri::patternParameter(0)), 0u) << c.tag;
    }
    host.sendSetInt(lv2uri::kOperation, kAbout);  // a button that edits nothing
    EXPECT_TRUE(block().empty());

    // Back on pattern 0, its own edit is there again.
    host.setControl("pattern", 0);
    EXPECT_EQ(block()[step(kLaneVolume, 2)].floats, std::vector<float>{0.0f});
}

// Every other step silent, so that the output tells the steps apart.
void gate(Lv2Host& h) {
    // Even steps get 0 and odd steps 1, so neighbouring steps differ.
    for (int32_t s = 0; s < kNumSteps; ++s) h.sendSetFloat(step(kLaneVolume, s).c_str(), static_cast<float>(s % 2));
    // The pattern now lasts one beat, so each of the 16 steps is 1/16 of a beat long.
    h.setControl("length", 1);
}

TEST_F(Lv2Plugin, TheClockRunsOnBetweenPositionMessagesAndTakesThemAtTheirFrame) {
    // One message, then blocks with none, against a message every block.
    Lv2Host every(lv2uri::kPlugin, kRate, kBlock);
    // Both hosts need the same pattern, or the comparison of their output would say nothing about
    // the clock.
    gate(host);
    gate(every);
    std::vector<float> l2(kBlock), r2(kBlock);
    host.sendPosition(3, 1.5f, 133.0f, 1.0f);
    // The same place as the message above, counted in beats from the start: bar 3 of 4/4 at beat
    // 1.5 is 13.5.
    double beats = 3 * 4 + 1.5;
    for (int b = 0; b < 40; ++b) {
        // Splits the count into bar and beat again: 13.5 gives bar 13 / 4 = 3 and beat 1.5.
        every.sendPosition(static_cast<int64_t>(beats) / 4, static_cast<float>(std::fmod(beats, 4.0)), 133.0f, 1.0f);
        // About 0.0236 beats per block, so 40 blocks cover some 0.95 beats, nearly the whole
        // pattern, and cross the beat at 14 where it starts again.
        beats += kBlock * 133.0 / 60.0 / kRate;
        block();
        every.run(in.data(), in.data(), l2.data(), r2.data(), kBlock);
        // Exact equality on purpose: a clock that drifted between messages would move a step edge
        // and change samples. The assertion stops at the first block that differs.
        ASSERT_EQ(left, l2) << "block " << b;
    }

    // A locate in the middle of a block is taken at its frame: the same as
    // two half blocks with the message at the start of the second.
    Lv2Host split(lv2uri::kPlugin, kRate, kBlock);
    Lv2Host whole(lv2uri::kPlugin, kRate, kBlock);
    std::vector<float> a(kBlock), b(kBlock), c(kBlock), d(kBlock);
    gate(whole);
    gate(split);
    whole.sendPosition(0, 0.0f, 120.0f, 1.0f, 0);
    // The last argument is the frame within the block. The messages are sent in frame order, as an
    // atom sequence requires.
    whole.sendPosition(7, 2.3125f, 120.0f, 1.0f, 200);
    whole.run(in.data(), in.data(), a.data(), b.data(), kBlock);
    split.sendPosition(0, 0.0f, 120.0f, 1.0f, 0);
    split.run(in.data(), in.data(), c.data(), d.data(), 200);
    // Frame 0 here is frame 200 of the whole block, because the second run starts there; its
    // output is written behind the first 200 frames.
    split.sendPosition(7, 2.3125f, 120.0f, 1.0f, 0);
    split.run(in.data(), in.data(), c.data() + 200, d.data() + 200, kBlock - 200);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
    // Silent step 0 before the locate, sounding step 5 after it.
    EXPECT_EQ(a[199], 0.0f);
    // The limit is below the input's 0.25, so the level need not be reached exactly.
    EXPECT_GT(a[kBlock - 1], 0.2f);
    // Bar 7, beat 2.3125 of 4/4 with a one-beat pattern: step 5 of 0 to 15, shown as 6.
    EXPECT_EQ(whole.control("step"), 6.0f);
}

// Writes a plugin state as Turtle text, with 0.5 for every step. The version line goes in as given
// and may be empty, and workingCount can make the working pattern too short. The text holds
// neither clipboard nor zoom, which the zoom test makes use of.
std::string stateTurtle(const std::string& version, int32_t workingCount) {
    std::string floats;
    for (int32_t i = 0; i < workingCount; ++i) floats += " \"0.5\"^^xsd:float";
    std::string stored;
    for (int32_t i = 0; i < kNumPatterns * kStepsPerPattern; ++i) stored += " \"0.5\"^^xsd:float";
    return std::string("@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                       "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
                       "<urn:test:state> a pset:Preset ; lv2:appliesTo <") +
           lv2uri::kPlugin + "> ;\n state:state [\n" + version + "  <" + lv2uri::kWorking +
           "> [ a atom:Vector ; atom:childType atom:Float ; rdf:value (" + floats + " ) ] ;\n  <" + lv2uri::kStored +
           "> [ a atom:Vector ; atom:childType atom:Float ; rdf:value (" + stored + " ) ] ;\n  <" + lv2uri::kName +
           "> \"Restored\"\n ] .\n";
}

TEST_F(Lv2Plugin, StateOfThisVersionRestoresAndAnyOtherIsRefusedWithTheDefaultsKept) {
    const std::string v = std::string("  <") + lv2uri::kStateVersion + "> ";
    struct Case {
        const char* what;
        std::string version;
        int32_t workingCount;
        bool accepted;
    };
    // Apart from the first, each case spoils one thing and leaves the rest valid, so a refusal can
    // be put down to that one thing.
    const Case cases[] = {
        {"version 1", v + "\"1\"^^xsd:int ;\n", kStepsPerPattern, true},
        {"version 2", v + "\"2\"^^xsd:int ;\n", kStepsPerPattern, false},
        {"no version", "", kStepsPerPattern, false},
        {"short working pattern", v + "\"1\"^^xsd:int ;\n", kStepsPerPattern - 1, false},
    };
    for (const Case& c : cases) {
        // A new instance for each case, since one that had accepted a state could no longer show
        // the defaults.
        Lv2Host fresh(lv2uri::kPlugin, kRate, kBlock);
        LilvState* state =
            lilv_state_new_from_string(fresh.world(), fresh.urids().mapFeature(), stateTurtle(c.version, c.workingCount).c_str());
        ASSERT_NE(state, nullptr) << c.what;
        fresh.restoreState(state);
        lilv_state_free(state);
        // The restored values are visible only through reports, so they are asked for and one
        // block is run.
        fresh.sendGet();
        std::vector<float> l(kBlock), r(kBlock);
        fresh.run(in.data(), in.data(), l.data(), r.data(), kBlock);
        Reports got = reportsOf(fresh);
        if (c.accepted) {
            EXPECT_EQ(got[lv2uri::kName].text, "Restored") << c.what;
            EXPECT_EQ(got[step(kLaneVolume, 0)].floats, std::vector<float>{0.5f}) << c.what;
            EXPECT_EQ(got[lv2uri::patternParameter(9)].floats, std::vector<float>(kStepsPerPattern, 0.5f)) << c.what;
        } else {
            // The name and stored patterns in a refused state are well formed, yet they must not
            // be taken: a state is restored whole or not at all.
            EXPECT_EQ(got[lv2uri::kName].text, "Init") << c.what;
            EXPECT_EQ(got[step(kLaneVolume, 0)].floats, std::vector<float>{kDefaultVolumeStep}) << c.what;
            EXPECT_EQ(got[lv2uri::patternParameter(9)].floats.at(0), kDefaultVolumeStep) << c.what;
        }
    }
}

// The zoom belongs to the instance: a patch:Set of it is told back, any size
// but the editor's own is 100, and a state or preset without it keeps it.
TEST_F(Lv2Plugin, EditorZoomIsSetToldAndKeptByStatesThatHoldIt) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*send)(Lv2Host&);
        int32_t zoom;
    };
    // The cases run on one instance, each starting from the zoom the one before left. That is why
    // 200 is set again after 37: from 100, the next fall back to 100 would be no change and give
    // no report.
    const Case cases[] = {
        {"150", [](Lv2Host& h) { h.sendSetInt(lv2uri::kEditorZoom, 150); }, 150},
        {"200 as a float", [](Lv2Host& h) { h.sendSetFloat(lv2uri::kEditorZoom, 200.0f); }, 200},
        {"37", [](Lv2Host& h) { h.sendSetInt(lv2uri::kEditorZoom, 37); }, 100},
        {"200 again", [](Lv2Host& h) { h.sendSetInt(lv2uri::kEditorZoom, 200); }, 200},
        {"beyond an int", [](Lv2Host& h) { h.sendSetFloat(lv2uri::kEditorZoom, 1e12f); }, 100},
        {"a string", [](Lv2Host& h) { h.sendSetString(lv2uri::kEditorZoom, "150"); }, 100},
    };
    for (const Case& c : cases) {
        c.send(host);
        Reports r = block();
        if (std::string(c.what) == "a string") {
            EXPECT_TRUE(r.empty()) << c.what;  // not a number: no change to tell
        } else {
            ASSERT_EQ(r.size(), 1u) << c.what;
            EXPECT_EQ(r[lv2uri::kEditorZoom].integer, c.zoom) << c.what;
        }
        // Asks for this one property, which shows the stored zoom even when the set gave no
        // report.
        host.sendGet(lv2uri::kEditorZoom);
        EXPECT_EQ(block()[lv2uri::kEditorZoom].integer, c.zoom) << c.what;
    }

    // A preset of the bank and a state from before the zoom leave it as it is.
    host.sendSetInt(lv2uri::kEditorZoom, 150);
    // The message is handled in this run, before the preset is applied.
    block();
    host.applyPreset(lv2uri::preset(3));
    LilvState* older = lilv_state_new_from_string(host.world(), host.urids().mapFeature(),
                                                  stateTurtle(std::string("  <") + lv2uri::kStateVersion +
                                                                  "> \"1\"^^xsd:int ;\n",
                                                              kStepsPerPattern)
                                                      .c_str());
    ASSERT_NE(older, nullptr);
    host.restoreState(older);
    lilv_state_free(older);
    Reports r = everything();
    // Proves that the state was really accepted; a refused one would keep the zoom too and prove
    // nothing.
    EXPECT_EQ(r[lv2uri::kName].text, "Restored");
    EXPECT_EQ(r[lv2uri::kEditorZoom].integer, 150);
}

TEST_F(Lv2Plugin, LilvSavesAndRestoresPatternsNameClipboardAndPorts) {
    host.applyPreset(lv2uri::preset(7));
    host.setControl("mix", 40.0f);
    // Must come before the copy below, so that the clipboard holds this step as well.
    host.sendSetFloat(step(kLaneResonance, 9).c_str(), 0.75f);
    host.sendSetFloats(lv2uri::patternParameter(8).c_str(), std::vector<float>(kStepsPerPattern, 0.125f));
    host.sendSetInt(lv2uri::kOperation, kCopyPattern);
    host.sendSetString(lv2uri::kName, "Kept over a reload");
    host.sendSetInt(lv2uri::kEditorZoom, 150);
    // Takes in all the messages above; a state saved before this run would lack them.
    block();
    const Reports before = everything();

    const std::string folder = ::testing::TempDir() + "lumaslice-lv2-state";
    // Clears what an earlier run may have left, so the file read back is the one written here.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    LilvState* saved = host.saveState();
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(lilv_state_save(host.world(), host.urids().mapFeature(), host.urids().unmapFeature(), saved, nullptr,
                              folder.c_str(), "state.ttl"),
              0);
    lilv_state_free(saved);

    // A second instance with defaults, so each value found in it must have come from the file.
    Lv2Host reloaded(lv2uri::kPlugin, kRate, kBlock);
    LilvState* loaded = lilv_state_new_from_file(reloaded.world(), reloaded.urids().mapFeature(), nullptr,
                                                 (folder + "/state.ttl").c_str());
    ASSERT_NE(loaded, nullptr);
    reloaded.restoreState(loaded);
    lilv_state_free(loaded);
    // Ports are part of the saved state too, next to the plugin's own properties.
    EXPECT_EQ(reloaded.control("mix"), 40.0f);
    EXPECT_EQ(reloaded.control("pattern"), host.control("pattern"));
    reloaded.sendGet();
    std::vector<float> l(kBlock), r(kBlock);
    reloaded.run(in.data(), in.data(), l.data(), r.data(), kBlock);
    const Reports after = reportsOf(reloaded);
    // With equal sizes and every property of the first map found in the second, neither side has
    // one the other lacks.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [property, report] : before) {
        EXPECT_EQ(after.at(property).floats, report.floats) << property;
        EXPECT_EQ(after.at(property).text, report.text) << property;
        EXPECT_EQ(after.at(property).integer, report.integer) << property;
    }
    EXPECT_EQ(after.at(lv2uri::kEditorZoom).integer, 150);
    EXPECT_EQ(after.at(lv2uri::kName).text, "Kept over a reload");
    // Lane 2 is resonance, so this is the edited step 9 as the copy took it.
    EXPECT_EQ(after.at(lv2uri::kClipboard).floats.at(2 * kNumSteps + 9), 0.75f);
    EXPECT_EQ(after.at(lv2uri::patternParameter(8)).floats, std::vector<float>(kStepsPerPattern, 0.125f));
}

}  // namespace

namespace {

// The state thread saves while the audio thread runs and changes what is
// saved: under ThreadSanitizer this shows any unguarded access between them.
TEST(Lv2PluginThreads, SaveWhileRunning) {
    Lv2Host host(lv2uri::kPlugin, kRate, kBlock);
    std::vector<float> in(kBlock, 0.25f), l(kBlock), r(kBlock);
    // One ordinary run is needed first, because the thread below runs the instance directly and
    // relies on the ports being connected.
    host.run(in.data(), in.data(), l.data(), r.data(), kBlock);  // connects the audio ports
    // The forge keeps the open sequence's size current, so every block below
    // takes these same messages again: the audio thread keeps writing.
    host.sendSetString(lv2uri::kName, "Written while saved");
    host.sendSetFloat(lv2uri::stepParameter(3).c_str(), 0.5f);
    host.sendSetFloats(lv2uri::patternParameter(2).c_str(), std::vector<float>(kStepsPerPattern, 0.75f));
    // Inverting flips the volume steps in each block, so the data being saved keeps changing
    // instead of settling after the first block.
    host.sendSetInt(lv2uri::kOperation, kVolumeInvert);
    host.sendSetInt(lv2uri::kOperation, kCopyPattern);
    // Both variables are shared by the two threads; as atomics they add no race of their own to
    // what ThreadSanitizer reports.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        while (!stop.load()) {
            lilv_instance_run(host.instance(), kBlock);
            blocks.fetch_add(1);
        }
    });
    int saves = 0;
    // Goes on until there are at least 50 saves and 200 blocks, so the two overlap for a while
    // even if one thread is much slower than the other.
    while (saves < 50 || blocks.load() < 200) {
        LilvState* state = host.saveState();
        ASSERT_NE(state, nullptr);
        lilv_state_free(state);
        ++saves;
    }
    // Has to come before join(), which would otherwise wait for a loop that does not end.
    stop = true;
    audio.join();
    EXPECT_GE(saves, 50);
}

}  // namespace
