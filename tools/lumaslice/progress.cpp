/*
 * Draws one line of progress on stderr and rewrites it in place with carriage returns. stage() and
 * update() do nothing unless stderr is a terminal; both go through show(), which remembers the
 * length of its text so that the next line, or finish(), can blank it out.
 */
#include "tools/lumaslice/progress.h"

#include <algorithm>
#include <cstdio>

#include "tools/lumaslice/output_file.h"

namespace {
constexpr int kWidestBar = 50;
constexpr int kNarrowestBar = 5;
}  // namespace

ProgressBar::ProgressBar() : terminal_(isTerminal(2)) {}

ProgressBar::~ProgressBar() { finish(); }

std::string ProgressBar::line(const std::string& label, double done, int columns) {
    done = std::clamp(done, 0.0, 1.0);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(done * 100.0));
    // One column stays free: a line that fills the terminal would wrap there.
    const int room = columns - 1 - static_cast<int>(label.size()) - 8;
    std::string text = label;
    if (room >= kNarrowestBar) {
        // The 8 columns set aside hold " [", "]", a blank and four characters of percent. With 80
        // columns and a label of 7, room is 80 - 1 - 7 - 8 = 64, so the bar gets the maximum of
        // 50, and 0.5 fills 25 of it.
        const int width = std::min(room, kWidestBar);
        const auto filled = static_cast<int>(done * width);
        text += " [" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '-') + "]";
    }
    text += std::string(" ") + percent;
    if (static_cast<int>(text.size()) > columns - 1) text.resize(static_cast<size_t>(std::max(0, columns - 1)));
    return text;
}

void ProgressBar::show(const std::string& text) {
    // Blanks over what is left of a longer line before (no terminal escapes:
    // not every Windows console knows them).
    const size_t pad = shown_ > text.size() ? shown_ - text.size() : 0;
    std::fprintf(stderr, "\r%s%s", text.c_str(), std::string(pad, ' ').c_str());
    std::fflush(stderr);
    shown_ = text.size();
    drawn_ = true;
}

void ProgressBar::stage(const std::string& label) {
    if (!terminal_) return;
    label_ = label;
    // No real value is -1, so the next update() is drawn even with the same label.
    lastPermille_ = -1;
    std::string text = label + " ...";
    const int columns = terminalColumns();
    if (static_cast<int>(text.size()) > columns - 1) text.resize(static_cast<size_t>(std::max(0, columns - 1)));
    show(text);
}

void ProgressBar::update(const std::string& label, double done) {
    if (!terminal_) return;
    const auto permille = static_cast<int>(std::clamp(done, 0.0, 1.0) * 1000.0);
    // Skips the terminal write until the label or the thousandth changes, so update() may be
    // called for every small block.
    if (label == label_ && permille == lastPermille_) return;
    label_ = label;
    lastPermille_ = permille;
    show(line(label, done, terminalColumns()));
}

void ProgressBar::finish() {
    // Makes a second call harmless, such as the destructor's after an explicit finish().
    if (!drawn_) return;
    std::fprintf(stderr, "\r%s\r", std::string(shown_, ' ').c_str());
    std::fflush(stderr);
    drawn_ = false;
    shown_ = 0;
}
