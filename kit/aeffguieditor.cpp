/*
 * Connects the host's editor requests to one frame: opening records the parent window and asks for
 * a repaint, idling delivers events and then repaints, and closing forgets the window. Both open
 * and idle note the calling thread, which isUserInterfaceThread compares with its own caller.
 * update paints at once, while postUpdate sets a flag that stays set until an idle call finds a
 * frame.
 */
#include "kit/aeffguieditor.h"

#include <atomic>

#include "kit/controls.h"
#include "vst/audio_effect.h"

Shared<int32_t> AEffGUIEditor::knobMode = kCircularMode;

namespace {
// Numbers that are never used twice, unlike the system's thread ids.
uint32_t threadNumber() noexcept {
    static std::atomic<uint32_t> next{0};
    // Counting from 1 leaves 0 free to mean that no thread was marked.
    thread_local const uint32_t number = next.fetch_add(1, std::memory_order_relaxed) + 1;
    return number;
}
}  // namespace

void AEffGUIEditor::markUserInterfaceThread() noexcept { userInterfaceThread = threadNumber(); }
bool AEffGUIEditor::isUserInterfaceThread() const noexcept { return userInterfaceThread.load() == threadNumber(); }

void AEffGUIEditor::closeFrame() noexcept {
    CFrame* closing = frame;
    // Cleared before the disposal, so code that runs while the views are deleted finds no frame
    // here.
    frame = nullptr;
    CFrame::dispose(closing);
}

AEffGUIEditor::AEffGUIEditor(AudioEffect* owner) noexcept : AEffEditor(owner) {
    if (owner) owner->setEditor(this);
}

bool AEffGUIEditor::getRect(ERect** out) {
    if (!out) return false;
    *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parentWindow) {
    markUserInterfaceThread();
    systemWindow = parentWindow;
    postUpdate();
    return true;
}

void AEffGUIEditor::close() { systemWindow = nullptr; }

void AEffGUIEditor::idle() {
    markUserInterfaceThread();
    if (!frame) return;
    CFrame* const open = frame;
    // Keeps the frame allocated through the pass: a close from inside an event only marks it, so a
    // reopened frame can't share its address and the comparison below holds.
    CFrame::Batch batch(*open);
    open->pumpEvents();
    if (frame != open) return;  // closed (or reopened) from inside an event
    if (updateRequested) {
        updateRequested = false;
        frame->draw();
    }
    frame->drawDirtyViews();
}

void AEffGUIEditor::update() {
    if (frame) frame->draw();
}

void AEffGUIEditor::postUpdate() { updateRequested = true; }

bool AEffGUIEditor::setKnobMode(int32_t mode) {
    knobMode = mode;
    return true;
}

void AEffGUIEditor::draw(ERect* /*area*/) {
    if (frame) frame->draw();
}

void AEffGUIEditor::doIdleStuff() {
    if (frame) frame->pumpEvents();
}

void AEffGUIEditor::beginEdit(int32_t index) {
    if (effect) effect->callHost(audioMasterBeginEdit, index);
}

void AEffGUIEditor::endEdit(int32_t index) {
    if (effect) effect->callHost(audioMasterEndEdit, index);
}
