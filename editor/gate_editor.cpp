/*
 * Builds, rescales and tears down the plug-in's editor window. Opening takes the zoom from the
 * effect, sizes the rectangle, loads the images for that zoom, makes the frame and then fills it
 * with controls that start from the effect's values. A change of zoom while open goes through the
 * same steps again inside the existing frame, and closing undoes them. The frame pointer doubles
 * as the sign that a window exists, and calls that reach the host may close the editor, so it is
 * compared again after them. The layout constants are in 1x pixels and are scaled where the
 * controls are made.
 */
#include "editor/gate_editor.h"

#include <cstring>
#include <iterator>
#include <new>

#include "effect/gate_effect.h"
#include "effect/parameter_texts.h"

namespace {

// These are the ids of the 1x images. loadBitmaps passes each through zoomedResource to get the
// image for the current zoom, while getBitmap is asked with the 1x ids at every zoom.
constexpr int32_t kBackgroundResource = 118;
constexpr int32_t kFilterHandleResource = 119;
constexpr int32_t kKnobStripResource = 128;
constexpr int32_t kAboutResource = 132;
constexpr int32_t kClearResource = 141;
constexpr int32_t kCopyResource = 142;
constexpr int32_t kFillResource = 143;
constexpr int32_t kInvertResource = 144;
constexpr int32_t kPasteResource = 145;
// Indexed by pattern number from 0, because the ids have gaps: pattern 2 has 149 and pattern 3 has
// 152.
constexpr int32_t kDigitResources[10] = {147, 148, 149, 152, 153, 154, 156, 157, 158, 159};
constexpr int32_t kOddStepBarResource = 160;
constexpr int32_t kEvenStepBarResource = 161;
constexpr int32_t kCurrentStepBarResource = 162;

constexpr int32_t kKnobImages = 140;
constexpr int32_t kKnobSize = 31;
// Indexed by parameter, kMix to kResonance, as are knobs and statusDisplays. The first four stand
// in the left column, the other three in the right column beginning one row lower.
constexpr CPoint kKnobPlaces[kNumKnobs] = {{498, 17}, {498, 61}, {498, 105}, {498, 149},
                                           {546, 61}, {546, 105}, {546, 149}};

constexpr CRect kFilterModeSliderRect(537, 15, 556, 56);
constexpr int32_t kFilterModeHandleTop = 15;
constexpr int32_t kFilterModeHandleBottom = 43;
constexpr int32_t kFilterModeGrabRow = 5;  // the 1x handle's middle row, less one

constexpr int32_t kButtonImageHeight = 9;

struct KickPlace {
    int32_t tag;
    CRect rect;
};
constexpr KickPlace kPatternEditButtons[3] = {
    {kCopyPattern, CRect(390, 72, 411, 81)},
    {kPastePattern, CRect(414, 72, 439, 81)},
    {kClearPattern, CRect(442, 72, 467, 81)},
};
// FILL, CLEAR, INV of each lane, in tag order.
constexpr CRect kLaneButtonRects[kNumLanes][3] = {
    {CRect(27, 32, 48, 41), CRect(27, 43, 52, 52), CRect(27, 54, 44, 63)},
    {CRect(27, 81, 48, 90), CRect(27, 92, 52, 101), CRect(27, 103, 44, 112)},
    {CRect(27, 132, 48, 141), CRect(27, 143, 52, 152), CRect(27, 154, 44, 163)},
};

constexpr int32_t kStatusLeft = 430;
constexpr int32_t kStatusTop = 102;
constexpr int32_t kStatusRowHeight = 9;
constexpr int32_t kStatusTextHeight = 7;
constexpr int32_t kStatusRightWide = 470;
constexpr int32_t kStatusRightNarrow = 453;  // rows 6 and 7 leave the question mark free
constexpr CPoint kStatusBackOffset(420, 114);

// Step s of lane l has its left edge at 60 + 19 * s and its top at 30 + 50 * l, so the last step
// of the last lane covers 345 to 362 across and 130 to 171 down.
constexpr int32_t kStepLeft = 60;
constexpr int32_t kStepPitch = 19;
constexpr int32_t kLaneTop = 30;
constexpr int32_t kLanePitch = 50;
constexpr int32_t kStepWidth = 17;
constexpr int32_t kStepHeight = 41;
constexpr int32_t kStepHandleOffset = -38;  // the bar starts 38 rows into its handle

// Status rows 6 and 7 start at 102 + 9 * 6 = 156 and at 165, beside this rectangle. At the wide
// right edge of 470 they would run over it; the narrow one, 453, stops just short of its left
// edge.
constexpr CRect kAboutRect(454, 156, 471, 173);

// The title bar: an edition's own title replaces the line after the panel's
// name, and its Filter switch sits in the bar's free stretch.
constexpr int32_t kTitleBarTop = 1;
constexpr int32_t kTitleBarHeight = 11;
constexpr int32_t kTitleBarPlainColumn = 300;  // a column of the bar with nothing drawn on it
constexpr CRect kEditionTitleRect(66, kTitleBarTop, 200, kTitleBarTop + kTitleBarHeight);
constexpr CRect kFilterSwitchRect(498, kTitleBarTop, 538, kTitleBarTop + kTitleBarHeight);
constexpr CColor kTitleTextColor{226, 232, 229, 0};
constexpr CColor kTitleDimColor{111, 128, 119, 0};  // the bar's own small print
constexpr CRect kAboutDisplayRect(15, 15, 478, 179);
constexpr CRect kStripFilterSwitchRect(4, kStripRowTop, 4 + 40, kStripRowTop + kStripRowHeight);
// titleBarPieces copies as many rows from the bar's top as the switch is high, so a taller strip
// row would take in pixels from below the bar.
static_assert(kStripRowHeight == kTitleBarHeight, "the switch's images are pieces of the title bar");

// Tag order of the status rows: FILTER, then MIX to RESONANCE.
using Formatter = void (*)(float, char*);
constexpr Formatter kStatusFormatters[kNumKnobs] = {formatMixRatio,    formatMilliseconds, formatMilliseconds,
                                                    formatFactor,      formatPercent,      formatPercent,
                                                    formatPercent};

// The Stereo edition's status rows show what its host sees, with the unit.
template <int32_t Index>
void stereoStatusRow(float value, char* text) {
    // A converter receives only the value and the buffer, so the parameter's index comes in as a
    // template argument, which gives each row a function of its own.
    stereoStatusText(Index, value, text);
}
constexpr Formatter kStereoStatusFormatters[kNumKnobs] = {
    stereoStatusRow<kMix>,    stereoStatusRow<kVolumeSmooth>, stereoStatusRow<kFilterSmooth>,
    stereoStatusRow<kFactor>, stereoStatusRow<kShuffle>,      stereoStatusRow<kCutoff>,
    stereoStatusRow<kResonance>};

static_assert(std::size(kEditorZooms) == kNumZoomChoices);

// A member that already holds a bitmap keeps it, whatever id is asked for. Another zoom therefore
// takes effect only after the member has been released.
CBitmap* load(CBitmap*& member, int32_t resourceId) {
    if (!member) member = new CBitmap(resourceId);
    return member;
}

// Gives up the editor's own reference; a control that holds one keeps the bitmap alive. The null
// lets load fill the member again and makes a second release do nothing.
void release(CBitmap*& member) {
    if (member) member->forget();
    member = nullptr;
}

// The title bar's plain gradient in the background: its column and rows at
// the editor's zoom.
struct TitleBarShade {
    int32_t column;
    int32_t top;
    int32_t height;
};

// `images` copies of the title bar's plain gradient, one above the other, each
// `width` wide; empty without a background.
PixelBuffer titleBarPieces(const CBitmap* background, const TitleBarShade& bar, int32_t width, int32_t images) {
    // The result is also empty when the sampled column or the bar's last row lies outside the
    // bitmap: at 1x, column 300 needs a background at least 301 pixels wide.
    if (!background || background->getWidth() <= bar.column || background->getHeight() < bar.top + bar.height ||
        bar.height <= 0)
        return PixelBuffer();
    PixelBuffer piece(width, bar.height * images);
    for (int32_t y = 0; y < piece.height(); ++y) {
        // The gradient changes only from row to row, so one column gives the shade for the whole
        // width. The remainder starts it afresh for each copy: with a bar 11 rows high, row 11 of
        // the piece is the bar's row 0 again.
        const uint32_t shade = background->pixels().pixel(bar.column, bar.top + y % bar.height);
        for (int32_t x = 0; x < width; ++x) piece.setPixel(x, y, shade);
    }
    return piece;
}

// The edition's title after the panel's name, which the background shows.
const char* titleAfterName(const char* title) {
    // A title that does not begin with the classic's is kept whole, apart from leading spaces. The
    // result points into title and is no copy, so it is valid only as long as title is.
    const size_t name = std::strlen(kClassicEdition.editorTitle);
    const char* rest = std::strncmp(title, kClassicEdition.editorTitle, name) == 0 ? title + name : title;
    while (*rest == ' ') ++rest;
    return rest;
}

}  // namespace

// A line of fixed text on a piece of the background.
class TitleText : public CView {
public:
    TitleText(const CRect& rect, CBitmap* background, const char* text, int32_t zoom)
        : CView(rect), background_(background), text_(text), zoom_(zoom) {}
    void draw(CDrawContext* context) override {
        if (!context) return;
        // The background piece goes first, since it would cover text drawn before it. If it is
        // missing or not loaded, the text is drawn over whatever is already there.
        if (background_ && background_->isLoaded()) context->drawBitmap(*background_, size, CPoint(0, 0), false);
        context->drawString(text_, size, kLeftText, smallSansFace(zoom_), kTitleTextColor);
    }
    const char* text() const noexcept { return text_; }

private:
    CBitmap* background_;
    const char* text_;
    int32_t zoom_;
};

// Static, so every editor in the process uses the same toggles, one for each lane, and
// constructing an editor sets them to false. invertOncePerClick flips a lane's toggle at each
// report, so the press inverts the lane and the release does not.
Shared<bool> GateEditor::invertToggle[kNumLanes];

// A failed allocation comes back as null, so the caller has to reckon with an effect that has no
// editor. Other exceptions pass through.
AEffEditor* createGateEditor(GateEffect* effect) {
    try {
        return new GateEditor(effect);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

GateEditor::GateEditor(GateEffect* owner) : AEffGUIEditor(owner) {
    for (Shared<bool>& toggle : invertToggle) toggle = false;
    // The background is loaded at 1x already here because a host asks for the window's size before
    // it opens the window. baseWidth and baseHeight stay 1x sizes even after loadBitmaps swaps in
    // the background of another zoom.
    backgroundBitmap = new CBitmap(kBackgroundResource);
    // Without its bitmap the panel keeps its size.
    if (backgroundBitmap->isLoaded()) {
        baseWidth = backgroundBitmap->getWidth();
        baseHeight = backgroundBitmap->getHeight();
    }
    // This reads the owner's edition through hasStrip, so the owner must have its edition in place
    // before it creates the editor.
    setRectForZoom(zoom);
}

bool GateEditor::hasStrip() const noexcept { return gate()->getEdition().editorStrip; }

void GateEditor::setRectForZoom(int32_t percent) {
    rect.top = 0;
    rect.left = 0;
    rect.right = static_cast<int16_t>(zoomed(baseWidth, percent));
    // The strip's height is added at 1x and scaled together with the panel's, so the sum is
    // rounded once. The casts are there because the fields of ERect are 16 bits wide.
    rect.bottom = static_cast<int16_t>(zoomed(baseHeight + (hasStrip() ? kStripHeight : 0), percent));
}

// The effect's zoom may already differ from the open window's until idle applies it, so with a
// frame the rectangle set by open or applyZoom is left as it is.
bool GateEditor::getRect(ERect** out) {
    // Open, the window's size; closed, the size it opens at.
    if (!frame) setRectForZoom(gate()->getEditorZoom());
    return AEffGUIEditor::getRect(out);
}

GateEditor::~GateEditor() {
    // A host may destroy the effect with the window still open.
    close();
    // releaseBitmaps leaves the background alone, because the editor holds one from construction
    // on, between windows too.
    release(backgroundBitmap);
}

// The base class keeps the owner under its general effect type. The cast holds because the
// constructor accepts nothing but a GateEffect.
GateEffect* GateEditor::gate() const noexcept { return static_cast<GateEffect*>(effect); }

// zoom must be set before this runs. The background survives a close, so it may belong to another
// zoom and is compared by id; the other members are filled only where releaseBitmaps has emptied
// them.
void GateEditor::loadBitmaps() {
    const auto at = [this](int32_t resourceId) { return zoomedResource(resourceId, zoom); };
    if (backgroundBitmap->getResourceId() != at(kBackgroundResource)) {
        release(backgroundBitmap);
        backgroundBitmap = new CBitmap(at(kBackgroundResource));
    }
    load(filterHandleBitmap, at(kFilterHandleResource));
    load(clearBitmap, at(kClearResource));
    load(copyBitmap, at(kCopyResource));
    load(fillBitmap, at(kFillResource));
    load(invertBitmap, at(kInvertResource));
    load(pasteBitmap, at(kPasteResource));
    load(knobStripBitmap, at(kKnobStripResource));
    load(aboutBitmap, at(kAboutResource));
    for (int32_t n = 0; n < 10; ++n) load(digitBitmaps[n], at(kDigitResources[n]));
    load(oddStepBarBitmap, at(kOddStepBarResource));
    load(evenStepBarBitmap, at(kEvenStepBarResource));
    load(currentStepBarBitmap, at(kCurrentStepBarResource));
}

void GateEditor::releaseBitmaps() {
    release(filterHandleBitmap);
    release(clearBitmap);
    release(copyBitmap);
    release(fillBitmap);
    release(invertBitmap);
    release(pasteBitmap);
    release(knobStripBitmap);
    release(aboutBitmap);
    for (CBitmap*& digit : digitBitmaps) release(digit);
    release(oddStepBarBitmap);
    release(evenStepBarBitmap);
    release(currentStepBarBitmap);
    // This bitmap and the next are drawn by createEditionControls and not loaded from resources.
    // Dropping them here makes it draw them again at the size of the new zoom.
    release(titleBitmap);
    release(filterSwitchBitmap);
}

// Answers with the bitmap now held for a 1x id, whatever zoom it was loaded for. While the editor
// is closed only the background is held and the other ids give null, as unknown ids do.
CBitmap* GateEditor::getBitmap(int32_t id) const noexcept {
    switch (id) {
        case kBackgroundResource: return backgroundBitmap;
        case kFilterHandleResource: return filterHandleBitmap;
        case kKnobStripResource: return knobStripBitmap;
        case kAboutResource: return aboutBitmap;
        case kClearResource: return clearBitmap;
        case kCopyResource: return copyBitmap;
        case kFillResource: return fillBitmap;
        case kInvertResource: return invertBitmap;
        case kPasteResource: return pasteBitmap;
        case kOddStepBarResource: return oddStepBarBitmap;
        case kEvenStepBarResource: return evenStepBarBitmap;
        case kCurrentStepBarResource: return currentStepBarBitmap;
        default:
            for (int32_t n = 0; n < 10; ++n)
                if (kDigitResources[n] == id) return digitBitmaps[n];
            return nullptr;
    }
}

CKickButton* GateEditor::getKickButton(int32_t tag) const noexcept {
    if (!frame) return nullptr;
    switch (tag) {
        case kCopyPattern: return copyButton;
        case kPastePattern: return pasteButton;
        case kClearPattern: return clearButton;
        default:
            // The nine tags run lane by lane, each lane as FILL, CLEAR, INV. Tag kVolumeFill + 5
            // gives lane 5 / 3 = 1 and kind 5 % 3 = 2, the cutoff's INV. createControls numbers
            // the buttons by the same rule.
            if (tag >= kVolumeFill && tag <= kResonanceInvert)
                return laneButtons[(tag - kVolumeFill) / 3][(tag - kVolumeFill) % 3];
            return nullptr;
    }
}

// The order matters: the rectangle and the bitmaps depend on the zoom, the frame takes its size
// from the rectangle, and the controls need both the frame and the bitmaps. The result is true
// only if the window still exists at the end.
bool GateEditor::open(void* parentWindow) {
    if (frame) close();  // a second open without close starts afresh
    AEffGUIEditor::open(parentWindow);
    zoom = gate()->getEditorZoom();
    setRectForZoom(zoom);
    loadBitmaps();

    frame = new CFrame(CRect(0, 0, rect.right, rect.bottom), parentWindow, this);
    // Without a window, close undoes what was done so far: it lets the bitmaps go and closes the
    // base class again.
    if (!frame->isOpen()) {
        close();
        return false;
    }
    frame->setBackground(backgroundBitmap);
    setKnobMode(kLinearMode);

    // The controls start from the values of this moment; anything left from
    // another thread before now is older.
    pending.discardAll();
    // From here setParameter posts values that arrive on other threads. The flag goes up after the
    // discard and before the controls read their values, so a change made while they are being
    // built is waiting for the next idle.
    windowOpen = true;
    createControls();
    // The new knobs and displays are drawn with the values of this moment, so
    // the redraw cache starts from them; a value cached before the window was
    // closed would otherwise skip the redraw of a later change back to it.
    for (int32_t index = kMix; index <= kFilterMode; ++index)
        if (index != kPattern) gate()->shownValue[index] = gate()->getParameter(index);

    // Tells the host the pattern: a host may close the editor right there.
    gate()->selectPattern(kSelectPattern0 + gate()->getPatternIndex());
    // close drops the frame, so a host that closed the editor during the call above gets false.
    return frame != nullptr;
}

// Serves both open and applyZoom, and needs the frame, the zoom and its bitmaps in place. The step
// bars and pattern buttons are given no values here; after a change of zoom, showCurrentValues
// sets them.
void GateEditor::createControls() {
    GateEffect* fx = gate();
    auto add = [this](CControl* control) {
        control->setDirty(false);
        frame->addView(control);
    };

    for (int32_t t = 0; t < kNumKnobs; ++t) {
        const CPoint at = kKnobPlaces[t];
        const CRect place = scaledCell(CRect(at.h, at.v, at.h + kKnobSize, at.v + kKnobSize));
        const int32_t image = scaled(kKnobSize);
        CAnimKnob* knob = hasStrip()
                              ? new WheelKnob(place, this, t, kKnobImages, image, knobStripBitmap, CPoint(0, 0))
                              : new CAnimKnob(place, this, t, kKnobImages, image, knobStripBitmap, CPoint(0, 0));
        knob->setDirty(false);
        knob->setValue(fx->getParameter(t));
        knob->setTransparency(true);
        knob->setMin(0.0f);
        knob->setMax(1.0f);
        knobs[t] = knob;
        frame->addView(knob);
    }

    const CRect filterModeRect = scaledCell(kFilterModeSliderRect);
    // The handle's travel is given in window coordinates, not relative to the slider. The
    // background offset is the slider's own position, so what it paints behind the handle is the
    // matching piece of the panel.
    filterModeSlider = new CVerticalSlider(filterModeRect, this, kFilterMode, scaled(kFilterModeHandleTop),
                                           scaled(kFilterModeHandleBottom), filterHandleBitmap, backgroundBitmap,
                                           CPoint(filterModeRect.left, filterModeRect.top), kBottom);
    filterModeSlider->setDirty(false);
    filterModeSlider->setOffsetHandle(CPoint(0, 0));
    if (hasStrip()) filterModeSlider->setGrabRow(scaled(kFilterModeGrabRow));
    filterModeSlider->setValue(fx->getParameter(kFilterMode));
    frame->addView(filterModeSlider);

    for (int32_t n = 0; n < kNumPatterns; ++n) {
        // Two rows of five: pattern 7 has column 2 and row 1, so at 1x its button covers 422 to
        // 431 across and 55 to 64 down.
        const int32_t c = n % 5;
        const int32_t r = n / 5;
        patternButtons[n] = new COnOffButton(scaledCell(CRect(398 + 12 * c, 37 + 18 * r, 407 + 12 * c, 46 + 18 * r)),
                                             this, kSelectPattern0 + n, digitBitmaps[n]);
        add(patternButtons[n]);
    }

    // This array, patternEditBitmaps and kPatternEditButtons share one order, copy, paste, clear;
    // a change to one has to be made in all three.
    CKickButton** patternEdit[3] = {&copyButton, &pasteButton, &clearButton};
    CBitmap* patternEditBitmaps[3] = {copyBitmap, pasteBitmap, clearBitmap};
    for (int32_t i = 0; i < 3; ++i) {
        const KickPlace& place = kPatternEditButtons[i];
        CKickButton* button = new CKickButton(scaledCell(place.rect), this, place.tag, scaled(kButtonImageHeight),
                                              patternEditBitmaps[i], CPoint(0, 0));
        button->setDirty(false);
        button->setValue(fx->getParameter(place.tag));
        *patternEdit[i] = button;
        frame->addView(button);
    }
    // Ordered by kind, like the columns of kLaneButtonRects and the tags within a lane. The CLEAR
    // image is the one the pattern's own clear button uses.
    CBitmap* laneBitmaps[3] = {fillBitmap, clearBitmap, invertBitmap};
    for (int32_t lane = 0; lane < kNumLanes; ++lane)
        for (int32_t kind = 0; kind < 3; ++kind) {
            const int32_t tag = kVolumeFill + 3 * lane + kind;
            CKickButton* button = new CKickButton(scaledCell(kLaneButtonRects[lane][kind]), this, tag,
                                                  scaled(kButtonImageHeight), laneBitmaps[kind], CPoint(0, 0));
            button->setDirty(false);
            button->setValue(fx->getParameter(tag));
            laneButtons[lane][kind] = button;
            frame->addView(button);
        }

    for (int32_t row = 0; row < kNumStatusRows; ++row) {
        const int32_t top = kStatusTop + kStatusRowHeight * row;
        const int32_t right = row < 6 ? kStatusRightWide : kStatusRightNarrow;
        CParamDisplay* display =
            new CParamDisplay(scaledEdges(CRect(kStatusLeft, top, right, top + kStatusTextHeight)), backgroundBitmap, 0);
        display->setDirty(false);
        display->setFont(kNormalFontVerySmall);
        display->setFontFace(smallSansFace(zoom));
        display->setFontColor(kStatusTextColor);
        display->setBackColor(kStatusBackColor);
        display->setHoriAlign(kLeftText);
        // Every row has the same offset, so all of them paint the same patch of the panel behind
        // their text.
        display->setBackOffset(scaled(kStatusBackOffset));
        display->setFrameColor(kStatusBackColor);
        // The filter mode takes the first row and pushes the others down by one: row 1 shows
        // parameter 0, the mix, and row 7 parameter 6, the resonance. The formatter tables are
        // indexed by row - 1 for the same reason.
        const int32_t index = row == 0 ? kFilterMode : row - 1;
        display->setValue(fx->getParameter(index));
        // The choice goes by the address of the edition's text table, so an edition with any other
        // table gets the classic's formatters.
        const Formatter* rows = fx->getEdition().texts == &kStereoParameterTexts ? kStereoStatusFormatters : kStatusFormatters;
        display->setStringConvert(row == 0 ? formatFilterMode : rows[row - 1]);
        if (row == 0) filterModeDisplay = display;
        else statusDisplays[row - 1] = display;
        frame->addView(display);
    }

    for (int32_t k = 0; k < kStepsPerPattern; ++k) {
        // k is laid out as in StepPattern, lane * 16 + step, and the slider's tag is kEditStep0 +
        // k. For k = 37 that is lane 2, step 5, with its corner at 155, 130 at 1x.
        const int32_t lane = k / kNumSteps;
        const int32_t step = k % kNumSteps;
        const int32_t left = kStepLeft + kStepPitch * step;
        const int32_t top = kLaneTop + kLanePitch * lane;
        const CRect place = scaledCell(CRect(left, top, left + kStepWidth, top + kStepHeight));
        // markStep uses the same even and odd rule to put the normal handle back once the playing
        // step has moved on, so the two must agree.
        CBitmap* handle = step % 2 == 0 ? evenStepBarBitmap : oddStepBarBitmap;
        CVerticalSlider* slider = nullptr;
        if (hasStrip()) {
            stepBars[k] = new StepBar(place, this, this, kEditStep0 + k, place.top, place.bottom, handle,
                                      backgroundBitmap, CPoint(place.left, place.top));
            stepBars[k]->setZoom(zoom);
            // The pointer holds the bar's top, as the 1x handle's middle row does.
            stepBars[k]->setGrabRow(scaled(-kStepHandleOffset));
            slider = stepBars[k];
        } else {
            slider = new CVerticalSlider(place, this, kEditStep0 + k, place.top, place.bottom, handle,
                                         backgroundBitmap, CPoint(place.left, place.top), kBottom);
        }
        slider->setDirty(false);
        slider->setTransparency(false);
        slider->setFreeClick(true);
        // Moves the handle's image up by the 38 rows above its bar, so that the top of the bar,
        // not of the image, marks the value.
        slider->setOffsetHandle(CPoint(0, scaled(kStepHandleOffset)));
        stepSliders[k] = slider;
        frame->addView(slider);
    }

    createEditionControls();

    // Added after all other views so that its picture, which covers most of the panel, is drawn on
    // top of them.
    aboutScreen = new CSplashScreen(scaledCell(kAboutRect), this, kAbout, aboutBitmap, scaledCell(kAboutDisplayRect),
                                    CPoint(0, 0));
    add(aboutScreen);
}

void GateEditor::createEditionControls() {
    GateEffect* fx = gate();
    const EffectEdition& edition = fx->getEdition();
    // Both are cleared first because the views of an earlier build are gone and an edition may
    // make neither. idle takes a null filterSwitch to mean that there is no switch.
    titleDisplay = nullptr;
    filterSwitch = nullptr;
    createStrip();
    // Only the top and the height are used; the width of 1 means nothing. The title's rectangle
    // goes through the same scaledEdges with the same top and height, so the copied gradient has
    // exactly as many rows as the title at any zoom.
    const CRect titleBar = scaledEdges(CRect(0, kTitleBarTop, 1, kTitleBarTop + kTitleBarHeight));
    const TitleBarShade shade{scaled(kTitleBarPlainColumn), titleBar.top, titleBar.height()};
    // The background picture already shows the classic's title, so only an edition with a
    // different one needs a view over it.
    if (std::strcmp(edition.editorTitle, kClassicEdition.editorTitle) != 0) {
        const CRect place = scaledEdges(kEditionTitleRect);
        if (!titleBitmap) titleBitmap = new CBitmap(titleBarPieces(backgroundBitmap, shade, place.width(), 1));
        titleDisplay = new TitleText(place, titleBitmap, titleAfterName(edition.editorTitle), zoom);
        titleDisplay->setMouseEnabled(false);
        frame->addView(titleDisplay);
    }
    if (edition.engine.filterBypass) {
        // In the strip when there is one, else in the title bar's free stretch.
        const CRect place = scaledEdges(hasStrip() ? kStripFilterSwitchRect : kFilterSwitchRect);
        if (!filterSwitchBitmap) {
            // Off above on, "FILTER" dim or lit in a frame of the bar's small print.
            const TitleBarShade piece{shade.column, shade.top, place.height()};
            // At 1x this is 40 by 22 pixels, the off image in rows 0 to 10 and the on image in
            // rows 11 to 21.
            PixelBuffer images = titleBarPieces(backgroundBitmap, piece, place.width(), 2);
            // Without a usable background there is nothing to draw on, and the switch is still
            // made, with an empty bitmap.
            if (!images.isEmpty()) {
                // The context draws straight into images, and its scope ends before images is
                // moved into the bitmap.
                CDrawContext context(images);
                for (int32_t on = 0; on < 2; ++on) {
                    const CRect image(0, place.height() * on, place.width(), place.height() * (on + 1));
                    context.frameRect(image, kTitleDimColor, scaled(1));
                    context.drawString("FILTER", image, kCenterText, smallSansFace(zoom),
                                       on ? kTitleTextColor : kTitleDimColor);
                }
            }
            filterSwitchBitmap = new CBitmap(std::move(images));
        }
        filterSwitch = new COnOffButton(place, this, kFilterSwitch, filterSwitchBitmap);
        filterSwitch->setDirty(false);
        filterSwitch->setValue(fx->getParameter(kFilterSwitch) >= kFilterOnThreshold ? 1.0f : 0.0f);
        frame->addView(filterSwitch);
    }
}

void GateEditor::showCurrentValues() {
    GateEffect* fx = gate();
    for (int32_t k = 0; k < kStepsPerPattern; ++k) stepSliders[k]->setValue(fx->getParameter(kEditStep0 + k));
    for (int32_t n = 0; n < kNumPatterns; ++n) patternButtons[n]->setValue(n == fx->getPatternIndex() ? 1.0f : 0.0f);
    // idle marks a step only when it differs from shownStep, so freshly made bars would stay
    // unmarked until the next step. markStep ignores a number outside 0 to 15.
    markStep(fx->shownStep);
}

// Rebuilds the contents inside the same window. The views go before the bitmaps they show, and
// zoom changes before the rectangle and the bitmaps that follow from it. The host may have closed
// the editor by the time this returns, so a caller has to compare frame again, as idle does.
void GateEditor::applyZoom(int32_t percent) {
    CFrame* const open = frame;
    // A stroke under way ends with its edits before its bars go; the host
    // may close the editor from inside those calls.
    if (stroke.bar) strokeEnd();
    if (frame != open) return;
    hovered = nullptr;
    frame->removeAllViews();
    releaseBitmaps();
    zoom = percent;
    setRectForZoom(zoom);
    loadBitmaps();
    frame->setSize(rect.right, rect.bottom);
    frame->setBackground(backgroundBitmap);
    createControls();
    showCurrentValues();
    // Last: the host may close the editor while it fits its window round it.
    gate()->sizeWindow(rect.right, rect.bottom);
}

// Also runs with no window open, from the destructor and after a failed open, so a stroke is ended
// only with a frame present and release passes over null members. windowOpen falls before the
// frame goes, so other threads stop posting values first.
void GateEditor::close() {
    // A stroke cut short by the close still ends its edits for the host.
    if (frame && stroke.bar) strokeEnd();
    hovered = nullptr;
    windowOpen = false;
    // The controls keep the bitmaps they show alive while their frame waits
    // to be deleted.
    closeFrame();
    releaseBitmaps();
    AEffGUIEditor::close();
}
