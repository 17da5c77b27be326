// The editor base of the kit: answers the host's editor requests through
// AEffEditor and holds the frame while the window is open.
#pragma once

#include <cstdint>

#include "kit/cframe.h"
#include "vst/aeff_editor.h"
#include "core/shared.h"

class AEffGUIEditor : public AEffEditor {
public:
    explicit AEffGUIEditor(AudioEffect* effect) noexcept;
    ~AEffGUIEditor() override = default;

    // Hands out `rect`, opened or not.
    bool getRect(ERect** rect) override;
    // Records the parent window; the derived editor creates the frame.
    bool open(void* parentWindow) override;
    void close() override;
    // Delivers window events and redraws the controls marked as changed.
    void idle() override;
    // Repaints the whole frame now / at the next idle.
    virtual void update();
    virtual void postUpdate();
    bool setKnobMode(int32_t mode) override;
    void setParameter(int32_t /*index*/, float /*value*/) override {}
    virtual void draw(ERect* area);
    // What the kit runs while it waits inside a long operation.
    virtual void doIdleStuff();

    static int32_t getKnobMode() noexcept { return knobMode.load(); }
    // Tell the host that the user starts / ends changing a parameter.
    void beginEdit(int32_t index);
    void endEdit(int32_t index);

    CFrame* getFrame() const noexcept { return frame; }

protected:
    ERect rect{};
    CFrame* frame = nullptr;
    bool updateRequested = false;

    static Shared<int32_t> knobMode;
};

// Marks the calling thread as a user-interface thread: one that has opened or
// idled an editor. Other threads must not draw.
void markUserInterfaceThread() noexcept;
bool isUserInterfaceThread() noexcept;
