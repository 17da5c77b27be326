// The pattern edits that undo and redo walk. Each edit keeps the whole state
// it changed from and to, so that undoing restores exact values whatever
// kind of edit it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "core/step_pattern.h"

struct PatternState {
    int32_t program = 0;
    int32_t pattern = 0;
    std::array<float, kStepsPerPattern> steps{};
    bool operator==(const PatternState&) const = default;
};

class PatternHistory {
public:
    static constexpr size_t kDepth = 32;

    // An edit that changed nothing is not kept; a new edit ends what could
    // be redone. The oldest edit goes once kDepth are kept.
    void record(const PatternState& before, const PatternState& after) {
        if (before == after) return;
        redo_.clear();
        undo_.push_back({before, after});
        if (undo_.size() > kDepth) undo_.pop_front();
    }
    // The state to go back to; false when nothing is left to undo.
    bool undo(PatternState& to) {
        if (undo_.empty()) return false;
        redo_.push_back(undo_.back());
        undo_.pop_back();
        to = redo_.back().before;
        return true;
    }
    bool redo(PatternState& to) {
        if (redo_.empty()) return false;
        undo_.push_back(redo_.back());
        redo_.pop_back();
        to = undo_.back().after;
        return true;
    }
    size_t undoCount() const noexcept { return undo_.size(); }
    size_t redoCount() const noexcept { return redo_.size(); }

private:
    struct Entry {
        PatternState before;
        PatternState after;
    };
    std::deque<Entry> undo_;
    std::deque<Entry> redo_;
};
