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

    // Null when no display can be opened.
    static std::unique_ptr<EditorWindow> create(int width, int height);
};
