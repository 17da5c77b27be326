// The editor side of the plug-in interface: what the effect base forwards to
// its editor. The widget kit's editor base derives from it.
#pragma once

#include <cstdint>

#include "vst/aeffect.h"

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* owner) noexcept : effect(owner) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Hands the host a pointer to the editor's rectangle; true when there is one.
    virtual bool getRect(ERect** rect) {
        if (rect) *rect = nullptr;
        return false;
    }
    // Opens the window as a child of the host's parent window; true on success.
    virtual bool open(void* parentWindow) {
        systemWindow = parentWindow;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(int32_t /*character*/, int32_t /*virtualKey*/, float /*modifiers*/) { return false; }
    virtual bool onKeyUp(int32_t /*character*/, int32_t /*virtualKey*/, float /*modifiers*/) { return false; }
    virtual bool setKnobMode(int32_t /*mode*/) { return false; }
    virtual bool onWheel(float /*distance*/) { return false; }
    // The effect passes parameter changes here (indices below 80).
    virtual void setParameter(int32_t /*index*/, float /*value*/) {}

    AudioEffect* getEffect() const noexcept { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};
