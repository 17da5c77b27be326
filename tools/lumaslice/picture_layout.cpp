// The one layout of a render's picture, for every back-end.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/lumaslice/picture.h"

using namespace palette;

namespace {
// Pixels around the plot. With steps the pattern panel takes the place of the right margin.
constexpr double kLeftMargin = 64, kRightMargin = 24, kPatternPanel = 250, kTopMargin = 78, kBottomMargin = 40;
// Steps narrower than this are drawn as envelopes of the lanes per column.
constexpr double kMinStepPixels = 4.0;
// Up to this many spans per column are kept; beyond, the envelopes draw.
constexpr int kSpansPerColumn = 1;
constexpr double kLabelGap = 10.0;
constexpr const char* kLaneNames[3] = {"VOL", "CUT", "RES"};
constexpr const char* kLaneLongNames[3] = {"volume", "cutoff", "resonance"};
constexpr int kSteps = 16;
}  // namespace

// A picture 1000 wide has its plot from 64 to 976 without steps and from 64 to 750 with them. The
// plot is kept at least 10 pixels wide however small the picture is, so later divisions by its
// width hold.
PlotArea plotArea(int width, int height, bool hasSteps) {
    const double x0 = kLeftMargin, x1 = width - (hasSteps ? kPatternPanel : kRightMargin);
    return {x0, std::max(x0 + 10.0, x1), std::max(10.0, x1 - x0), kTopMargin, height - kBottomMargin};
}

// Both counts are raised to at least 1, because columnOf divides by the one and clamps to the
// other. The vectors are sized from columns_, which works because it is declared, and so
// initialised, before them.
PictureTrack::PictureTrack(int columns, int64_t frames)
    : columns_(std::max(1, columns)), frames_(std::max<int64_t>(1, frames)), input_(static_cast<size_t>(columns_)),
      output_(static_cast<size_t>(columns_)), laneFrames_(static_cast<size_t>(columns_)),
      patternStarts_(static_cast<size_t>(columns_)) {
    for (auto& l : lanes_) l.assign(static_cast<size_t>(columns_), {});
    for (auto& s : laneSums_) s.assign(static_cast<size_t>(columns_), 0.0);
}

int PictureTrack::columnOf(int64_t frame) const {
    // With 10 columns over 1000 frames, frame 250 falls into column 2. Frames outside the render
    // are clamped into the first or last column, so the result is always a valid index.
    return static_cast<int>(std::clamp<int64_t>(frame * columns_ / frames_, 0, columns_ - 1));
}

namespace {
void widen(PictureTrack::Range& r, float lo, float hi) {
    // The first value replaces the default zeros. Otherwise a lane that stays at 0.5 would show a
    // range from 0 to 0.5.
    if (!r.seen) r = {lo, hi, true};
    r.lo = std::min(r.lo, lo);
    r.hi = std::max(r.hi, hi);
}
// The limit lies a little above full scale, so that overshoots show past the +1 and -1 lines yet
// stay inside the panel. Infinities go to the limit of their sign, and NaN, which fails the
// comparison, goes to the lower one.
float drawable(float v) { return std::isfinite(v) ? std::clamp(v, -1.05f, 1.05f) : (v > 0 ? 1.05f : -1.05f); }
}  // namespace

// Takes the block in runs of frames that share a column and merges each run's peaks into that
// column, so a column split between two blocks still gets its full range. A null pointer counts as
// silence.
void PictureTrack::addAudio(int64_t frame, int32_t frames, const float* input, const float* output, const float* outputRight) {
    for (int32_t i = 0; i < frames;) {
        const int column = columnOf(frame + i);
        // The frames of this block that fall into the same column.
        int32_t end = i + 1;
        while (end < frames && columnOf(frame + end) == column) ++end;
        // Starting from zero makes each envelope reach the middle line, so the columns draw as a
        // solid shape and not as a floating band.
        float inLo = 0, inHi = 0, outLo = 0, outHi = 0;
        for (int32_t k = i; k < end; ++k) {
            if (input) inLo = std::min(inLo, drawable(input[k])), inHi = std::max(inHi, drawable(input[k]));
            if (output) outLo = std::min(outLo, drawable(output[k])), outHi = std::max(outHi, drawable(output[k]));
            if (outputRight) outLo = std::min(outLo, drawable(outputRight[k])), outHi = std::max(outHi, drawable(outputRight[k]));
        }
        widen(input_[static_cast<size_t>(column)], inLo, inHi);
        widen(output_[static_cast<size_t>(column)], outLo, outHi);
        i = end;
    }
}

// Has to come before the steps are added: addSegment works the values into the lane ranges and
// sums as the steps arrive and doesn't revisit them.
void PictureTrack::setStepValues(const std::array<std::array<float, 16>, 3>& values) { values_ = values; }

void PictureTrack::addSegment(int64_t from, int64_t to, int32_t step) {
    // Blocks in which a single step plays may produce an empty first or second part, which must
    // not count as a step change.
    if (to <= from) return;
    stepsSeen_ = true;
    // lastStep_ outlives the call, so a step that runs on across a block boundary stays one span
    // and is counted once.
    if (step != lastStep_) {
        ++stepChanges_;
        if (step == 0) patternStarts_[static_cast<size_t>(columnOf(from))] = 1;
        if (!overflowed_) {
            spans_.push_back({from, step});
            // Once there are more spans than columns the list is dropped for good. The swap gives
            // its memory back, which clear() would not, and drawing turns to the per-column ranges
            // that are kept anyway.
            if (spans_.size() > static_cast<size_t>(columns_) * kSpansPerColumn) {
                overflowed_ = true;
                std::vector<StepSpan>().swap(spans_);
            }
        }
        lastStep_ = step;
    }
    for (int64_t at = from; at < to;) {
        const int column = columnOf(at);
        // First frame of the next column, by the inverse of columnOf.
        int64_t next = (static_cast<int64_t>(column + 1) * frames_ + columns_ - 1) / columns_;
        // Guarantees that the loop moves on by at least one frame. For 3 columns over 1000 frames
        // the formula above gives 334 as the first frame of column 1, and columnOf agrees: 333 is
        // still in column 0.
        if (next <= at) next = at + 1;
        // The last column takes all that is left, since columnOf also sends frames past the end of
        // the render there.
        const int64_t end = column == columns_ - 1 ? to : std::min(to, next);
        for (int lane = 0; lane < 3; ++lane) {
            const float v = std::clamp(values_[static_cast<size_t>(lane)][static_cast<size_t>(step & 15)], 0.0f, 1.0f);
            widen(lanes_[static_cast<size_t>(lane)][static_cast<size_t>(column)], v, v);
            // Weighted by the frames played: 0.2 for 300 frames and 0.8 for 100 add up to 140,
            // which laneMean divides by 400 to get 0.35.
            laneSums_[static_cast<size_t>(lane)][static_cast<size_t>(column)] += static_cast<double>(v) * static_cast<double>(end - at);
        }
        laneFrames_[static_cast<size_t>(column)] += static_cast<double>(end - at);
        at = end;
    }
}

// The first step plays up to secondFrom and the second from there to the end of the block; either
// part may be empty.
void PictureTrack::addSteps(int64_t frame, int32_t frames, const BlockSteps& steps) {
    addSegment(frame, frame + steps.secondFrom, steps.first);
    addSegment(frame + steps.secondFrom, frame + frames, steps.second);
}

void PictureTrack::addSteps(int64_t frame, int32_t frames, const std::vector<StepRun>& runs) {
    for (size_t i = 0; i < runs.size(); ++i) {
        // A run lasts until the next one starts, the last until the block ends: runs from 0 and
        // 200 in a block of 512 cover 0 to 200 and 200 to 512.
        const int32_t to = i + 1 < runs.size() ? runs[i + 1].from : frames;
        addSegment(frame + runs[i].from, frame + to, runs[i].step);
    }
}

float PictureTrack::laneMean(int lane, int column) const {
    const double n = laneFrames_[static_cast<size_t>(column)];
    // A column in which no step played has no frames to divide by and reports 0.
    return n > 0 ? static_cast<float>(laneSums_[static_cast<size_t>(lane)][static_cast<size_t>(column)] / n) : 0.0f;
}

namespace {

std::string clockText(double seconds, bool tenths) {
    char b[32];
    // Without tenths the time is rounded to the nearest second before it is split, so 59.6 shows
    // as 1:00 and not as 0:60. From an hour on the hours are split off: 3725 gives 1:02:05.
    const auto whole = static_cast<long long>(std::floor(seconds + (tenths ? 0.0 : 0.5)));
    if (tenths) std::snprintf(b, sizeof b, "%lld:%04.1f", whole / 60, seconds - 60.0 * static_cast<double>(whole / 60));
    else if (whole >= 3600) std::snprintf(b, sizeof b, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else std::snprintf(b, sizeof b, "%lld:%02lld", whole / 60, whole % 60);
    return b;
}

// Labels along the time axis that never overlap: each is drawn only where it
// keeps a gap to the one before and to the total at the right end.
class AxisLabels {
public:
    AxisLabels(Painter& p, double y, double rightLimit) : p_(p), y_(y), limit_(rightLimit) {}
    // Labels must come from left to right, because only the end of the last one drawn is
    // remembered. A label that doesn't fit is dropped and takes no room from the next.
    void add(double x, const std::string& text) {
        const double w = p_.textWidth(text, 11);
        if (x < nextFree_ || x + w > limit_ - kLabelGap) return;
        p_.text(x, y_, text, 11, kDimText);
        nextFree_ = x + w + kLabelGap;
    }

private:
    Painter& p_;
    double y_, limit_;
    double nextFree_ = -1e9;
};

// Time grid: beats and bars where they are wide enough, then groups of
// bars, then minutes for long renders.
void drawTimeGrid(Painter& p, const PictureData& d, const PlotArea& a, double waveY, double waveH, int height) {
    const double frames = static_cast<double>(d.track->frames());
    const double seconds = frames / d.sampleRate;
    const double pxPerFrame = a.width / frames;
    const double axisY = height - kBottomMargin;
    const std::string total = clockText(seconds, seconds < 600);
    const double totalW = p.textWidth(total, 11);
    p.text(a.x1, axisY + 18, total, 11, kDimText, false, 1.0);
    // The total is drawn first and its left edge becomes the limit for all other labels.
    AxisLabels labels(p, axisY + 18, a.x1 - totalW);
    const double spq = d.samplesPerQuarter;
    const int beatsPerBar = std::max(1, d.beatsPerBar);
    const double barPx = spq * beatsPerBar * pxPerFrame;
    const double labelW = p.textWidth("bar 888", 11) + kLabelGap;
    // Bar labels every 1, 2, 4, ... bars, as long as a group stays short.
    constexpr long long kLongestBarGroup = 16;
    // With bars 10 pixels wide and labels needing 50, the group grows to 8 bars. Past 16 the bars
    // are given up and the axis shows time; the bound also ends the loop when barPx is 0.
    long long group = 1;
    while (group * barPx < labelW && group < kLongestBarGroup * 2) group *= 2;
    const bool byBars = spq > 0 && group <= kLongestBarGroup;

    if (spq > 0) {
        const double beatPx = spq * pxPerFrame;
        // Bar lines closer than this make a texture, not a grid: then every
        // 2nd, 4th, ... bar, in step with the labels.
        constexpr double kLineSpacing = 12.0;
        long long lineGroup = 1;
        while (lineGroup * barPx < kLineSpacing && lineGroup < (1LL << 40)) lineGroup *= 2;
        // Starts at the first beat at or after the left edge. With 22050 samples per quarter and a
        // start at 30000 that is beat 2, at frame 14100. The loop ends at the first beat beyond
        // the render.
        for (double beat = std::ceil(d.startPosition / spq);; beat += 1.0) {
            const double frame = beat * spq - d.startPosition;
            if (frame > frames) break;
            const long long b = std::llround(beat);
            const bool bar = b % beatsPerBar == 0;
            // Integer division rounds towards zero, so beats before the song's start need the
            // extra 1: in 4/4, beat -1 belongs to bar -1 and beat -5 to bar -2. Bars count from 0
            // here and from 1 in the labels.
            const long long barNo = b / beatsPerBar - (b < 0 && !bar ? 1 : 0);
            if (!bar && beatPx < 6) {
                // Skip to the next bar line at once on long renders.
                const double nextBar = std::ceil((beat + 1) / beatsPerBar) * beatsPerBar;
                // One less than the bar line, because the loop adds 1: from beat 1 in 4/4 this
                // sets 3, and the next round draws beat 4.
                beat = nextBar - 1.0;
                continue;
            }
            if (bar && barNo % lineGroup != 0) continue;
            const double x = a.x0 + frame * pxPerFrame;
            p.vline(x, waveY, waveY + waveH, bar ? kBarLine : kGrid, bar ? 1.2 : 1.0);
            p.vline(x, axisY, axisY + (bar ? 8 : 4), bar ? kBarLine : kGrid);
            if (byBars && bar && barNo % group == 0) labels.add(x + 3, "bar " + std::to_string(barNo + 1));
        }
    }
    if (!byBars) {
        // Minutes (or seconds) of the render, at a step that leaves room for the labels.
        constexpr double kTickSeconds[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
        const double minPx = p.textWidth("88:88", 11) + kLabelGap * 2;
        double step = kTickSeconds[0];
        // Takes the first step whose ticks lie far enough apart; if none does, the longest one
        // stays.
        for (double s : kTickSeconds) {
            step = s;
            if (s * d.sampleRate * pxPerFrame >= minPx) break;
        }
        for (double t = step; t < seconds; t += step) {
            const double x = a.x0 + t * d.sampleRate * pxPerFrame;
            p.vline(x, axisY, axisY + 8, kBarLine);
            labels.add(x + 3, clockText(t, false));
        }
    }
}

// The text, shortened with an ellipsis until it fits `room` pixels.
std::string fitted(Painter& p, std::string text, double size, bool bold, double room) {
    if (p.textWidth(text, size, bold) <= room) return text;
    const std::string ellipsis = "\xe2\x80\xa6";
    // If not even one character fits, the text runs empty and the ellipsis is returned alone.
    while (!text.empty() && p.textWidth(text + ellipsis, size, bold) > room) {
        text.pop_back();
        // Never leave half of a UTF-8 sequence behind.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xc0) == 0x80) text.pop_back();
        // The loop above drops continuation bytes and this drops the lead byte they belonged to.
        // Shortening 'aé' removes the last byte of 'é', finds its lead byte at the end and removes
        // that too, leaving 'a'.
        if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xc0) == 0xc0) text.pop_back();
    }
    return text + ellipsis;
}

Colour stepCellColour(int32_t s) {
    // The first step of the pattern stands out, and every fourth step is a little lighter than the
    // rest.
    return s == 0 ? Colour{0.95, 0.80, 0.30} : (s % 4 == 0 ? Colour{0.36, 0.40, 0.48} : Colour{0.24, 0.27, 0.33});
}

}  // namespace

// Later shapes cover earlier ones, so the order matters: background, volume tint, time grid,
// envelopes, then the step strip, lanes and pattern. data.track must be set. Without steps the
// picture ends after the envelopes, which then have the whole height.
void drawPicture(Painter& p, const PictureData& d, int width, int height) {
    const PictureTrack& t = *d.track;
    const bool steps = t.hasSteps();
    const PlotArea a = plotArea(width, height, steps);
    const double pxPerFrame = a.width / static_cast<double>(t.frames());
    const auto xAt = [&](int64_t frame) { return a.x0 + static_cast<double>(frame) * pxPerFrame; };
    const double innerH = a.bottom - a.top;
    const double waveH = steps ? std::floor(innerH * 0.56) : innerH;
    const double waveY = a.top;

    p.rect(0, 0, width, height, kBackground);
    // The legend keeps the top right corner.
    const double legendLeft = width - 190 - 30;
    p.text(20, 28, fitted(p, d.title, 17, true, legendLeft - 20), 17, kText, true);
    p.text(20, 48, fitted(p, d.subtitle, 12, false, legendLeft - 20), 12, kDimText);
    if (!d.settings.empty()) p.text(20, 66, fitted(p, d.settings, 12, false, width - 40), 12, kText);
    p.rect(width - 190, 18, 12, 12, kInput, 0.9);
    p.text(width - 172, 29, "input", 12, kText);
    p.rect(width - 110, 18, 12, 12, kOutput);
    p.text(width - 92, 29, d.outputLabel, 12, kText);
    p.rect(a.x0, waveY, a.width, waveH, kPanel);

    const std::vector<StepSpan>& spans = t.spans();
    // The average width of a played step: 100 changes over 686 pixels give 6.86. Together with the
    // overflow flag it decides for the whole picture whether steps are drawn one by one or per
    // column.
    const double stepPx = t.stepChanges() > 0 ? a.width / static_cast<double>(t.stepChanges()) : a.width;
    const bool oneByOne = steps && !t.spansOverflowed() && stepPx >= kMinStepPixels;
    // A span stores only its start, so it ends where the next one starts, and the last at the end
    // of the render.
    const auto spanEnd = [&](size_t i) { return i + 1 < spans.size() ? spans[i + 1].frame : t.frames(); };
    const int columns = t.columns();

    // Gate shading: the played volume tints the background.
    if (steps) {
        if (oneByOne)
            for (size_t i = 0; i < spans.size(); ++i) {
                const double x = xAt(spans[i].frame), w = xAt(spanEnd(i)) - x;
                const float vol = t.stepValues()[0][static_cast<size_t>(spans[i].step)];
                p.rect(x, waveY, w, waveH, kLaneColours[0], 0.03 + 0.09 * vol);
            }
        else
            for (int c = 0; c < columns; ++c) p.rect(a.x0 + c, waveY, 1, waveH, kLaneColours[0], 0.03 + 0.09 * t.laneMean(0, c));
    }
    drawTimeGrid(p, d, a, waveY, waveH, height);

    // The factor leaves room for values beyond full scale: the largest kept, 1.05, reaches 0.966
    // of the half height.
    const double mid = waveY + waveH / 2, half = waveH / 2 * 0.92;
    for (double lvl : {-1.0, 0.0, 1.0}) p.hline(a.x0, a.x1, std::floor(mid - lvl * half) + 0.5, kGrid);
    p.text(a.x0 - 8, mid - half + 4, "+1", 10, kDimText, false, 1.0);
    p.text(a.x0 - 8, mid + 4, "0", 10, kDimText, false, 1.0);
    p.text(a.x0 - 8, mid + half + 4, "-1", 10, kDimText, false, 1.0);
    // The input goes first, so the output lies over it where both have signal.
    for (int which = 0; which < 2; ++which)
        for (int c = 0; c < columns; ++c) {
            const PictureTrack::Range& r = which == 0 ? t.input(c) : t.output(c);
            if (!r.seen) continue;
            // y grows downwards, so the high value gives the top edge. The extra pixel keeps a
            // silent column visible as a thin line.
            const double top = mid - r.hi * half, bottom = mid - r.lo * half + 1.0;
            p.rect(a.x0 + c, top, 1, std::max(1.0, bottom - top), which == 0 ? kInput : kOutput);
        }
    if (!steps) return;

    // The step being played.
    const double stripY = waveY + waveH + 8, stripH = 20;
    p.text(a.x0 - 8, stripY + 14, "STEP", 10, kDimText, true, 1.0);
    // Steps are set apart by a pixel only when they are wide enough to spare it.
    const double gap = stepPx > 6 ? 1.0 : 0.0;
    if (oneByOne) {
        // Numbers on every step when they fit, else on 1, 5, 9 and 13, judged
        // by the steps' typical width so that none drops out by rounding.
        const double numberW = p.textWidth("16", 10) + 4;
        const int numberEvery = stepPx >= numberW ? 1 : stepPx * 4 >= numberW ? 4 : 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            const double x = xAt(spans[i].frame), w = xAt(spanEnd(i)) - x;
            const int32_t s = spans[i].step;
            p.rect(x, stripY, std::max(1.0, w - gap), stripH, stepCellColour(s));
            if (numberEvery && s % numberEvery == 0)
                p.text(x + w / 2, stripY + 14, std::to_string(s + 1), 10, s == 0 ? kBackground : kText, s == 0, 0.5);
        }
    } else {
        p.rect(a.x0, stripY, a.width, stripH, stepCellColour(1));
        const double patternPx = stepPx * kSteps;
        // When single steps are too narrow, the starts of the patterns are still marked as long as
        // a whole pattern of 16 steps spans 4 pixels, that is, a quarter pixel per step.
        if (patternPx >= kMinStepPixels)
            for (int c = 0; c < columns; ++c)
                if (t.patternStartsIn(c)) p.rect(a.x0 + c, stripY, 1, stripH, stepCellColour(0));
        char note[96];
        std::snprintf(note, sizeof note, "%.3g steps per pixel: lanes drawn as their range and mean", 1.0 / stepPx);
        p.text(a.x0 + a.width / 2, stripY + 14, note, 10, kText, false, 0.5);
    }

    // The lanes along time: what each played step aims for.
    const double lanesY = stripY + stripH + 10, laneGap = 8;
    // Three lanes and two gaps share what is left below the strip. In a picture 600 high the lanes
    // start at 385 and each gets 51 pixels. The lower bound keeps them visible in small pictures.
    const double laneH = std::max(8.0, (a.bottom - 6 - lanesY - 2 * laneGap) / 3);
    for (int lane = 0; lane < 3; ++lane) {
        const double y = lanesY + lane * (laneH + laneGap);
        p.rect(a.x0, y, a.width, laneH, kPanel);
        p.text(a.x0 - 8, y + laneH / 2 + 4, kLaneNames[lane], 10, kLaneColours[lane], true, 1.0);
        const double usable = laneH - 2;
        if (oneByOne) {
            for (size_t i = 0; i < spans.size(); ++i) {
                const double x = xAt(spans[i].frame), w = xAt(spanEnd(i)) - x;
                const float v = t.stepValues()[static_cast<size_t>(lane)][static_cast<size_t>(spans[i].step)];
                // At least a pixel high, so that a step at 0 still shows where it plays.
                const double h = std::max(1.0, v * usable);
                p.rect(x, y + laneH - h, std::max(1.0, w - gap), h, kLaneColours[lane], 0.85);
            }
        } else {
            for (int c = 0; c < columns; ++c) {
                const PictureTrack::Range& r = t.lane(lane, c);
                if (!r.seen) continue;
                const double top = y + laneH - r.hi * usable, bottom = y + laneH - r.lo * usable;
                // The range is drawn faintly with the mean as a strong line on top, so a column
                // that holds many steps shows both their spread and their weight.
                p.rect(a.x0 + c, top, 1, std::max(1.0, bottom - top), kLaneColours[lane], 0.3);
                const double mean = y + laneH - t.laneMean(lane, c) * usable;
                p.rect(a.x0 + c, mean - 1, 1, 2, kLaneColours[lane], 0.95);
            }
        }
    }

    // The pattern itself, as the editor shows its 48 sliders.
    const double px = a.x1 + 24, pw = width - px - 18;
    p.text(px, waveY + 12, "PATTERN", 12, kText, true);
    char sub[96];
    std::snprintf(sub, sizeof sub, "16 steps = %d beat%s", d.beatsPerPattern, d.beatsPerPattern == 1 ? "" : "s");
    p.text(px, waveY + 28, sub, 11, kDimText);
    const double cellW = pw / kSteps;
    // Of the 58 pixels taken off, 40 hold the two headings above the rows and 18 the step numbers
    // below them.
    const double rowH = (waveH - 58) / 3.0;
    for (int lane = 0; lane < 3; ++lane) {
        const double y = waveY + 40 + lane * rowH;
        p.text(px, y + 11, kLaneLongNames[lane], 10, kLaneColours[lane], true);
        const double barTop = y + 16, barH = rowH - 22;
        for (int s = 0; s < kSteps; ++s) {
            const double cx = px + s * cellW;
            p.rect(cx + 1, barTop, cellW - 2, barH, kPanel);
            // These are the raw slider values from the picture data, which may differ from the
            // track's step values that the lanes show.
            const float v = std::clamp(d.pattern[static_cast<size_t>(lane)][static_cast<size_t>(s)], 0.0f, 1.0f);
            p.rect(cx + 1, barTop + barH * (1 - v), cellW - 2, std::max(1.0, barH * v), kLaneColours[lane], 0.9);
        }
    }
    for (int s = 0; s < kSteps; s += 4)
        p.text(px + s * cellW + cellW / 2, waveY + waveH - 4, std::to_string(s + 1), 10, kDimText, false, 0.5);
}
