#include "kit/aeffguieditor.h"

#include "kit/controls.h"
#include "vst/audio_effect.h"

Shared<int32_t> AEffGUIEditor::knobMode = kCircularMode;

namespace {
thread_local bool tUserInterfaceThread = false;
}

void markUserInterfaceThread() noexcept { tUserInterfaceThread = true; }
bool isUserInterfaceThread() noexcept { return tUserInterfaceThread; }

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
    CFrame::Batch batch(*frame);
    frame->pumpEvents();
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
