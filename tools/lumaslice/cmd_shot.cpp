// lumaslice shot: opens Lumaslice's editor in memory (no display needed),
// plays the clicks and drags given on the command line through the same
// event path a window uses, and writes the panel as a PNG.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "editor/gate_editor.h"
#include "effect/gate_effect.h"
#include "kit/offscreen_window.h"
#include "tools/lumaslice/args.h"
#include "tools/lumaslice/commands.h"
#include "tools/lumaslice/host_options.h"
#include "tools/lumaslice/output_file.h"
#include "tools/lumaslice/picture.h"

namespace {

// Nothing below reads "dialogs" by name; holdDialogsBack() is handed the parsed arguments for it.
// The actions are positional and so have no rows here.
const std::vector<OptionSpec> kShotOptions = {
    {"program", "N", "the program to show, counted from 0 as VST 2 does (default 0)"},
    {"edition", "NAME", "classic (default) or stereo"},
    {"zoom", "PERCENT", "the Stereo editor's zoom: 100 (default), 150 or 200"},
    {"dialogs", nullptr, "let the effect show its load-error boxes; without it they go to standard error"},
};

// The actions are written out by hand, so a new branch in shot() needs its own line here.
void printHelp(const char* self) {
    std::printf("usage: %s OUT.png [ACTION...]\n\n"
                "Draws the Lumaslice editor after the actions, in order:\n"
                "  click:X,Y             left click at panel pixel (X, Y)\n"
                "  ctrl-click:X,Y        left click with Ctrl (resets a knob or slider)\n"
                "  drag:X1,Y1:X2,Y2      press at the first point, move to the second, release\n"
                "  shift-drag:X1,Y1:X2,Y2  the same with Shift held\n"
                "  hover:X,Y             the pointer rests at (X, Y) with no button held\n"
                "  wheel:X,Y=N           N wheel notches at (X, Y), positive away from the user\n"
                "  press:X,Y             press and keep holding (a held button draws pressed)\n"
                "  set:INDEX=VALUE       the host sets a parameter\n"
                "  step:N                the engine plays step N, 1 to 16 as the editor\n"
                "                        numbers its steps\n\noptions:\n",
                self);
    printOptions(stdout, kShotOptions);
}

// Answers the version query with 2400, which stands for VST 2.4, and everything else with 0, the
// usual reply of a host that does not handle a request.
intptr_t VSTCALLBACK quietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Coordinates may be negative or lie beyond the panel, so a drag can leave it. The whole action is
// passed along so that an error can quote what the user typed.
CPoint parsePoint(const std::string& text, const std::string& action) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) throw UsageError("expected X,Y in '" + action + "'");
    return CPoint(static_cast<int32_t>(parseInteger(text.substr(0, comma), "x of " + action, -1000, 1000)),
                  static_cast<int32_t>(parseInteger(text.substr(comma + 1), "y of " + action, -1000, 1000)));
}


// Closes as a host does, through the descriptor: the editor first, then
// effClose, which deletes the effect (its C++ dispatcher alone would not).
struct EffectCloser {
    // Runs on every way out of shot(), thrown errors included, and so also when the editor never
    // opened. The descriptor is fetched first and effClose comes last, because the effect is gone
    // after it.
    void operator()(GateEffect* e) const {
        AEffect* a = e->getAeffect();
        a->dispatcher(a, effEditClose, 0, 0, nullptr, 0.0f);
        a->dispatcher(a, effClose, 0, 0, nullptr, 0.0f);
    }
};

int shot(int argc, char** argv) {
    const Args args(argc, argv, kShotOptions);
    if (args.helpWanted()) {
        printHelp(argv[0]);
        return 0;
    }
    // The first argument is the picture; the action loop therefore starts at index 1.
    if (args.positional().empty()) throw UsageError("name the PNG file to write");
    const std::string out = args.positional()[0];
    checkPictureExtension(out);
    checkOutputFolder(out);
    const int32_t program = static_cast<int32_t>(args.integer("program", 0, 0, kNumPrograms - 1));

    // Both calls have to precede the effect: load errors may come up while it is built, and the
    // editor gets its window from the factory that is installed when it opens.
    holdDialogsBack(args);
    setPlatformWindowFactory(createOffscreenWindow);
    const std::string editionName = lowerCase(args.text("edition", "classic"));
    if (editionName != "classic" && editionName != "stereo")
        throw UsageError("--edition is classic or stereo, not '" + editionName + "'");
    std::unique_ptr<GateEffect, EffectCloser> effect(
        new GateEffect(quietHost, editionName == "stereo" ? kStereoEdition : kClassicEdition));
    // The range alone would let 125 through, so the test below narrows it to 100, 150 and 200, the
    // last two for the stereo edition only.
    const auto zoom = static_cast<int32_t>(args.integer("zoom", 100, 100, 200));
    if (zoom != 100 && (editionName != "stereo" || (zoom != 150 && zoom != 200)))
        throw UsageError("--zoom is 100, or 150 or 200 with --edition stereo");
    // Zoom and program are set before the editor opens, so it starts out with both.
    effect->setEditorZoom(zoom);
    effect->dispatcher(effSetProgram, 0, program, nullptr, 0.0f);
    auto* editor = static_cast<GateEditor*>(effect->getEditor());
    if (!editor || !effect->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f)) throw ToolError("the editor did not open");
    // The cast is unchecked and holds only because the factory set above makes OffscreenWindows.
    auto& window = *static_cast<OffscreenWindow*>(editor->getFrame()->getPlatformWindow());
    effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);

    for (size_t i = 1; i < args.positional().size(); ++i) {
        const std::string& action = args.positional()[i];
        // Without a colon the whole text becomes the kind and the rest is empty, so a bare "click"
        // ends in the error about X,Y. Actions are parsed as they are played; a bad one stops the
        // run before any picture is written.
        const size_t colon = action.find(':');
        const std::string kind = action.substr(0, colon);
        const std::string rest = colon == std::string::npos ? std::string() : action.substr(colon + 1);
        if (kind == "click") {
            window.click(parsePoint(rest, action), kLButton);
        } else if (kind == "ctrl-click") {
            window.click(parsePoint(rest, action), kLButton | kControl);
        } else if (kind == "press") {
            // No release follows, so the button is still down when the panel is written.
            window.mouseDown(parsePoint(rest, action), kLButton);
        } else if (kind == "drag" || kind == "shift-drag") {
            // The first colon ended the kind, so this finds the one between the points:
            // "drag:10,20:10,80" leaves "10,20:10,80", which splits into (10, 20) and (10, 80).
            const size_t split = rest.find(':');
            if (split == std::string::npos) throw UsageError("expected X1,Y1:X2,Y2 in '" + action + "'");
            window.drag(parsePoint(rest.substr(0, split), action), parsePoint(rest.substr(split + 1), action), 8,
                        kind == "drag" ? kLButton : kLButton | kShift);
        } else if (kind == "hover") {
            window.mouseMoved(parsePoint(rest, action), 0);
        } else if (kind == "wheel") {
            const size_t eq = rest.find('=');
            if (eq == std::string::npos) throw UsageError("expected X,Y=N in '" + action + "'");
            window.mouseWheel(parsePoint(rest.substr(0, eq), action),
                              static_cast<int32_t>(parseInteger(rest.substr(eq + 1), "notches of " + action, -100, 100)));
        } else if (kind == "set") {
            const size_t eq = rest.find('=');
            if (eq == std::string::npos) throw UsageError("expected INDEX=VALUE in '" + action + "'");
            const auto index = static_cast<int32_t>(parseInteger(rest.substr(0, eq), "index of " + action, 0, kNumHostParams - 1));
            // The value is not held to 0 to 1 here, so the effect can be shown what a careless
            // host might send. The limit keeps it within what a float can hold.
            effect->setParameter(index, static_cast<float>(parseNumber(rest.substr(eq + 1), "value of " + action, -1e30, 1e30)));
        } else if (kind == "step") {
            // The command line counts from 1 and the effect from 0: step:1 stores 0 and step:16
            // stores 15. The field is written directly, with no audio processed.
            effect->currentStep = static_cast<int32_t>(parseInteger(rest, "step of " + action, 1, kNumSteps)) - 1;
        } else {
            throw UsageError("unknown action '" + action + "'");
        }
        // One idle call after each action, as a host makes between events, lets the editor catch
        // up before the next action or the picture.
        effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    }

    // Copied now because the final message needs the size after the window is gone.
    const int32_t width = window.shown().width(), height = window.shown().height();
    writeImage(out, window.shown().data(), width, height);
    // The window goes with the frame when the editor closes.
    effect.reset();
    // Taken out only after the editor has closed, so the factory stays in place for as long as the
    // effect exists.
    setPlatformWindowFactory(nullptr);
    std::printf("wrote %s (%d x %d)\n", out.c_str(), width, height);
    return 0;
}

}  // namespace

// Errors leave shot() as exceptions, and EffectCloser has closed the effect by the time
// runGuarded() handles them.
int runShot(int argc, char** argv) {
    return runGuarded(argv[0], [&] { return shot(argc, argv); });
}
