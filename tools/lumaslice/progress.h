// A progress bar on the terminal for work that takes more than a second;
// nothing at all when stderr is not a terminal.
#pragma once

#include <chrono>
#include <string>

class ProgressBar {
public:
    explicit ProgressBar(std::string label);
    ~ProgressBar();  // clears the bar if one was drawn
    void update(double done);

private:
    std::string label_;
    bool terminal_;
    bool drawn_ = false;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point start_;
};
