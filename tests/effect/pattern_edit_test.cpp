// The pattern operations on a bare program record, as the LV2 edition runs
// them: no effect object, only the record, the clipboard and a sink.
#include "effect/pattern_edit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Written {
    int32_t index;
    float value;
};

void record(void* context, int32_t index, float value) {
    static_cast<std::vector<Written>*>(context)->push_back({index, value});
}

}  // namespace

TEST(PatternEdit, OperationsChangeOnlyTheSelectedPatternAndLoadItStepByStep) {
    ProgramRecord r;
    StepPattern clipboard;
    clipboard.setDefaults();
    ASSERT_TRUE(pattern_edit::select(r, 3));
    r.stored[3].at(kLaneVolume, 5) = 0.25f;
    pattern_edit::copy(r, clipboard);
    ASSERT_TRUE(pattern_edit::select(r, 7));
    pattern_edit::paste(r, clipboard);
    ASSERT_TRUE(pattern_edit::invert(r, kLaneCutoff));
    ASSERT_TRUE(pattern_edit::fill(r, kLaneResonance, 0.5f));

    EXPECT_EQ(r.stored[7].at(kLaneVolume, 5), 0.25f);
    EXPECT_EQ(r.stored[7].at(kLaneCutoff, 0), 0.0f);
    EXPECT_EQ(r.stored[7].at(kLaneResonance, 15), 0.5f);
    EXPECT_EQ(r.stored[3].at(kLaneCutoff, 0), 1.0f);  // the source stays as it was
    EXPECT_EQ(r.stored[3].at(kLaneResonance, 15), 0.0f);

    std::vector<Written> written;
    pattern_edit::loadWorking(r, StepSink{record, &written});
    ASSERT_EQ(written.size(), static_cast<size_t>(kStepsPerPattern));
    // Step by step, the three lanes of a step together, as the editor is told.
    EXPECT_EQ(written[0].index, kEditStep0);
    EXPECT_EQ(written[1].index, kEditStep0 + kNumSteps);
    EXPECT_EQ(written[2].index, kEditStep0 + 2 * kNumSteps);
    EXPECT_EQ(written[3 * 5].index, kEditStep0 + 5);
    EXPECT_EQ(written[3 * 5].value, 0.25f);
    EXPECT_EQ(written[3 * 15 + 2].value, 0.5f);
    EXPECT_EQ(r.working.at(kLaneVolume, 5), 1.0f);  // the sink decides what becomes of the values
}

TEST(PatternEdit, OutOfRangeArgumentsChangeNothing) {
    ProgramRecord r;
    r.stored[0].at(kLaneVolume, 0) = 0.5f;
    for (int32_t lane : {-1, kNumLanes, kWholePattern - 1, kWholePattern + 1}) {
        EXPECT_FALSE(pattern_edit::fill(r, lane, 0.0f)) << lane;
        EXPECT_FALSE(pattern_edit::invert(r, lane)) << lane;
    }
    EXPECT_FALSE(pattern_edit::invert(r, kWholePattern));
    EXPECT_FALSE(pattern_edit::select(r, -1));
    EXPECT_FALSE(pattern_edit::select(r, kNumPatterns));
    EXPECT_EQ(r.patternIndex.load(), 0);
    EXPECT_EQ(r.stored[0].at(kLaneVolume, 0), 0.5f);
    EXPECT_TRUE(pattern_edit::fill(r, kWholePattern, 0.0f));
    EXPECT_EQ(r.stored[0].at(kLaneVolume, 0), kDefaultVolumeStep);
}
