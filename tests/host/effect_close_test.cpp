// Hosts that close the effect itself (effClose) from inside a call the effect
// makes to them: the effect lives until its own call returns, the host hears
// nothing more from it, and it is deleted exactly once. ASan sees any use of
// the effect after it is gone.
#include <gtest/gtest.h>

#include <string>

#include "editor/gate_editor.h"
#include "effect/gate_effect.h"
#include "kit/offscreen_window.h"
#include "tests/support/buffers.h"

namespace {

struct HostState {
    AEffect* effect = nullptr;
    int32_t closeOn = -1;  // the opcode in whose call the host closes the effect
    bool sendsTimeInfo = true;
    bool closed = false;
    int32_t callsAfterClose = 0;
};
HostState gHost;
int32_t gEditorsDeleted = 0;

intptr_t VSTCALLBACK closingHost(AEffect* effect, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (gHost.closed) {
        ++gHost.callsAfterClose;
        return 0;
    }
    if (effect && effect == gHost.effect && opcode == gHost.closeOn) {
        gHost.closed = true;
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        return 0;
    }
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterCanDo:
            return gHost.sendsTimeInfo && ptr && std::string(static_cast<const char*>(ptr)) == "sendVstTimeInfo";
        case audioMasterTempoAt: return 1200000;
        default: return 0;
    }
}

// Counts its own deletion, which comes with the effect's.
class CountedEditor final : public GateEditor {
public:
    using GateEditor::GateEditor;
    ~CountedEditor() override { ++gEditorsDeleted; }
};
AEffEditor* makeCountedEditor(GateEffect* effect) { return new CountedEditor(effect); }

intptr_t dispatch(AEffect* e, int32_t opcode, intptr_t value = 0, void* ptr = nullptr) {
    return e->dispatcher(e, opcode, 0, value, ptr, 0.0f);
}
void* parent() { return reinterpret_cast<void*>(uintptr_t{0x1234}); }
GateEditor* editorOf(AEffect* e) {
    return static_cast<GateEditor*>(static_cast<GateEffect*>(e->object)->getEditor());
}
OffscreenWindow* windowOf(AEffect* e) {
    return static_cast<OffscreenWindow*>(editorOf(e)->getFrame()->getPlatformWindow());
}
// Opens the editor before the host is armed: the open itself calls the host.
void openEditor(AEffect* e) {
    const int32_t armed = gHost.closeOn;
    gHost.closeOn = -1;
    ASSERT_EQ(dispatch(e, effEditOpen, 0, parent()), 1);
    dispatch(e, effEditIdle);
    gHost.closeOn = armed;
}
void idle(AEffect* e) {
    for (int i = 0; i < 3 && !gHost.closed; ++i) dispatch(e, effEditIdle);
}
void processBlock(AEffect* e, bool replacing) {
    Buffers b(256, 0.5f);
    if (replacing) e->processReplacing(e, b.inputs(), b.outputs(), 256);
    else e->process(e, b.inputs(), b.outputs(), 256);
}

struct Case {
    const char* what;
    int32_t closeOn;
    void (*act)(AEffect*);
    bool stereo = false;
    bool sendsTimeInfo = true;
};
const Case kCases[] = {
    {"begin edit of a knob drag", audioMasterBeginEdit,
     [](AEffect* e) {
         openEditor(e);
         windowOf(e)->drag(CPoint(510, 30), CPoint(510, 70));
         idle(e);
     }},
    {"automate of a knob drag", audioMasterAutomate,
     [](AEffect* e) {
         openEditor(e);
         windowOf(e)->drag(CPoint(510, 30), CPoint(510, 70));
         idle(e);
     }},
    {"end edit of a knob drag", audioMasterEndEdit,
     [](AEffect* e) {
         openEditor(e);
         windowOf(e)->drag(CPoint(510, 30), CPoint(510, 70));
         idle(e);
     }},
    {"automate of a pattern button", audioMasterAutomate,
     [](AEffect* e) {
         openEditor(e);
         windowOf(e)->click(CPoint(398 + 4, 55 + 4));
         idle(e);
     }},
    {"end edit of a lane fill", audioMasterEndEdit,
     [](AEffect* e) {
         openEditor(e);
         windowOf(e)->click(CPoint(30, 36));
         idle(e);
     }},
    {"automate of the pattern an opening editor reports", audioMasterAutomate,
     [](AEffect* e) { dispatch(e, effEditOpen, 0, parent()); }},
    {"time query of processReplacing", audioMasterGetTime, [](AEffect* e) { processBlock(e, true); }},
    {"time query of process", audioMasterGetTime, [](AEffect* e) { processBlock(e, false); }},
    {"time query of processReplacing, editor open", audioMasterGetTime,
     [](AEffect* e) {
         openEditor(e);
         processBlock(e, true);
     }},
    {"tempo query of process", audioMasterTempoAt, [](AEffect* e) { processBlock(e, false); }, false, false},
    {"automate of a pattern change in processReplacing", audioMasterAutomate,
     [](AEffect* e) {
         e->setParameter(e, kPattern, 3.0f / 9.0f);
         processBlock(e, true);
     }},
    {"update display of the strip's program arrow", audioMasterUpdateDisplay,
     [](AEffect* e) {
         openEditor(e);
         const CRect r = editorOf(e)->getStripButton(kProgramNext)->getViewSize();
         windowOf(e)->click(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
         idle(e);
     },
     true},
    {"begin edit of a strip step drag", audioMasterBeginEdit,
     [](AEffect* e) {
         openEditor(e);
         windowOf(e)->drag(CPoint(60 + 19 * 3 + 8, 70), CPoint(60 + 19 * 5 + 8, 40));
         idle(e);
     },
     true},
};

TEST(HostClosesEffect, InsideACallTheEffectMakesToIt) {
    setPlatformWindowFactory(createOffscreenWindow);
    for (const Case& c : kCases) {
        gHost = HostState{};
        gHost.sendsTimeInfo = c.sendsTimeInfo;
        gEditorsDeleted = 0;
        auto* fx = c.stereo ? new GateEffect(closingHost, kStereoEdition, makeCountedEditor)
                            : new GateEffect(closingHost, makeCountedEditor);
        AEffect* e = fx->getAeffect();
        gHost.effect = e;
        gHost.closeOn = c.closeOn;
        c.act(e);
        EXPECT_TRUE(gHost.closed) << c.what << ": the host was never asked";
        EXPECT_EQ(gHost.callsAfterClose, 0) << c.what;
        EXPECT_EQ(gEditorsDeleted, 1) << c.what << ": the effect was not deleted once";
        if (!gHost.closed) dispatch(e, effClose);
    }
    setPlatformWindowFactory(nullptr);
}

}  // namespace
