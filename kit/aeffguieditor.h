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

    // Any thread: true on the thread that opened this editor or idled it
    // last, the only one that may touch its frame. Other editors of the
    // module may have user-interface threads of their own.
    bool isUserInterfaceThread() const noexcept;

protected:
    void markUserInterfaceThread() noexcept;
    // Ends the frame (see CFrame::dispose); `frame` is null at once.
    void closeFrame() noexcept;

    ERect rect{};
    CFrame* frame = nullptr;
    bool updateRequested = false;

    static Shared<int32_t> knobMode;

private:
    Shared<uint32_t> userInterfaceThread = 0;  // a thread number, 0 for none
};
