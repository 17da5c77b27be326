// The Win32 back-end: the frame is a child window of the host's window, of a
// class this module registers on its own instance handle while any frame
// exists. Windows delivers its messages through the host's message loop on
// the thread that opened the editor; only that thread draws. A present from
// any other thread only invalidates, and the window's WM_PAINT shows it.
#include <windows.h>
#include <windowsx.h>

#include <cstdint>
#include <string>

#include "kit/cview.h"
#include "kit/platform_window.h"
#include "platform/module_instance.h"

namespace {

constexpr const char* kClassName = "LumasliceEditorFrame";

// Frames of this module that exist; the class lives while there are any.
// Changed only on the user-interface thread that opens and closes editors.
int gWindowCount = 0;
ATOM gClassAtom = 0;

HINSTANCE moduleHandle() {
    return static_cast<HINSTANCE>(moduleInstance());
}

int32_t buttonsFrom(WPARAM keys) {
    int32_t buttons = 0;
    if (keys & MK_LBUTTON) buttons |= kLButton;
    if (keys & MK_MBUTTON) buttons |= kMButton;
    if (keys & MK_RBUTTON) buttons |= kRButton;
    if (keys & MK_SHIFT) buttons |= kShift;
    if (keys & MK_CONTROL) buttons |= kControl;
    if (GetKeyState(VK_MENU) < 0) buttons |= kAlt;
    return buttons;
}

class Win32Window;
LRESULT CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool registerClass() {
    if (gClassAtom) return true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = frameProc;
    wc.hInstance = moduleHandle();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    gClassAtom = RegisterClassExA(&wc);
    return gClassAtom != 0;
}

void unregisterClassIfUnused() {
    if (gWindowCount == 0 && gClassAtom) {
        UnregisterClassA(kClassName, moduleHandle());
        gClassAtom = 0;
    }
}

class Win32Window final : public PlatformWindow {
public:
    Win32Window(WindowEventSink& sink) : sink_(sink) {}

    ~Win32Window() override {
        if (window_) {
            SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
        --gWindowCount;
        unregisterClassIfUnused();
    }

    bool create(HWND parent, const CRect& size) {
        window_ = CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, size.width(),
                                  size.height(), parent, nullptr, moduleHandle(), this);
        return window_ != nullptr;
    }

    void present(const PixelBuffer& pixels, const CRect& area) override {
        shown_ = &pixels;
        const CRect r = area.intersection(pixels.bounds());
        if (r.isEmpty() || !window_) return;
        RECT rect{r.left, r.top, r.right, r.bottom};
        if (GetWindowThreadProcessId(window_, nullptr) != GetCurrentThreadId()) {
            InvalidateRect(window_, &rect, FALSE);
            return;
        }
        if (paintDc_) {
            presentedInPaint_ = true;
            blit(paintDc_, pixels, r);
            return;
        }
        HDC dc = GetDC(window_);
        if (!dc) return;
        blit(dc, pixels, r);
        ReleaseDC(window_, dc);
    }

    // Windows delivers the window's messages through the host's own loop.
    void pumpEvents() override {}

    void* nativeHandle() const noexcept override { return window_; }

    void resize(int32_t width, int32_t height) override {
        if (!window_ || width <= 0 || height <= 0) return;
        SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
        const CPoint where(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        switch (message) {
            case WM_PAINT: {
                PAINTSTRUCT ps;
                paintDc_ = BeginPaint(window_, &ps);
                if (paintDc_) {
                    const RECT& p = ps.rcPaint;
                    presentedInPaint_ = false;
                    sink_.onExpose(CRect(p.left, p.top, p.right, p.bottom));
                    // The frame shows its picture through present; if it
                    // showed nothing, the last picture fills the gap.
                    if (!presentedInPaint_ && shown_) blit(paintDc_, *shown_, CRect(p.left, p.top, p.right, p.bottom));
                    EndPaint(window_, &ps);
                }
                paintDc_ = nullptr;
                return 0;
            }
            case WM_ERASEBKGND: return 1;  // every pixel is ours
            case WM_NCDESTROY:
                // Destroyed with the host's window, before the editor closed.
                SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
                window_ = nullptr;
                shown_ = nullptr;
                sink_.onWindowGone();
                return 0;
            case WM_LBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_MBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK: {
                // A drag keeps reaching the frame when it leaves the window.
                if (GetCapture() != window_) SetCapture(window_);
                if (sink_.wantsKeyboard() && GetFocus() != window_) SetFocus(window_);
                tracking_ = true;
                sink_.onMouseDown(where, buttonsFrom(wParam) | pressedButton(message));
                return 0;
            }
            case WM_MOUSEMOVE: sink_.onMouseMoved(where, buttonsFrom(wParam)); return 0;
            case WM_KEYDOWN: {
                if (!sink_.wantsKeyboard()) return DefWindowProcA(window_, message, wParam, lParam);
                int32_t modifiers = 0;
                if (GetKeyState(VK_SHIFT) < 0) modifiers |= kShift;
                if (GetKeyState(VK_CONTROL) < 0) modifiers |= kControl;
                if (GetKeyState(VK_MENU) < 0) modifiers |= kAlt;
                if (wParam >= 'A' && wParam <= 'Z') sink_.onKeyDown(static_cast<char>(wParam - 'A' + 'a'), modifiers);
                else if (wParam >= '0' && wParam <= '9') sink_.onKeyDown(static_cast<char>(wParam), modifiers);
                else return DefWindowProcA(window_, message, wParam, lParam);
                return 0;
            }
            case WM_MOUSEWHEEL: {
                // The wheel's position comes in screen coordinates.
                POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                ScreenToClient(window_, &p);
                const int32_t notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
                if (notches != 0) sink_.onMouseWheel(CPoint(p.x, p.y), notches, buttonsFrom(GET_KEYSTATE_WPARAM(wParam)));
                return 0;
            }
            case WM_LBUTTONUP:
            case WM_MBUTTONUP:
            case WM_RBUTTONUP: {
                const bool last = (wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) == 0;
                if (last) tracking_ = false;
                // Released first: the frame (and this window with it) may be
                // gone when onMouseUp returns.
                if (last && GetCapture() == window_) ReleaseCapture();
                sink_.onMouseUp(where, buttonsFrom(wParam));
                return 0;
            }
            case WM_CAPTURECHANGED:
                // Capture taken away mid-gesture (a dialog, a task switch):
                // the gesture ends here, so no edit stays open.
                if (tracking_ && reinterpret_cast<HWND>(lParam) != window_) {
                    tracking_ = false;
                    POINT p;
                    GetCursorPos(&p);
                    ScreenToClient(window_, &p);
                    sink_.onMouseUp(CPoint(p.x, p.y), 0);
                }
                return 0;
            default: return DefWindowProcA(window_, message, wParam, lParam);
        }
    }

    void attach(HWND window) { window_ = window; }

private:
    static int32_t pressedButton(UINT message) {
        switch (message) {
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK: return kLButton;
            case WM_MBUTTONDOWN:
            case WM_MBUTTONDBLCLK: return kMButton;
            default: return kRButton;
        }
    }

    // The buffer's 0x00RRGGBB words are a top-down 32-bit DIB as they stand.
    // Only the rows of `r` are handed over, as a DIB of their own: a source
    // rectangle inside a taller top-down DIB is counted from its bottom.
    static void blit(HDC dc, const PixelBuffer& pixels, const CRect& r) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = pixels.width();
        info.bmiHeader.biHeight = -r.height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, r.left, r.top, static_cast<DWORD>(r.width()), static_cast<DWORD>(r.height()), r.left, 0, 0,
                          static_cast<UINT>(r.height()), pixels.row(r.top), &info, DIB_RGB_COLORS);
    }

    WindowEventSink& sink_;
    HWND window_ = nullptr;
    HDC paintDc_ = nullptr;
    const PixelBuffer* shown_ = nullptr;
    bool presentedInPaint_ = false;
    bool tracking_ = false;
};

LRESULT CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->attach(window);
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return self ? self->handle(message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<PlatformWindow> createNativeWindow(void* parent, const CRect& size, WindowEventSink& sink) {
    const HWND parentWindow = static_cast<HWND>(parent);
    // A host that hands over no window, or one that is gone, gets no editor.
    if (!parentWindow || !IsWindow(parentWindow) || size.isEmpty()) return nullptr;
    if (!registerClass()) return nullptr;
    ++gWindowCount;
    auto window = std::make_unique<Win32Window>(sink);
    if (!window->create(parentWindow, size)) return nullptr;  // the destructor counts down
    return window;
}
