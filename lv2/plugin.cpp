// The LV2 edition: one program of the Stereo edition (its values, its ten
// stored patterns, its name) over the engine library. LV2's ports, atoms and
// state are translated here and nowhere else.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/edition.h"
#include "effect/editor_zoom.h"
#include "effect/parameters.h"
#include "effect/pattern_edit.h"
#include "engine/gate_engine.h"
#include "lv2/ports.h"
#include "lv2/uris.h"

namespace {

// A host that sends no tempo still gets a moving gate: hostTime() reports hasTempo in every case,
// with this value until takePosition() finds a usable one.
constexpr float kFreeRunningTempo = 120.0f;  // with no time:Position from the host
constexpr double kSecondsPerMinute = 60.0;
constexpr double kQuarterNote = 4.0;
constexpr int32_t kNumStored = kNumPatterns * kStepsPerPattern;

// Each URI is mapped once, when the instance is built, so that run() compares plain integers and
// never has to call the host's map or build a string. The step and pattern arrays are indexed as
// the record is, so a matching index is also the place to write.
struct Urids {
    LV2_URID atomFloat, atomDouble, atomInt, atomLong, atomString, atomVector, atomObject, atomBlank, atomSequence,
        atomUrid;
    LV2_URID patchSet, patchGet, patchProperty, patchValue;
    LV2_URID timePosition, timeBar, timeBarBeat, timeBeatsPerBar, timeBeatUnit, timeBeatsPerMinute, timeSpeed,
        timeFrame;
    LV2_URID step[kStepsPerPattern];
    LV2_URID pattern[kNumPatterns];
    LV2_URID name, clipboard, operation;
    LV2_URID stateVersion, working, stored, selected, editorZoom;

    explicit Urids(const LV2_URID_Map* m) {
        const auto map = [m](const char* uri) { return m->map(m->handle, uri); };
        atomFloat = map(LV2_ATOM__Float);
        atomDouble = map(LV2_ATOM__Double);
        atomInt = map(LV2_ATOM__Int);
        atomLong = map(LV2_ATOM__Long);
        atomString = map(LV2_ATOM__String);
        atomVector = map(LV2_ATOM__Vector);
        atomObject = map(LV2_ATOM__Object);
        atomBlank = map(LV2_ATOM__Blank);
        atomSequence = map(LV2_ATOM__Sequence);
        atomUrid = map(LV2_ATOM__URID);
        patchSet = map(LV2_PATCH__Set);
        patchGet = map(LV2_PATCH__Get);
        patchProperty = map(LV2_PATCH__property);
        patchValue = map(LV2_PATCH__value);
        timePosition = map(LV2_TIME__Position);
        timeBar = map(LV2_TIME__bar);
        timeBarBeat = map(LV2_TIME__barBeat);
        timeBeatsPerBar = map(LV2_TIME__beatsPerBar);
        timeBeatUnit = map(LV2_TIME__beatUnit);
        timeBeatsPerMinute = map(LV2_TIME__beatsPerMinute);
        timeSpeed = map(LV2_TIME__speed);
        timeFrame = map(LV2_TIME__frame);
        for (int32_t e = 0; e < kStepsPerPattern; ++e) step[e] = map(lv2uri::stepParameter(e).c_str());
        for (int32_t p = 0; p < kNumPatterns; ++p) pattern[p] = map(lv2uri::patternParameter(p).c_str());
        name = map(lv2uri::kName);
        clipboard = map(lv2uri::kClipboard);
        operation = map(lv2uri::kOperation);
        stateVersion = map(lv2uri::kStateVersion);
        working = map(lv2uri::kWorking);
        stored = map(lv2uri::kStored);
        selected = map(lv2uri::kSelected);
        editorZoom = map(lv2uri::kEditorZoom);
    }
};

// A number of any of the atom types a host may send one as.
bool numberOf(const Urids& u, const LV2_Atom* a, double& out) {
    // On a wrong type or a short body out keeps its old value, but a NaN or an infinity is written
    // to it before the false return. Callers may use out only after true.
    if (!a) return false;
    if (a->type == u.atomFloat && a->size >= sizeof(float)) out = reinterpret_cast<const LV2_Atom_Float*>(a)->body;
    else if (a->type == u.atomDouble && a->size >= sizeof(double)) out = reinterpret_cast<const LV2_Atom_Double*>(a)->body;
    else if (a->type == u.atomInt && a->size >= sizeof(int32_t)) out = reinterpret_cast<const LV2_Atom_Int*>(a)->body;
    else if (a->type == u.atomLong && a->size >= sizeof(int64_t))
        out = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(a)->body);
    else return false;
    return std::isfinite(out);
}

// The floats of a vector of exactly count floats; null for anything else.
const float* floatsOf(const Urids& u, LV2_URID type, const void* body, uint32_t size, int32_t count) {
    // This check must come before the subtraction below, which is unsigned and would wrap for a
    // body shorter than its header. A count of 16 asks for exactly 8 + 16 * 4 = 72 bytes.
    if (type != u.atomVector || !body || size < sizeof(LV2_Atom_Vector_Body)) return nullptr;
    const auto* v = static_cast<const LV2_Atom_Vector_Body*>(body);
    if (v->child_type != u.atomFloat || v->child_size != sizeof(float)) return nullptr;
    if (size - sizeof(LV2_Atom_Vector_Body) != static_cast<uint32_t>(count) * sizeof(float)) return nullptr;
    // The floats follow the 8-byte vector header directly. The result points into the caller's
    // buffer and is good only as long as that buffer is; nothing is copied.
    const auto* values = reinterpret_cast<const float*>(v + 1);
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return nullptr;
    return values;
}

// A number as an int32_t, 0 for one outside its range (a cast would be undefined).
int32_t wholeNumber(double v) {
    // Both limits are exact as doubles. A fraction is cut towards zero, so 1.9 gives 1, and a NaN
    // fails both comparisons and gives 0.
    return v >= static_cast<double>(INT32_MIN) && v <= static_cast<double>(INT32_MAX) ? static_cast<int32_t>(v) : 0;
}

// A NaN would pass both comparisons and come out unchanged, so what goes in must already have been
// through numberOf or floatsOf, which refuse it.
float heldStep(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// At most kProgramNameSize - 1 bytes of text, never cutting a UTF-8 sequence.
size_t nameLength(const char* text, size_t available) {
    // One byte of kProgramNameSize is left for the terminator. The text may lack one itself, since
    // strnlen stops at available.
    size_t length = strnlen(text, available < kProgramNameSize - 1 ? available : kProgramNameSize - 1);
    // text[length] is the first byte left out, and testing length < available first keeps that
    // read inside the text. A byte of the form 10xxxxxx continues a character, so the cut is
    // inside one. If the limit falls after two bytes of a three-byte character, the loop steps
    // back two, onto its lead byte, and the whole character is dropped.
    if (length == kProgramNameSize - 1 && length < available && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

// The host's transport between its messages: it sends time:Position only
// when something changes, so the position runs on by the frames played.
struct Transport {
    // Set by the first time:Position and cleared by activate(). Until then the engine is given a
    // tempo but no transport or position.
    bool known = false;
    double position = 0.0;  // quarter notes
    float tempo = kFreeRunningTempo;  // quarter notes per minute
    float speed = 0.0f;
    float beatsPerBar = 4.0f;
    float beatUnit = 4.0f;

    HostTime hostTime() const {
        HostTime t;
        t.hasTempo = true;
        t.tempo = tempo;
        if (known) {
            t.hasTransport = true;
            // A negative speed counts as playing too, and advance() then moves the position
            // backwards.
            t.playing = speed != 0.0f;
            t.hasPpqPos = true;
            t.ppqPos = position;
        }
        return t;
    }

    // Must be called with the frames just played and after the engine has used the old position.
    // At 120 quarter notes per minute, speed 1 and 48000 Hz, 24000 frames add 24000 * 120 / (60 *
    // 48000) = 1 quarter note.
    void advance(uint32_t frames, double sampleRate) {
        if (known && speed != 0.0f)
            position += static_cast<double>(frames) * static_cast<double>(speed) * static_cast<double>(tempo) /
                        (kSecondsPerMinute * sampleRate);
    }
};

// One instance of the plug-in. Control ports and atom messages change the record, the transport
// and the clipboard; each change the editor must hear of also sets a dirty flag, and
// writeReports() turns the flags into patch:Set messages at the end of run(). The engine reads the
// record slice by slice in play(), so a change counts from the next slice on.
class Lv2Gate {
public:
    Lv2Gate(double rate, const LV2_URID_Map* map) : urids(map), sampleRate(rate) {
        engine.setEdition(kStereoEngine);
        clipboard.setDefaults();
        // This only maps the forge's own types. The forge has no buffer until run() gives it the
        // notify port's, so nothing may be written with it outside run().
        lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(map));
    }

    // Only the pointer is kept, and it is read afresh in each run(). A port number past the table
    // is ignored, and a port never connected stays null, which the readers of ports[] test for.
    void connect(uint32_t port, void* data) {
        if (port < kNumPorts) ports[port] = data;
    }

    // Playback starts afresh, with the position unknown until the host sends one. The record, the
    // clipboard and the pending reports stay, so a state restored earlier is kept.
    void activate() {
        engine.reset();
        transport = Transport{};
    }

    void run(uint32_t frames);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

private:
    void readControlPorts();
    void selectFromPort(int32_t pattern);
    void loadWorkingPattern();
    void play(uint32_t from, uint32_t to);
    void handleEvent(const LV2_Atom_Event& event);
    void takePosition(const LV2_Atom_Object* position);
    void takeSet(const LV2_Atom_Object* set);
    void takeGet(const LV2_Atom_Object* get);
    void markAll() {
        // Sets the low bit of every step and pattern; ten patterns give (1 << 10) - 1 = 0x3FF. The
        // 64-bit one matches the width of dirtySteps.
        dirtySteps = (uint64_t{1} << kStepsPerPattern) - 1;
        dirtyPatterns = (1u << kNumPatterns) - 1;
        dirtyName = dirtyClipboard = dirtyZoom = true;
    }
    void writeReports();
    void setName(const char* text, size_t available) {
        // Zero-filled, and nameLength() leaves at least the last byte alone, so the copy below
        // always ends in a terminator.
        char name[kProgramNameSize] = {};
        std::memcpy(name, text, nameLength(text, available));
        record.name.set(name);
    }
    // True if that many more bytes fit in the notify buffer. It has to be asked before a message
    // is begun, as a message cut short would leave a broken object in the sequence.
    bool room(uint32_t bytes) const { return forge.offset + bytes <= forge.size; }
    void beginSet(LV2_URID property, LV2_Atom_Forge_Frame& frame);
    void forgeFloats(const StepPattern& pattern);

    const Urids urids;
    const double sampleRate;
    void* ports[kNumPorts] = {};
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame notifyFrame{};  // the output sequence, open for the whole of run

    ProgramRecord record;
    StepPattern clipboard;
    GateEngine engine;
    Shared<int32_t> playingStep = 0;
    Transport transport;
    // Kept apart from record.patternIndex so that only a movement of the port selects a pattern,
    // not the mere fact that it holds a value. It starts at 0, so a port resting at 0 selects
    // nothing in the first block.
    int32_t portPattern = 0;  // the pattern port's value last acted on
    Shared<int32_t> editorZoom = kDefaultEditorZoom;  // saved beside the audio thread

    // What the atom output still has to tell.
    uint64_t dirtySteps = 0;
    uint32_t dirtyPatterns = 0;
    bool dirtyName = false;
    bool dirtyClipboard = false;
    bool dirtyZoom = false;
};

// Runs once per block, before any message, so control ports take effect at the block's first
// frame. The order of kControlPorts is the order of the ports: entry i is read from port
// kPortFirstControl + i. An unconnected port leaves its parameter alone, and a Percent port at 50
// gives 0.5.
void Lv2Gate::readControlPorts() {
    for (uint32_t i = 0; i < kNumControlPorts; ++i) {
        const auto* port = static_cast<const float*>(ports[kPortFirstControl + i]);
        if (!port) continue;
        const ControlPort& c = kControlPorts[i];
        const float value = *port;
        switch (c.parameter) {
            case kMix: record.mix = parameterOf(c.scale, value); break;
            case kVolumeSmooth: record.volumeSmooth = parameterOf(c.scale, value); break;
            case kFilterSmooth: record.filterSmooth = parameterOf(c.scale, value); break;
            case kFactor: record.factor = parameterOf(c.scale, value); break;
            case kShuffle: record.shuffle = parameterOf(c.scale, value); break;
            case kCutoff: record.cutoff = parameterOf(c.scale, value); break;
            case kResonance: record.resonance = parameterOf(c.scale, value); break;
            case kFilterMode: record.filterMode = parameterOf(c.scale, value); break;
            case kFilterSwitch: record.filterOn = parameterOf(c.scale, value); break;
            // The pattern is an index and not a 0 to 1 value, so it is rounded by portInteger()
            // and goes through the selection, which also loads the working steps.
            case kPattern: selectFromPort(portInteger(c.scale, value)); break;
            default: break;
        }
    }
}

void Lv2Gate::selectFromPort(int32_t pattern) {
    // Without this test each block would load the working pattern again and report all its steps,
    // even while the port stands still.
    if (pattern == portPattern) return;
    portPattern = pattern;
    pattern_edit::select(record, pattern);
    loadWorkingPattern();
}

void Lv2Gate::loadWorkingPattern() {
    // The lambda captures nothing, so the instance travels through the sink's self pointer.
    // Indices arrive as parameter numbers that begin at kEditStep0; taking that off gives the
    // step, 0 for the first.
    const auto write = [](void* self, int32_t index, float value) {
        auto* gate = static_cast<Lv2Gate*>(self);
        gate->record.working.value[index - kEditStep0] = value;
    };
    pattern_edit::loadWorking(record, StepSink{write, this});
    dirtySteps = (uint64_t{1} << kStepsPerPattern) - 1;
}

// Renders the frames from from up to, but not including, to. An empty slice returns at once, so
// several messages at one frame cost no engine call.
void Lv2Gate::play(uint32_t from, uint32_t to) {
    if (to <= from) return;
    const float* in[2] = {static_cast<const float*>(ports[kPortInLeft]), static_cast<const float*>(ports[kPortInRight])};
    float* out[2] = {static_cast<float*>(ports[kPortOutLeft]), static_cast<float*>(ports[kPortOutRight])};
    // The ports point at the start of the block, so each is moved on to the slice. Null is left
    // null, since an offset would make it look connected.
    for (auto& p : in)
        if (p) p += from;
    for (auto& p : out)
        if (p) p += from;
    const uint32_t frames = to - from;
    engine.processBlock(record, transport.hostTime(), static_cast<float>(sampleRate),
                        AudioBuffers{in, out, static_cast<int32_t>(frames)}, OutputMode::Replacing, playingStep);
    // Has to follow processBlock(): the engine is given the position of the slice's first frame,
    // and the next slice starts where this one ended.
    transport.advance(frames, sampleRate);
}

void Lv2Gate::run(uint32_t frames) {
    auto* notify = static_cast<LV2_Atom_Sequence*>(ports[kPortNotify]);
    if (notify) {
        // On entry the host has put the capacity of the notify buffer in atom.size. It must be
        // read here, before the sequence head below overwrites it with the size written so far.
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(notify), notify->atom.size);
        lv2_atom_forge_sequence_head(&forge, &notifyFrame, 0);
    }
    // Comes before the messages, so when the pattern port moves and a step is set in the same
    // block, the step lands in the newly selected pattern.
    readControlPorts();

    uint32_t done = 0;
    if (const auto* control = static_cast<const LV2_Atom_Sequence*>(ports[kPortControl])) {
        LV2_ATOM_SEQUENCE_FOREACH(control, event) {
            // Each message takes effect at its own frame.
            const int64_t at = event->time.frames;
            // Times outside the block are held to its ends. With 256 frames and messages at 64, 64
            // and 200, the slices are 0 to 64, 64 to 200 and 200 to 256, and both messages at 64
            // are handled between the first two. A message earlier than done is handled at once,
            // as played frames can't be redone.
            const uint32_t frame = at < 0 ? 0 : (at > static_cast<int64_t>(frames) ? frames : static_cast<uint32_t>(at));
            if (frame > done) {
                play(done, frame);
                done = frame;
            }
            handleEvent(*event);
        }
    }
    play(done, frames);

    // The engine counts steps from 0 and the port from 1. The port gets one value per block, the
    // step after the last slice.
    if (auto* step = static_cast<float*>(ports[kPortStep])) *step = static_cast<float>(playingStep.load() + 1);
    if (notify) {
        // Left to the end so that changes from this block's ports and messages go out in the same
        // block. The pop then closes the sequence opened at the top.
        writeReports();
        lv2_atom_forge_pop(&forge, &notifyFrame);
    }
}

void Lv2Gate::handleEvent(const LV2_Atom_Event& event) {
    // Blank is the older type for an object and has the same layout, so both are read alike. An
    // object of another otype is passed over without an answer.
    if (event.body.type != urids.atomObject && event.body.type != urids.atomBlank) return;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event.body);
    if (object->body.otype == urids.timePosition) takePosition(object);
    else if (object->body.otype == urids.patchSet) takeSet(object);
    else if (object->body.otype == urids.patchGet) takeGet(object);
}

// A message may carry only some of the keys, and whatever it leaves out keeps its last value. The
// order below matters: the beat unit is needed for the tempo and the position, the beats per bar
// for the bar count, and the tempo for a position given in frames.
void Lv2Gate::takePosition(const LV2_Atom_Object* position) {
    const LV2_Atom* bar = nullptr;
    const LV2_Atom* barBeat = nullptr;
    const LV2_Atom* beatsPerBar = nullptr;
    const LV2_Atom* beatUnit = nullptr;
    const LV2_Atom* bpm = nullptr;
    const LV2_Atom* speed = nullptr;
    const LV2_Atom* frame = nullptr;
    lv2_atom_object_get(position, urids.timeBar, &bar, urids.timeBarBeat, &barBeat, urids.timeBeatsPerBar,
                        &beatsPerBar, urids.timeBeatUnit, &beatUnit, urids.timeBeatsPerMinute, &bpm, urids.timeSpeed,
                        &speed, urids.timeFrame, &frame, 0);
    double v = 0.0;
    if (numberOf(urids, beatsPerBar, v) && v > 0.0) transport.beatsPerBar = static_cast<float>(v);
    // Refusing zero here keeps the division below from giving an infinite tempo and position.
    if (numberOf(urids, beatUnit, v) && v > 0.0) transport.beatUnit = static_cast<float>(v);
    // A beat of the host is a beatUnit note; the engine counts quarter notes.
    const double quartersPerBeat = kQuarterNote / static_cast<double>(transport.beatUnit);
    // In 6/8 the beat unit is 8, so a beat is 4 / 8 = 0.5 quarter notes and 120 beats per minute
    // become a tempo of 60.
    if (numberOf(urids, bpm, v) && v > 0.0) transport.tempo = static_cast<float>(v * quartersPerBeat);
    if (numberOf(urids, speed, v)) transport.speed = static_cast<float>(v);
    double b = 0.0;
    double beat = 0.0;
    // Bar and beat are preferred. In 6/8, bar 2 and beat 3 give (2 * 6 + 3) * 0.5 = 7.5 quarter
    // notes. A beat alone is counted as if in bar 0, and frames are used last: 48000 of them at
    // 48000 Hz and tempo 120 are 2 quarter notes. With none of these the position runs on from
    // where it was.
    if (numberOf(urids, bar, b) && numberOf(urids, barBeat, beat)) {
        transport.position = (b * static_cast<double>(transport.beatsPerBar) + beat) * quartersPerBeat;
    } else if (numberOf(urids, barBeat, beat)) {
        transport.position = beat * quartersPerBeat;
    } else if (numberOf(urids, frame, v)) {
        transport.position = v * static_cast<double>(transport.tempo) / (kSecondsPerMinute * sampleRate);
    }
    transport.known = true;
}

// Handles one property per message; the step, pattern and other keys are tried in turn, and a
// value of the wrong type changes nothing. What is stored is marked dirty as well, so the sender
// gets back the value as held, not as sent.
void Lv2Gate::takeSet(const LV2_Atom_Object* set) {
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(set, urids.patchProperty, &property, urids.patchValue, &value, 0);
    if (!property || property->type != urids.atomUrid || !value) return;
    const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    double number = 0.0;
    for (int32_t e = 0; e < kStepsPerPattern; ++e) {
        if (key != urids.step[e]) continue;
        if (!numberOf(urids, value, number)) return;
        // A working step is the selected pattern's step too, as the editor sets it.
        const float v = heldStep(static_cast<float>(number));
        pattern_edit::edited(record).value[e] = v;
        record.working.value[e] = v;
        dirtySteps |= uint64_t{1} << e;
        dirtyPatterns |= 1u << record.patternIndex.load();
        return;
    }
    for (int32_t p = 0; p < kNumPatterns; ++p) {
        if (key != urids.pattern[p]) continue;
        // The body of an atom starts right after its header, hence value + 1. The vector must hold
        // exactly one pattern, and it is checked as a whole before any step is written.
        const float* values = floatsOf(urids, value->type, value + 1, value->size, kStepsPerPattern);
        if (!values) return;
        for (int32_t e = 0; e < kStepsPerPattern; ++e) record.stored[p].value[e] = heldStep(values[e]);
        dirtyPatterns |= 1u << p;
        return;
    }
    if (key == urids.name && value->type == urids.atomString) {
        setName(static_cast<const char*>(LV2_ATOM_BODY_CONST(value)), value->size);
        dirtyName = true;
    } else if (key == urids.editorZoom && numberOf(urids, value, number)) {
        // The zoom kept is the one knownEditorZoom() returns, and the report carries that value,
        // which need not be the number asked for.
        editorZoom = knownEditorZoom(wholeNumber(number));
        dirtyZoom = true;
    } else if (key == urids.operation && numberOf(urids, value, number)) {
        const int32_t tag = wholeNumber(number);
        // True means the selected pattern was changed, so the working steps are loaded again and
        // the pattern is reported. Copying is tested on its own below because it concerns the
        // clipboard.
        if (pattern_edit::runButton(record, clipboard, tag)) {
            loadWorkingPattern();
            dirtyPatterns |= 1u << record.patternIndex.load();
        }
        if (tag == kCopyPattern) dirtyClipboard = true;
    }
}

// Only marks what was asked for; the answer is written by writeReports() at the end of the same
// run(). A patch:Get without a property asks for everything.
void Lv2Gate::takeGet(const LV2_Atom_Object* get) {
    const LV2_Atom* property = nullptr;
    lv2_atom_object_get(get, urids.patchProperty, &property, 0);
    if (!property) {
        markAll();
        return;
    }
    if (property->type != urids.atomUrid) return;
    const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    for (int32_t e = 0; e < kStepsPerPattern; ++e)
        if (key == urids.step[e]) dirtySteps |= uint64_t{1} << e;
    for (int32_t p = 0; p < kNumPatterns; ++p)
        if (key == urids.pattern[p]) dirtyPatterns |= 1u << p;
    if (key == urids.name) dirtyName = true;
    if (key == urids.clipboard) dirtyClipboard = true;
    if (key == urids.editorZoom) dirtyZoom = true;
}

// An event of a patch:Set with its property and value, the value's bytes aside.
constexpr uint32_t kSetOverhead = 128;

// Leaves the object open right after the value key: the caller must write exactly one value and
// then pop frame. Time, object head, two keys and the property take 8 + 16 + 8 + 16 + 8 = 56
// bytes, and a float atom 16 more, so kSetOverhead leaves slack. Each event is stamped with frame
// 0, which keeps the sequence's times in order.
void Lv2Gate::beginSet(LV2_URID property, LV2_Atom_Forge_Frame& frame) {
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_object(&forge, &frame, 0, urids.patchSet);
    lv2_atom_forge_key(&forge, urids.patchProperty);
    lv2_atom_forge_urid(&forge, property);
    lv2_atom_forge_key(&forge, urids.patchValue);
}

void Lv2Gate::forgeFloats(const StepPattern& pattern) {
    float values[kStepsPerPattern];
    for (int32_t e = 0; e < kStepsPerPattern; ++e) values[e] = pattern.value[e];
    lv2_atom_forge_vector(&forge, sizeof(float), urids.atomFloat, kStepsPerPattern, values);
}

// What is left for lack of room goes out in the next block.
void Lv2Gate::writeReports() {
    // A flag is cleared only once its message is written, which is what carries the rest over to
    // the next block. Steps go first, so in a small buffer they are served before the larger
    // pattern vectors.
    LV2_Atom_Forge_Frame frame;
    for (int32_t e = 0; e < kStepsPerPattern; ++e) {
        if (!(dirtySteps >> e & 1u) || !room(kSetOverhead)) continue;
        beginSet(urids.step[e], frame);
        lv2_atom_forge_float(&forge, record.working.value[e]);
        lv2_atom_forge_pop(&forge, &frame);
        dirtySteps &= ~(uint64_t{1} << e);
    }
    constexpr uint32_t kVectorBytes = kSetOverhead + kStepsPerPattern * sizeof(float);
    for (int32_t p = 0; p < kNumPatterns; ++p) {
        if (!(dirtyPatterns >> p & 1u) || !room(kVectorBytes)) continue;
        beginSet(urids.pattern[p], frame);
        forgeFloats(record.stored[p]);
        lv2_atom_forge_pop(&forge, &frame);
        dirtyPatterns &= ~(1u << p);
    }
    if (dirtyClipboard && room(kVectorBytes)) {
        beginSet(urids.clipboard, frame);
        forgeFloats(clipboard);
        lv2_atom_forge_pop(&forge, &frame);
        dirtyClipboard = false;
    }
    if (dirtyName && room(kSetOverhead + kProgramNameSize)) {
        char name[kProgramNameSize];
        record.name.get(name);
        beginSet(urids.name, frame);
        // The length is given without the terminator, which the forge adds itself.
        lv2_atom_forge_string(&forge, name, static_cast<uint32_t>(std::strlen(name)));
        lv2_atom_forge_pop(&forge, &frame);
        dirtyName = false;
    }
    if (dirtyZoom && room(kSetOverhead)) {
        beginSet(urids.editorZoom, frame);
        lv2_atom_forge_int(&forge, editorZoom.load());
        lv2_atom_forge_pop(&forge, &frame);
        dirtyZoom = false;
    }
}

// The state: the version, the working pattern, the ten stored patterns (one
// vector, pattern by pattern), the clipboard, the selected pattern, the name
// and the editor's zoom.
LV2_State_Status Lv2Gate::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // Builds the body of an atom vector, its header and then the floats, the form floatsOf()
    // accepts on restore. Patterns follow one another, so step e of pattern 2 is at 2 *
    // kStepsPerPattern + e.
    const auto storeFloats = [&](LV2_URID key, const StepPattern* patterns, int32_t count) {
        std::vector<unsigned char> bytes(sizeof(LV2_Atom_Vector_Body) + count * kStepsPerPattern * sizeof(float));
        const LV2_Atom_Vector_Body head{sizeof(float), urids.atomFloat};
        std::memcpy(bytes.data(), &head, sizeof head);
        auto* values = reinterpret_cast<float*>(bytes.data() + sizeof head);
        for (int32_t p = 0; p < count; ++p)
            for (int32_t e = 0; e < kStepsPerPattern; ++e) values[p * kStepsPerPattern + e] = patterns[p].value[e];
        return store(handle, key, bytes.data(), bytes.size(), urids.atomVector, flags);
    };
    const int32_t version = kLv2StateVersion;
    const int32_t selected = record.patternIndex.load();
    const int32_t zoom = editorZoom.load();
    char name[kProgramNameSize];
    record.name.get(name);
    // The first store that fails ends the chain: each later one is skipped and its status is
    // returned to the host.
    LV2_State_Status status = store(handle, urids.stateVersion, &version, sizeof version, urids.atomInt, flags);
    if (status == LV2_STATE_SUCCESS) status = storeFloats(urids.working, &record.working, 1);
    if (status == LV2_STATE_SUCCESS) status = storeFloats(urids.stored, record.stored, kNumPatterns);
    if (status == LV2_STATE_SUCCESS) status = storeFloats(urids.clipboard, &clipboard, 1);
    if (status == LV2_STATE_SUCCESS)
        status = store(handle, urids.selected, &selected, sizeof selected, urids.atomInt, flags);
    // Stored with its terminator, hence the + 1. On restore nameLength() stops at that byte, so it
    // doesn't become part of the name.
    if (status == LV2_STATE_SUCCESS) status = store(handle, urids.name, name, std::strlen(name) + 1, urids.atomString, flags);
    if (status == LV2_STATE_SUCCESS) status = store(handle, urids.editorZoom, &zoom, sizeof zoom, urids.atomInt, flags);
    return status;
}

LV2_State_Status Lv2Gate::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    // A property the state lacks shows as null data, which lets the code below tell missing from
    // malformed.
    struct Value {
        const void* data = nullptr;
        size_t size = 0;
        uint32_t type = 0;
    };
    const auto get = [&](LV2_URID key) {
        Value v;
        uint32_t flags = 0;
        v.data = retrieve(handle, key, &v.size, &v.type, &flags);
        return v;
    };
    // Takes a 32-bit integer, or a 64-bit one that fits in 32 bits. On false out is untouched.
    // Copying by memcpy asks nothing of the alignment of the host's data.
    const auto integer = [&](const Value& v, int32_t& out) {
        if (v.data && v.type == urids.atomInt && v.size == sizeof(int32_t)) {
            std::memcpy(&out, v.data, sizeof out);
            return true;
        }
        if (v.data && v.type == urids.atomLong && v.size == sizeof(int64_t)) {
            int64_t wide = 0;
            std::memcpy(&wide, v.data, sizeof wide);
            if (wide < INT32_MIN || wide > INT32_MAX) return false;
            out = static_cast<int32_t>(wide);
            return true;
        }
        return false;
    };
    const auto floats = [&](const Value& v, int32_t count) {
        return floatsOf(urids, v.type, v.data, static_cast<uint32_t>(v.size), count);
    };

    // Everything is checked before anything is taken: a refused state leaves the program as it was.
    int32_t version = 0;
    if (!integer(get(urids.stateVersion), version)) return LV2_STATE_ERR_NO_PROPERTY;
    if (version != kLv2StateVersion) return LV2_STATE_ERR_UNKNOWN;
    const float* working = floats(get(urids.working), kStepsPerPattern);
    const float* stored = floats(get(urids.stored), kNumStored);
    const Value name = get(urids.name);
    if (!working || !stored) return LV2_STATE_ERR_BAD_TYPE;
    if (!name.data || name.type != urids.atomString) return LV2_STATE_ERR_BAD_TYPE;
    // Optional: a state without them keeps the instance's own.
    const Value clip = get(urids.clipboard);
    const float* clipValues = clip.data ? floats(clip, kStepsPerPattern) : nullptr;
    if (clip.data && !clipValues) return LV2_STATE_ERR_BAD_TYPE;
    int32_t selected = record.patternIndex.load();
    const Value selectedValue = get(urids.selected);
    if (selectedValue.data && (!integer(selectedValue, selected) || selected < 0 || selected >= kNumPatterns))
        return LV2_STATE_ERR_BAD_TYPE;
    int32_t zoom = editorZoom.load();
    const Value zoomValue = get(urids.editorZoom);
    if (zoomValue.data && !integer(zoomValue, zoom)) return LV2_STATE_ERR_BAD_TYPE;

    // From here on nothing can refuse the state. Each value is still held to 0 to 1, as floatsOf()
    // checks only that it is finite.
    for (int32_t e = 0; e < kStepsPerPattern; ++e) record.working.value[e] = heldStep(working[e]);
    // Undoes the layout of save(): the quotient of k is the pattern and the remainder its step.
    for (int32_t k = 0; k < kNumStored; ++k)
        record.stored[k / kStepsPerPattern].value[k % kStepsPerPattern] = heldStep(stored[k]);
    if (clipValues)
        for (int32_t e = 0; e < kStepsPerPattern; ++e) clipboard.value[e] = heldStep(clipValues[e]);
    const auto* text = static_cast<const char*>(name.data);
    setName(text, name.size);
    // The host sets the pattern port to the same pattern; that is no new selection.
    record.patternIndex = selected;
    // Otherwise the next run() would take the port's value for a movement and load the working
    // pattern over the one just restored. If the port does hold another pattern, that one is
    // selected then.
    portPattern = selected;
    editorZoom = knownEditorZoom(zoom);
    // Nothing is sent from here; the next run() with a notify port reports the whole program, so
    // an open editor catches up.
    markAll();
    return LV2_STATE_SUCCESS;
}

// --- The descriptor --------------------------------------------------------

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    const LV2_URID_Map* map = nullptr;
    // The feature list ends with a null entry and may itself be null. Without a URID map no atom
    // type can be recognised, so the instance is refused below.
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) map = static_cast<const LV2_URID_Map*>(features[i]->data);
    // Written as !(rate > 0.0) so that a NaN is refused along with zero and negative rates. The
    // rate is a divisor in the transport's arithmetic.
    if (!map || !(rate > 0.0) || !std::isfinite(rate)) return nullptr;
    return new (std::nothrow) Lv2Gate(rate, map);
}

Lv2Gate* self(LV2_Handle h) { return static_cast<Lv2Gate*>(h); }

void connectPort(LV2_Handle h, uint32_t port, void* data) { self(h)->connect(port, data); }
void activate(LV2_Handle h) { self(h)->activate(); }
void run(LV2_Handle h, uint32_t frames) { self(h)->run(frames); }
// Nothing to undo: activate() does the resetting when the host starts again.
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle h) { delete self(h); }

LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const*) {
    return self(h)->save(store, handle);
}

LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const*) {
    return self(h)->restore(retrieve, handle);
}

const void* extensionData(const char* uri) {
    // Static, because the host goes on using the pointer after this call. The names save and
    // restore mean the two free functions above, which drop the flags and features and pass the
    // call on to the instance.
    static const LV2_State_Interface state{save, restore};
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    return nullptr;
}

const LV2_Descriptor kDescriptor{lv2uri::kPlugin, instantiate, connectPort, activate, run, deactivate, cleanup,
                                 extensionData};

}  // namespace

// A host asks for 0, 1 and so on until it gets null, so answering index 0 alone announces a single
// plug-in.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
