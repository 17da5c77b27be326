// The effect's editor: a 600 x 198 bitmap panel with 87 controls bound to
// the parameter index space, a step marker and the STATUS texts.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "editor/formatters.h"
#include "editor/pattern_history.h"
#include "editor/pending_values.h"
#include "editor/strip_controls.h"
#include "effect/parameters.h"
#include "kit/aeffguieditor.h"
#include "kit/cbitmap.h"
#include "kit/controls.h"
#include "kit/zoom.h"
#include "core/shared.h"

class GateEffect;
class TitleText;

constexpr CColor kStatusTextColor{91, 101, 96, 0};
constexpr CColor kStatusBackColor{156, 176, 166, 0};

// The panel's size when its background bitmap cannot be loaded.
constexpr int32_t kPanelWidth = 600;
constexpr int32_t kPanelHeight = 198;

constexpr int32_t kNumKnobs = 7;
constexpr int32_t kNumStatusRows = 8;
constexpr int32_t kNumKickButtons = 12;
constexpr int32_t kNumEditorControls = 87;

// The strip below the panel in the editions that have one.
constexpr int32_t kStripHeight = 24;
// A row of controls over a row of help text.
constexpr int32_t kStripRowTop = kPanelHeight + 1;
constexpr int32_t kStripRowHeight = 11;
constexpr int32_t kStripHelpTop = kStripRowTop + kStripRowHeight + 1;

// Tags of the strip's buttons, apart from the parameter index space.
enum StripTag : int32_t {
    kProgramPrevious = 1000,
    kProgramNext,
    kUndoEdit,
    kRedoEdit,
    kLaneRotateLeft0 = 1010,  // + 3 * lane: rotate left, rotate right, randomise
    kZoomChoice0 = 1020,      // + the zoom's place in kEditorZooms
};
constexpr int32_t kNumZoomChoices = 3;  // kEditorZooms

class GateEditor : public AEffGUIEditor, public CControlListener, private StrokeListener {
public:
    explicit GateEditor(GateEffect* effect);
    ~GateEditor() override;

    // The size at the zoom the window has, or will have when it opens.
    bool getRect(ERect** rect) override;
    // Returns false (and stays closed) when the window cannot be made.
    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;
    // Any thread. Only the user-interface thread touches the controls; other
    // threads leave the value for the next idle.
    void setParameter(int32_t index, float value) override;
    // Window events may come straight from the host's own loop (Win32),
    // outside any call into the effect: the handlers that call the host hold
    // the effect (AudioEffect::CallScope), which the host may close in there.
    void valueChanged(CDrawContext* context, CControl* control) override;
    // Gives the sliders of `step` the played-step handle and the two steps
    // before it their plain handles.
    virtual void markStep(int32_t step);

    // The zoom in percent that the controls are laid out and drawn at.
    int32_t getZoom() const noexcept { return zoom; }
    // Bitmaps by 1x resource number, at the editor's zoom, while they are
    // loaded (the background always).
    CBitmap* getBitmap(int32_t resourceId) const noexcept;
    CAnimKnob* getKnob(int32_t t) const noexcept { return frame ? knobs[t] : nullptr; }
    CVerticalSlider* getFilterModeSlider() const noexcept { return frame ? filterModeSlider : nullptr; }
    COnOffButton* getPatternButton(int32_t n) const noexcept { return frame ? patternButtons[n] : nullptr; }
    CKickButton* getKickButton(int32_t tag) const noexcept;
    CParamDisplay* getFilterModeDisplay() const noexcept { return frame ? filterModeDisplay : nullptr; }
    CParamDisplay* getStatusDisplay(int32_t t) const noexcept { return frame ? statusDisplays[t] : nullptr; }
    CVerticalSlider* getStepSlider(int32_t k) const noexcept { return frame ? stepSliders[k] : nullptr; }
    CSplashScreen* getAboutScreen() const noexcept { return frame ? aboutScreen : nullptr; }
    // Editions with a title and a Filter switch of their own; null in the classic.
    TitleText* getTitleDisplay() const noexcept { return frame ? titleDisplay : nullptr; }
    COnOffButton* getFilterSwitch() const noexcept { return frame ? filterSwitch : nullptr; }
    // The strip's parts; null in the classic.
    StripButton* getStripButton(int32_t tag) const noexcept;
    StripText* getProgramDisplay() const noexcept { return frame ? programText : nullptr; }
    StripText* getHelpDisplay() const noexcept { return frame ? helpText : nullptr; }
    bool hasStrip() const noexcept;

    // The pattern edits of the strip's editions, each one undo entry; every
    // step they change reaches the host as an automated edit.
    void rotateLane(int32_t lane, int32_t by);
    void randomiseLane(int32_t lane);
    void undoEdit();
    void redoEdit();
    void stepProgram(int32_t by);
    const PatternHistory& history() const noexcept { return edits; }
    void pointerMoved(const CPoint& where) override;
    // Ctrl+Z undoes, Ctrl+Shift+Z (or Ctrl+Y) redoes.
    bool wantsKeyboard() const override { return hasStrip(); }
    void keyDown(char key, int32_t modifiers) override;
    // The same keys when the host keeps the keyboard and passes them on
    // (effEditKeyDown); true when the key was used.
    bool onKeyDown(int32_t character, int32_t virtualKey, float modifiers) override;

private:
    GateEffect* gate() const noexcept;
    void loadBitmaps();
    void releaseBitmaps();
    void createControls();
    void createEditionControls();
    // The 1x layout at the editor's zoom, the one way every place is scaled:
    // a coordinate or length; a rectangle by its edges (views drawn in code);
    // a bitmap's cell at its 1x place, sized as the zoomed cell so that the
    // zoomed artwork fits it.
    int32_t scaled(int32_t value) const noexcept { return zoomed(value, zoom); }
    CPoint scaled(const CPoint& p) const noexcept { return CPoint(scaled(p.h), scaled(p.v)); }
    CRect scaledEdges(const CRect& r) const noexcept {
        return CRect(scaled(r.left), scaled(r.top), scaled(r.right), scaled(r.bottom));
    }
    CRect scaledCell(const CRect& r) const noexcept {
        return CRect(scaled(r.left), scaled(r.top), scaled(r.left) + scaled(r.width()),
                     scaled(r.top) + scaled(r.height()));
    }
    void setRectForZoom(int32_t percent);
    // Lays the open editor out anew at `percent` in the same window, and
    // tells the host the new size.
    void applyZoom(int32_t percent);
    // The controls made anew show the effect's values of this moment.
    void showCurrentValues();
    // The user-interface side of setParameter: set, and draw when the value
    // differs from the one last drawn.
    void applyValue(int32_t index, float value);
    // The controls that show `index` (up to two, unused ones null); false
    // for an index that no control shows.
    bool controlsShowing(int32_t index, CControl* (&shows)[2]) const noexcept;
    void applyPendingValues();
    void invertOncePerClick(int32_t lane);

    // What the strip's editions need of the effect.
    PatternState currentState();
    void writeSteps(const PatternState& target);
    void goTo(const PatternState& target);
    void applyEdit(const PatternState& target);
    void selectPattern(int32_t tag);
    bool stripValueChanged(CControl* control);
    void createStrip();
    void refreshStrip();
    std::string helpFor(const CView* view);
    void strokeBegin(StepBar* bar, const CPoint& where, int32_t buttons) override;
    void strokeMove(const CPoint& where, int32_t buttons) override;
    void strokeEnd() override;
    void strokeStep(int32_t step, float value);

    CBitmap* backgroundBitmap = nullptr;
    CBitmap* filterHandleBitmap = nullptr;
    CBitmap* knobStripBitmap = nullptr;
    CBitmap* aboutBitmap = nullptr;
    CBitmap* clearBitmap = nullptr;
    CBitmap* copyBitmap = nullptr;
    CBitmap* fillBitmap = nullptr;
    CBitmap* invertBitmap = nullptr;
    CBitmap* pasteBitmap = nullptr;
    CBitmap* digitBitmaps[10] = {};
    CBitmap* oddStepBarBitmap = nullptr;
    CBitmap* evenStepBarBitmap = nullptr;
    CBitmap* currentStepBarBitmap = nullptr;
    CBitmap* titleBitmap = nullptr;         // made from the background's title bar
    CBitmap* filterSwitchBitmap = nullptr;  // likewise, off above on

    CAnimKnob* knobs[kNumKnobs] = {};
    CVerticalSlider* filterModeSlider = nullptr;
    COnOffButton* patternButtons[kNumPatterns] = {};
    CKickButton* copyButton = nullptr;
    CKickButton* pasteButton = nullptr;
    CKickButton* clearButton = nullptr;
    CKickButton* laneButtons[kNumLanes][3] = {};
    CParamDisplay* filterModeDisplay = nullptr;
    CParamDisplay* statusDisplays[kNumKnobs] = {};
    CVerticalSlider* stepSliders[kStepsPerPattern] = {};
    CSplashScreen* aboutScreen = nullptr;
    TitleText* titleDisplay = nullptr;
    COnOffButton* filterSwitch = nullptr;
    StepBar* stepBars[kStepsPerPattern] = {};  // the sliders themselves, in the strip's editions
    StripButton* programButtons[2] = {};
    StripButton* laneEditButtons[kNumLanes][3] = {};
    StripButton* undoButton = nullptr;
    StripButton* redoButton = nullptr;
    StripButton* zoomButtons[kNumZoomChoices] = {};
    StripText* programText = nullptr;
    StripText* helpText = nullptr;
    const CView* hovered = nullptr;
    int32_t zoom = 100;
    // The panel's 1x size, without the strip.
    int32_t baseWidth = kPanelWidth;
    int32_t baseHeight = kPanelHeight;

    PatternHistory edits;
    std::minstd_rand random{std::random_device{}()};
    struct Stroke {
        StepBar* bar = nullptr;
        int32_t lane = 0;
        int32_t lastStep = 0;
        CPoint last;
        float lastValue = 0.0f;
        bool fine = false;
        bool touched[kNumSteps] = {};
        PatternState before;
    } stroke;

    // Lives as long as the editor object, which lives as long as the effect.
    PendingValues<kStoredStep0> pending;
    Shared<bool> windowOpen = false;

    // One per lane, shared by all instances of the module.
    static Shared<bool> invertToggle[kNumLanes];
};
