// Hosts that close the effect itself (effClose) from inside a call the effect
// makes to them: the effect lives until its own call returns, the host hears
// nothing more from it, and it is deleted exactly once. ASan sees any use of
// the effect after it is gone.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "editor/gate_editor.h"
#include "effect/gate_effect.h"
#include "kit/platform_window.h"
#include "tests/support/buffers.h"

namespace {

// Makes a real GateEffect whose host callback answers one chosen opcode by sending effClose back
// into the effect, so the effect is closed while its own code is still on the stack. Each run goes
// through expectSafeClose, which resets the shared globals, builds the effect, arms the host, runs
// an action and then checks the counters. Editor actions queue mouse events in a fake window that
// is delivered either from the idle or directly by the test. Other actions open the editor,
// process a block or change a parameter. After the action the effect pointer may dangle, so
// gHost.closed decides whether it may still be used.
struct HostState {
    // Null while the effect is being constructed, so calls from the constructor get ordinary
    // answers and cannot trigger the close.
    AEffect* effect = nullptr;
    int32_t closeOn = -1;  // the opcode in whose call the host closes the effect
    bool sendsTimeInfo = true;
    bool closed = false;
    int32_t callsAfterClose = 0;
};
HostState gHost;
int32_t gEditorsDeleted = 0;

intptr_t VSTCALLBACK closingHost(AEffect* effect, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    // Checked first, so every call after the close is counted and none can start a second close.
    if (gHost.closed) {
        ++gHost.callsAfterClose;
        return 0;
    }
    if (effect && effect == gHost.effect && opcode == gHost.closeOn) {
        // Set before the dispatch: calls the effect makes while it handles effClose count as calls
        // after the close too.
        gHost.closed = true;
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        return 0;
    }
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterCanDo:
            // The null check must come first, since a std::string cannot be built from a null
            // pointer. A 0 here is what makes this a host without time info.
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
// Any non-null value will do: createTestWindow ignores its parent argument.
void* parent() { return reinterpret_cast<void*>(uintptr_t{0x1234}); }
GateEditor* editorOf(AEffect* e) {
    return static_cast<GateEditor*>(static_cast<GateEffect*>(e->object)->getEditor());
}

// The editor's window. Its events reach the editor either in the editor's
// idle (as X11 delivers them) or straight from the host's own loop, outside
// any call of the host into the effect (as Windows delivers them).
class TestWindow;
TestWindow* gWindow = nullptr;  // null once the frame deleted it

class TestWindow final : public PlatformWindow {
public:
    explicit TestWindow(WindowEventSink& sink) : sink_(sink) { gWindow = this; }
    ~TestWindow() override { gWindow = nullptr; }
    void present(const PixelBuffer&, const CRect&) override {}
    // One event can delete this window, so the comparison with gWindow must come before events_ is
    // touched on each pass; the destructor has cleared gWindow by then.
    void pumpEvents() override {
        while (gWindow == this && !events_.empty()) deliverOne();
    }
    void* nativeHandle() const noexcept override { return nullptr; }
    void resize(int32_t, int32_t) override {}

    void press(const CPoint& at) { events_.push_back({0, at}); }
    void move(const CPoint& to) { events_.push_back({1, to}); }
    void release(const CPoint& at) { events_.push_back({2, at}); }
    bool hasEvents() const { return !events_.empty(); }
    // The window may be gone when this returns.
    void deliverOne() {
        // Event and sink are copied to locals and the event is popped before delivery, because the
        // sink's handler may destroy this window. No member may be read after the sink call.
        const Event e = events_.front();
        events_.pop_front();
        WindowEventSink& sink = sink_;
        if (e.kind == 0) sink.onMouseDown(e.where, kLButton);
        else if (e.kind == 1) sink.onMouseMoved(e.where, kLButton);
        else sink.onMouseUp(e.where, 0);
    }

private:
    struct Event {
        // 0 is a press, 1 a move with the left button held, 2 a release with no button down.
        int kind;
        CPoint where;
    };
    WindowEventSink& sink_;
    std::deque<Event> events_;
};
std::unique_ptr<PlatformWindow> createTestWindow(void*, const CRect&, WindowEventSink& sink) {
    return std::make_unique<TestWindow>(sink);
}

// Opens the editor before the host is armed: the open itself calls the host.
void openEditor(AEffect* e) {
    const int32_t armed = gHost.closeOn;
    // No opcode matches -1, so the host answers normally until the old value is put back. If the
    // open fails, the assertion leaves this helper with the host still disarmed, and
    // expectSafeClose then reports that it was never asked.
    gHost.closeOn = -1;
    ASSERT_EQ(dispatch(e, effEditOpen, 0, parent()), 1);
    dispatch(e, effEditIdle);
    gHost.closeOn = armed;
}
void processBlock(AEffect* e, bool replacing) {
    // The buffers belong to this frame, so they outlast an effect that is deleted during the call.
    Buffers b(256, 0.5f);
    if (replacing) e->processReplacing(e, b.inputs(), b.outputs(), 256);
    else e->process(e, b.inputs(), b.outputs(), 256);
}

struct Host {
    // Host{true} sets only this field and leaves sendsTimeInfo true; {false, false} is the mono
    // effect without time info.
    bool stereo = false;
    bool sendsTimeInfo = true;
};
// Makes an effect of a host that closes it inside `closeOn`, runs `act`, and
// checks what the host saw.
void expectSafeClose(const std::string& what, int32_t closeOn, Host host, const std::function<void(AEffect*)>& act) {
    gHost = HostState{};
    gHost.sendsTimeInfo = host.sendsTimeInfo;
    gEditorsDeleted = 0;
    auto* fx = host.stereo ? new GateEffect(closingHost, kStereoEdition, makeCountedEditor)
                           : new GateEffect(closingHost, makeCountedEditor);
    AEffect* e = fx->getAeffect();
    gHost.effect = e;
    gHost.closeOn = closeOn;
    // From here on e is valid only if gHost.closed is still false.
    act(e);
    EXPECT_TRUE(gHost.closed) << what << ": the host was never asked";
    EXPECT_EQ(gHost.callsAfterClose, 0) << what;
    EXPECT_EQ(gEditorsDeleted, 1) << what << ": the effect was not deleted once";
    // A host that never closed still owns the effect, so it is closed here to keep a failed case
    // from leaking into the next.
    if (!gHost.closed) dispatch(e, effClose);
}

const CPoint kKnob(510, 30), kKnobBelow(510, 70);
const CPoint kPatternButton(398 + 4, 55 + 4);
const CPoint kVolumeFill(30, 36);
// Columns are 19 pixels apart and the point lies 8 pixels in: step 3 is at x = 60 + 57 + 8 = 125,
// step 5 at 60 + 95 + 8 = 163. A stroke between them crosses step 4.
const CPoint kStep3(60 + 19 * 3 + 8, 70), kStep5(60 + 19 * 5 + 8, 40);

struct Gesture {
    const char* what;
    int32_t closeOn;
    bool stereo;
    // Only queues events, so nothing reaches the editor until the test delivers them. A plain
    // function pointer, so the lambdas in the table cannot capture.
    void (*make)(TestWindow&, GateEditor&);
};
const Gesture kGestures[] = {
    {"begin edit of a knob drag", audioMasterBeginEdit, false,
     [](TestWindow& w, GateEditor&) { w.press(kKnob); w.move(kKnobBelow); w.release(kKnobBelow); }},
    {"automate of a knob drag", audioMasterAutomate, false,
     [](TestWindow& w, GateEditor&) { w.press(kKnob); w.move(kKnobBelow); w.release(kKnobBelow); }},
    {"end edit of a knob drag", audioMasterEndEdit, false,
     [](TestWindow& w, GateEditor&) { w.press(kKnob); w.move(kKnobBelow); w.release(kKnobBelow); }},
    {"automate of a pattern button", audioMasterAutomate, false,
     [](TestWindow& w, GateEditor&) { w.press(kPatternButton); w.release(kPatternButton); }},
    {"end edit of a lane fill", audioMasterEndEdit, false,
     [](TestWindow& w, GateEditor&) { w.press(kVolumeFill); w.release(kVolumeFill); }},
    {"update display of the strip's program arrow", audioMasterUpdateDisplay, true,
     [](TestWindow& w, GateEditor& editor) {
         // The position is read from the live button while the editor surely exists, before any
         // queued event runs.
         const CRect r = editor.getStripButton(kProgramNext)->getViewSize();
         const CPoint middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
         w.press(middle); w.release(middle);
     }},
    {"size window of the strip's zoom button", audioMasterSizeWindow, true,
     [](TestWindow& w, GateEditor& editor) {
         const CRect r = editor.getStripButton(kZoomChoice0 + 2)->getViewSize();
         const CPoint middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
         w.press(middle); w.release(middle);
     }},
    {"begin edit of a strip step stroke", audioMasterBeginEdit, true,
     [](TestWindow& w, GateEditor&) { w.press(kStep3); w.move(kStep5); w.release(kStep5); }},
    {"automate of a strip step stroke", audioMasterAutomate, true,
     [](TestWindow& w, GateEditor&) { w.press(kStep3); w.move(kStep5); w.release(kStep5); }},
    {"end edit of a strip step stroke", audioMasterEndEdit, true,
     [](TestWindow& w, GateEditor&) { w.press(kStep3); w.move(kStep5); w.release(kStep5); }},
};

TEST(HostClosesEffect, InsideACallOfAnEditorGesture) {
    setPlatformWindowFactory(createTestWindow);
    for (const Gesture& g : kGestures)
        for (const bool fromHostLoop : {false, true}) {
            const std::string what =
                std::string(g.what) + (fromHostLoop ? ", events from the host's loop" : ", events in idle");
            expectSafeClose(what, g.closeOn, Host{g.stereo}, [&](AEffect* e) {
                openEditor(e);
                ASSERT_NE(gWindow, nullptr);
                g.make(*gWindow, *editorOf(e));
                // The loop tests gWindow before each event because the close takes the window with
                // it. Otherwise the queue stays full for the idles below, which stop as soon as
                // the effect is closed.
                if (fromHostLoop) {
                    while (gWindow && gWindow->hasEvents()) gWindow->deliverOne();
                }
                // What a gesture leaves for the idle (a zoom) happens there.
                for (int i = 0; i < 3 && !gHost.closed; ++i) dispatch(e, effEditIdle);
            });
        }
    setPlatformWindowFactory(nullptr);
}

// The first case opens the editor directly, not through openEditor, because the close has to
// happen inside the open itself.
TEST(HostClosesEffect, InsideACallOfTheEffectItself) {
    setPlatformWindowFactory(createTestWindow);
    const struct {
        const char* what;
        int32_t closeOn;
        Host host;
        void (*act)(AEffect*);
    } cases[] = {
        {"automate of the pattern an opening editor reports", audioMasterAutomate, {},
         [](AEffect* e) { dispatch(e, effEditOpen, 0, parent()); }},
        {"time query of processReplacing", audioMasterGetTime, {}, [](AEffect* e) { processBlock(e, true); }},
        {"time query of process", audioMasterGetTime, {}, [](AEffect* e) { processBlock(e, false); }},
        {"time query of processReplacing, editor open", audioMasterGetTime, {},
         [](AEffect* e) {
             // Opening disarms the host for a while, so only a time query after it can close the
             // effect.
             openEditor(e);
             processBlock(e, true);
         }},
        {"tempo query of a host without time info", audioMasterTempoAt, {false, false},
         [](AEffect* e) { processBlock(e, false); }},
        {"automate of a pattern change in processReplacing", audioMasterAutomate, {},
         [](AEffect* e) {
             // 3/9 selects pattern 3. The automate call must come from the block and not from
             // setParameter, or processBlock would be handed a deleted effect.
             e->setParameter(e, kPattern, 3.0f / 9.0f);
             processBlock(e, true);
         }},
    };
    for (const auto& c : cases) expectSafeClose(c.what, c.closeOn, c.host, c.act);
    setPlatformWindowFactory(nullptr);
}

}  // namespace
