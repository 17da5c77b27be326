// A top-level host window on Windows for the plug-in's editor to open in.
#include <windows.h>

#include "tools/lumaslice/editor_window.h"

namespace {

constexpr const char* kClassName = "LumasliceHostWindow";

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Wraps one top-level window that it owns from construction on. sendMouse is not overridden, so it
// reports false here.
class Win32Window final : public EditorWindow {
public:
    explicit Win32Window(HWND window) : window_(window) {}
    ~Win32Window() override {
        // Must run on the thread that created the window, as DestroyWindow demands; the pump
        // afterwards clears messages still queued.
        DestroyWindow(window_);
        pump();
    }
    void* parent() const override { return window_; }
    void resize(int width, int height) override {
        if (width <= 0 || height <= 0) return;
        RECT r{0, 0, width, height};
        // The size asked for is the client area. This grows r by caption and borders, making left
        // and top negative, hence the differences below.
        AdjustWindowRectEx(&r, kStyle, FALSE, 0);
        SetWindowPos(window_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
    }
    void pump() override {
        MSG msg;
        // The null window handle takes messages for every window of this thread, so the editor's
        // child windows are served too. PeekMessageA returns at once when the queue is empty.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // Shared by create() and resize(), so the frame is computed for the style the window really
    // has. WS_CLIPCHILDREN keeps the parent from painting over the editor.
    static constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

private:
    HWND window_;
};

}  // namespace

std::unique_ptr<EditorWindow> EditorWindow::create(int width, int height) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // Registered once per process, on the first call. A failure is remembered too, so later calls
    // also return null.
    static const ATOM atom = [instance] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kClassName;
        return RegisterClassExA(&wc);
    }();
    if (!atom) return nullptr;
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, Win32Window::kStyle, FALSE, 0);
    HWND window = CreateWindowExA(0, kClassName, "lumaslice", Win32Window::kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!window) return nullptr;
    // Shows the window without taking the focus from whatever the user is working in.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    auto result = std::make_unique<Win32Window>(window);
    result->pump();
    return result;
}
