// A progress line on the terminal: the stage of the work (loading,
// processing, writing, drawing) and, where the amount is known, a bar that
// fits the terminal's width. Nothing at all when stderr is not a terminal.
#pragma once

#include <string>

class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();  // clears the line if one was drawn

    // A stage without a measure of its progress ("loading plug-in").
    void stage(const std::string& label);
    // A stage that reports the part done, 0 to 1.
    void update(const std::string& label, double done);
    // Clears the line, so that the next message starts on an empty one.
    void finish();

    // The text of one progress line for a terminal `columns` wide.
    static std::string line(const std::string& label, double done, int columns);

private:
    void show(const std::string& text);

    bool terminal_;
    bool drawn_ = false;
    std::string label_;
    int lastPermille_ = -1;
    size_t shown_ = 0;
};
