// Hosts that close the editor, reopen it or run their own event loop from
// inside a call the editor makes to them (begin edit, automate, end edit),
// for every kind of gesture; and a window that goes away before the editor
// closes. Offscreen windows; the real-window forms are in x11_host_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/gate_editor.h"
#include "effect/gate_effect.h"
#include "kit/offscreen_window.h"

// The tests enter through the plug-in's C entry point and then drive the editor with dispatcher
// opcodes, as a host does.
extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback host);

namespace {

enum class Reaction { close, closeAndReopen, idle, idleThenClose };

// Global because the callback carries no context pointer of the test's own. Each test resets it
// before creating an effect, and effect stays null until VSTPluginMain has returned.
struct HostState {
    AEffect* effect = nullptr;
    int32_t reactOn = -1;  // the opcode the host reacts to, once
    Reaction reaction = Reaction::close;
    bool reacted = false;
};
HostState gHost;

intptr_t dispatch(int32_t opcode, void* ptr = nullptr) {
    return gHost.effect->dispatcher(gHost.effect, opcode, 0, 0, ptr, 0.0f);
}
// Only a non-null number to pass as the parent handle; no real window stands behind it.
void* parent() { return reinterpret_cast<void*>(uintptr_t{0x1234}); }

intptr_t VSTCALLBACK reactingHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    // Answered ahead of the null check on effect, so a version query made while VSTPluginMain is
    // still running gets its answer too.
    if (opcode == audioMasterVersion) return 2400;
    if (opcode != gHost.reactOn || gHost.reacted || !gHost.effect) return 0;
    // Set before dispatching, because the reaction can bring the same opcode back: reopening the
    // editor sends automate again, which would otherwise close and reopen without end.
    gHost.reacted = true;
    switch (gHost.reaction) {
        case Reaction::close: dispatch(effEditClose); break;
        case Reaction::closeAndReopen:
            dispatch(effEditClose);
            dispatch(effEditOpen, parent());
            break;
        case Reaction::idle: dispatch(effEditIdle); break;
        case Reaction::idleThenClose:
            dispatch(effEditIdle);
            dispatch(effEditClose);
            break;
    }
    return 1;
}

struct Gesture {
    const char* what;
    void (*make)(OffscreenWindow&);
};
// Positions are window pixels. The step slider's x is 60 + 19 * 3 + 8 = 125, which is 8 pixels
// into the column at index 3 when columns are 19 wide and start at 60.
const Gesture kGestures[] = {
    {"knob drag", [](OffscreenWindow& w) { w.drag(CPoint(510, 30), CPoint(510, 70)); }},
    {"step slider drag", [](OffscreenWindow& w) { w.drag(CPoint(60 + 19 * 3 + 8, 70), CPoint(60 + 19 * 3 + 8, 40)); }},
    {"filter mode slider drag", [](OffscreenWindow& w) { w.drag(CPoint(546, 50), CPoint(546, 20)); }},
    {"kick button (fill)", [](OffscreenWindow& w) { w.click(CPoint(30, 36)); }},
    {"kick button (invert)", [](OffscreenWindow& w) { w.click(CPoint(30, 105)); }},
    {"pattern button", [](OffscreenWindow& w) { w.click(CPoint(398 + 4, 55 + 4)); }},
    {"about splash", [](OffscreenWindow& w) { w.click(CPoint(462, 164)); }},
};
const int32_t kOpcodes[] = {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit};
const char* opcodeName(int32_t opcode) {
    return opcode == audioMasterBeginEdit ? "begin edit" : opcode == audioMasterAutomate ? "automate" : "end edit";
}
const char* reactionName(Reaction r) {
    switch (r) {
        case Reaction::close: return "close";
        case Reaction::closeAndReopen: return "close and reopen";
        case Reaction::idle: return "nested idle";
        case Reaction::idleThenClose: return "nested idle, then close";
    }
    return "?";
}

// Goes behind the C interface to the editor object, whose frame pointer tells the tests whether it
// is open: null means closed.
GateEditor* editorOf(AEffect* e) {
    return static_cast<GateEditor*>(static_cast<GateEffect*>(e->object)->getEditor());
}

// Runs 4 reactions x 3 opcodes x 7 gestures = 84 combinations, each on a new effect so that
// nothing carries over from the one before.
TEST(HostReentry, EditorSurvivesWhatTheHostDoesInsideItsCalls) {
    setPlatformWindowFactory(createOffscreenWindow);
    for (Reaction reaction : {Reaction::close, Reaction::closeAndReopen, Reaction::idle, Reaction::idleThenClose})
        for (int32_t opcode : kOpcodes)
            for (const Gesture& gesture : kGestures) {
                const std::string what =
                    std::string(reactionName(reaction)) + " in " + opcodeName(opcode) + " of a " + gesture.what;
                gHost = HostState{};
                AEffect* e = VSTPluginMain(reactingHost);
                ASSERT_NE(e, nullptr);
                gHost.effect = e;
                ASSERT_EQ(dispatch(effEditOpen, parent()), 1) << what;
                dispatch(effEditIdle);
                // Armed only after the editor is open, since opening it sends automate as well and
                // would use up the single reaction before the gesture begins.
                gHost.reactOn = opcode;
                gHost.reaction = reaction;

                auto* window = static_cast<OffscreenWindow*>(editorOf(e)->getFrame()->getPlatformWindow());
                gesture.make(*window);
                // After a closing reaction these idle calls reach an effect whose editor is
                // already closed, which it has to tolerate.
                for (int i = 0; i < 3; ++i) dispatch(effEditIdle);

                GateEditor* editor = editorOf(e);
                // A gesture need not make the chosen call. Without a reaction the editor must
                // still be open, whatever the reaction would have been.
                const bool closed = gHost.reacted && (reaction == Reaction::close || reaction == Reaction::idleThenClose);
                EXPECT_EQ(editor->getFrame() == nullptr, closed) << what;
                // The host is disarmed first: if the gesture never triggered the reaction, the
                // pattern click below could do so and close the editor under the check.
                if (editor->getFrame()) {
                    // Still (or again) an editor that works: pattern 1 selects.
                    gHost.reactOn = -1;
                    // Asked for again because a reopened editor has another window, and the
                    // pointer taken before the gesture may no longer be valid.
                    auto* now = static_cast<OffscreenWindow*>(editor->getFrame()->getPlatformWindow());
                    if (editor->getAboutScreen()->getValue() != 0.0f) {
                        now->click(CPoint(100, 100));  // the about picture goes away first
                        dispatch(effEditIdle);
                    }
                    now->click(CPoint(398 + 12 + 4, 37 + 4));
                    dispatch(effEditIdle);
                    // The parameter spreads pattern indices over 0 to 1 in ninths, so index 1
                    // reads as 1/9.
                    EXPECT_FLOAT_EQ(e->getParameter(e, kPattern), 1.0f / 9.0f) << what;
                }
                // Where the reaction has closed the editor, this is a second close in a row and
                // must do no harm.
                dispatch(effEditClose);
                e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
                // Cleared after effClose, so calls made to the host during shutdown still find the
                // effect and none can use the pointer later.
                gHost.effect = nullptr;
            }
    setPlatformWindowFactory(nullptr);
}

TEST(HostReentry, TheOpenRequestItselfClosedOrReopened) {
    setPlatformWindowFactory(createOffscreenWindow);
    for (Reaction reaction : {Reaction::close, Reaction::closeAndReopen, Reaction::idleThenClose}) {
        gHost = HostState{};
        AEffect* e = VSTPluginMain(reactingHost);
        ASSERT_NE(e, nullptr);
        gHost.effect = e;
        // The open request tells the host the selected pattern.
        gHost.reactOn = audioMasterAutomate;
        gHost.reaction = reaction;
        const bool stillOpen = reaction == Reaction::closeAndReopen;
        // The outer open request reports how things stand when it returns: 0 if the host closed
        // the editor inside it, 1 if the host's nested open left one in place.
        EXPECT_EQ(dispatch(effEditOpen, parent()), stillOpen ? 1 : 0) << reactionName(reaction);
        EXPECT_TRUE(gHost.reacted);
        EXPECT_EQ(editorOf(e)->getFrame() != nullptr, stillOpen) << reactionName(reaction);
        dispatch(effEditIdle);
        dispatch(effEditClose);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        gHost.effect = nullptr;
    }
    setPlatformWindowFactory(nullptr);
}

TEST(HostWindowGone, TheEditorDrawsNothingMoreAndClosesNormally) {
    setPlatformWindowFactory(createOffscreenWindow);
    gHost = HostState{};
    AEffect* e = VSTPluginMain(reactingHost);
    ASSERT_NE(e, nullptr);
    gHost.effect = e;
    ASSERT_EQ(dispatch(effEditOpen, parent()), 1);
    dispatch(effEditIdle);
    auto* window = static_cast<OffscreenWindow*>(editorOf(e)->getFrame()->getPlatformWindow());
    const int32_t shown = window->presentCount();
    // Without at least one present beforehand, the unchanged count checked later would prove
    // nothing.
    ASSERT_GT(shown, 0);

    // The window object outlives destroy(), so the test can go on clicking it and reading its
    // count until the editor closes.
    window->destroy();
    e->setParameter(e, kMix, 0.25f);  // on the user-interface thread: would draw at once
    window->click(CPoint(398 + 4, 55 + 4));
    for (int i = 0; i < 3; ++i) dispatch(effEditIdle);  // the kick buttons would redraw here
    EXPECT_EQ(window->presentCount(), shown);
    EXPECT_EQ(e->getParameter(e, kPattern), 0.0f) << "a click reached a window that is gone";

    dispatch(effEditClose);
    // A new window works again.
    ASSERT_EQ(dispatch(effEditOpen, parent()), 1);
    dispatch(effEditIdle);
    // Read from the new window, since closing the editor ended the use of the old pointer. A count
    // above zero shows that drawing has resumed.
    EXPECT_GT(static_cast<OffscreenWindow*>(editorOf(e)->getFrame()->getPlatformWindow())->presentCount(), 0);
    dispatch(effEditClose);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    gHost.effect = nullptr;
    setPlatformWindowFactory(nullptr);
}

}  // namespace
