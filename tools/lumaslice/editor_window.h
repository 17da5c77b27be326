// A host window to open a plug-in editor in (X11 on Linux).
#pragma once

#include <memory>

class EditorWindow {
public:
    virtual ~EditorWindow() = default;
    // The value an editor-open request passes as its parent.
    virtual void* parent() const = 0;
    virtual void resize(int width, int height) = 0;
    // Handles the window's pending events without blocking.
    virtual void pump() = 0;

    enum class Mouse { press, move, release };
    // A left-button event at (x, y) of the parent, sent to the window the
    // editor made in it as if the user had done it; false where that cannot be done.
    virtual bool sendMouse(Mouse /*action*/, int /*x*/, int /*y*/) { return false; }

    // Null when no display can be opened.
    static std::unique_ptr<EditorWindow> create(int width, int height);
};
