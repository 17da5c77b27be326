/*
 * Stress-tests one VST 2 plug-in and prints a line per check; the exit status tells whether one of
 * them failed. validate() reads the options into a Context, opens the library once, confirms that
 * the effect's counts are usable and then hands the Context and a shared Report to the check
 * functions in turn. Checks get instances from fresh() and render through run(), which puts
 * guarded buffers around each block and returns the outputs for comparison. In-process checks
 * depend on the tool surviving the calls, while the riskier host behaviours go through
 * inChildProcess(), whose Outcome record() turns into a report line.
 */
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <functional>
#include <thread>

#if !defined(_WIN32)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/commands.h"
#include "tools/lumaslice/demo_loop.h"
#include "tools/lumaslice/editor_window.h"
#include "tools/lumaslice/host_options.h"
#include "tools/lumaslice/plugin_host.h"

namespace {

// The defaults named in these help texts are repeated as arguments in validate(), so change both
// together. "no-editor" leaves out the two child-process editor checks as well as the plain
// cycles.
const std::vector<OptionSpec> kValidateOptions = {
    {"quick", nullptr, "a shorter sweep that stays within a minute (for CI)"},
    {"tolerance", "X", "largest difference allowed between call forms and repeated renders (default 0)"},
    {"seed", "N", "seed of the random automation (default 1)"},
    {"no-editor", nullptr, "skip the editor cycles"},
};

// Lumaslice adds n * 0.0000004, n from 0 to 32767, to channel 0 of replacing output.
constexpr double kLumasliceNoise = 32767 * 0.0000004;
// An odd value that audio output is unlikely to hit by chance. guardsIntact() compares its bytes,
// so even a write that changes only the last bit shows.
constexpr float kCanary = -12345.678f;
// Frames of canary on each side of a channel. A stray write that lands further out than this is
// not seen by guardsIntact().
constexpr int kGuard = 64;

// Prints results as they come and counts them by kind. Only the failed count reaches the exit
// status; warnings and skips are for the reader.
class Report {
public:
    Report() = default;
    void pass(const std::string& name, const std::string& detail = {}) { line("PASS", name, detail); ++passed_; }
    void fail(const std::string& name, const std::string& detail) { line("FAIL", name, detail); ++failed_; }
    void warn(const std::string& name, const std::string& detail) { line("WARN", name, detail); ++warned_; }
    void skip(const std::string& name, const std::string& detail) { line("SKIP", name, detail); ++skipped_; }
    // The detail is printed for either result, so callers pick the text beforehand, usually a
    // summary when the problem string is empty and the problem itself otherwise.
    void check(bool ok, const std::string& name, const std::string& detail) { ok ? pass(name, detail) : fail(name, detail); }
    int failed() const { return failed_; }
    void summary() const {
        std::printf("\n%d passed, %d failed, %d warnings, %d skipped\n", passed_, failed_, warned_, skipped_);
    }

private:
    void line(const char* status, const std::string& name, const std::string& detail) {
        std::printf("%-4s  %-34s %s\n", status, name.c_str(), detail.c_str());
        // Flushed line by line, because a plug-in that crashes in this process takes the tool with
        // it. The last line printed then tells which check had finished, so the crash lies in the
        // one after it.
        std::fflush(stdout);
    }
    int passed_ = 0, failed_ = 0, warned_ = 0, skipped_ = 0;
};

// gnu_printf: MinGW takes plain printf for msvcrt's formats, which lack %zu.
#if defined(__clang__)
#define LUMASLICE_PRINTF_FORMAT printf
#else
#define LUMASLICE_PRINTF_FORMAT gnu_printf  // MinGW's C99 printf
#endif
// The attribute lets the compiler check the arguments against the format string (parameter 1,
// arguments from 2 on). Strings must therefore be passed as c_str(), not as std::string.
std::string fmt(const char* format, ...) __attribute__((format(LUMASLICE_PRINTF_FORMAT, 1, 2)));
std::string fmt(const char* format, ...) {
    // vsnprintf cuts the text at 511 characters and still terminates it, so a long path or message
    // is shortened and cannot overrun the buffer.
    char b[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(b, sizeof b, format, args);
    va_end(args);
    return b;
}

// Channel buffers with canaries before and after the frames a call may touch.
class GuardedBuffers {
public:
    // Each channel is a separate vector of guard, frames, guard. With 512 frames it holds 640
    // floats, and the pointer given to the plug-in is element 64, so index -1 and index 512 both
    // hit a canary.
    GuardedBuffers(int channels, int32_t frames) : frames_(frames) {
        // At least one channel exists even when the effect reports none, so ptrs() and channel(0)
        // stay usable. Code that needs the real count must use the effect's numbers, not
        // channels().
        for (int c = 0; c < std::max(channels, 1); ++c) data_.emplace_back(static_cast<size_t>(frames + 2 * kGuard), kCanary);
        // Taken in a second loop, once data_ is complete. The pointers refer to the inner vectors'
        // storage, which must not be resized afterwards.
        for (auto& d : data_) ptrs_.push_back(d.data() + kGuard);
    }
    float** ptrs() { return ptrs_.data(); }
    float* channel(int c) { return ptrs_[static_cast<size_t>(c)]; }
    int channels() const { return static_cast<int>(data_.size()); }
    // Touches only the frames between the guards, so the canaries survive a fill.
    void fill(float v) {
        for (auto* p : ptrs_) std::fill_n(p, frames_, v);
    }
    bool guardsIntact() const {
        for (const auto& d : data_)
            for (int i = 0; i < kGuard; ++i)
                if (std::memcmp(&d[static_cast<size_t>(i)], &kCanary, 4) != 0 ||
                    std::memcmp(&d[static_cast<size_t>(kGuard + frames_ + i)], &kCanary, 4) != 0)
                    return false;
        return true;
    }

private:
    int32_t frames_;
    std::vector<std::vector<float>> data_;
    std::vector<float*> ptrs_;
};

using Signal = float (*)(int64_t frame);
// 0.0627 radians per frame is a cycle of about 100 frames, close to 440 Hz at 44.1 kHz. The pitch
// is tied to frames, not seconds, so it moves with the sample rate.
float sine(int64_t i) { return 0.5f * static_cast<float>(std::sin(static_cast<double>(i) * 0.0627)); }

// Settings shared by the checks, filled in by validate() and passed on as const. Sharing the
// library pointer keeps the plug-in loaded for as long as a check may create instances.
struct Context {
    std::shared_ptr<PluginLibrary> library;
    HostProfile profile;
    Transport transport;
    bool quick = false;
    double tolerance = 0.0;
    uint32_t seed = 1;
};

// Builds a new instance for a check, so that no instance state carries over from an earlier one.
// Only what the loaded library itself keeps globally is shared between them.
std::unique_ptr<PluginInstance> fresh(const Context& ctx, double rate = 44100.0) {
    // A copy, so that the transport and the plug-in agree on the rate without changing the shared
    // Context.
    Transport t = ctx.transport;
    t.sampleRate = rate;
    auto p = std::make_unique<PluginInstance>(ctx.library, ctx.profile, t);
    p->setSampleRate(rate);
    return p;
}

// Renders `frames` frames of `signal` in blocks from `sizes`; returns channel 0..n
// outputs concatenated. Sets `problem` to the first fault seen.
struct RunResult {
    // One vector per output, with at least one entry even if the effect has no outputs; that entry
    // then stays empty.
    std::vector<std::vector<float>> out;
    std::string problem;
};

// Goes through a full host cycle: block size, resume, blocks, suspend. The instance can be run
// again afterwards, which the sample rate and NaN checks use. `sizes` must not be empty, and it
// needs a non-zero entry when `frames` is above 0, or the loop would not advance.
RunResult run(PluginInstance& p, const Transport& transport, int64_t frames, const std::vector<int32_t>& sizes, Signal signal,
              bool replacing, float outPrefill = 0.0f, float ch1Prefill = 0.0f) {
    AEffect* e = p.effect();
    RunResult r;
    r.out.assign(static_cast<size_t>(std::max(e->numOutputs, 1)), {});
    // The plug-in is told the largest block it will meet, and before resume(), since it may set up
    // its buffers for that size. The lower limit of 1 covers the run whose only size is 0.
    int32_t largest = std::max(1, *std::max_element(sizes.begin(), sizes.end()));
    p.setBlockSize(largest);
    p.resume();
    int64_t done = 0;
    size_t k = 0;
    // The second half lets a block of 0 frames through when nothing is left to render. With frames
    // 0 and sizes {0} it gives exactly one process call of length 0; without it that size would
    // not be tested.
    while (done < frames || (done == frames && k < sizes.size() && sizes[k] == 0)) {
        // The sizes repeat in a cycle and the last block is cut to what remains. 8192 frames in
        // blocks of 17 make 481 full blocks (8177 frames) and one of 15.
        int32_t n = static_cast<int32_t>(std::min<int64_t>(sizes[k % sizes.size()], frames - done));
        ++k;
        // New buffers for each block, sized to exactly n frames. Buffers kept at the largest size
        // would hide a write just past the end of a short block.
        GuardedBuffers in(e->numInputs, n), out(e->numOutputs, n);
        for (int c = 0; c < in.channels(); ++c)
            for (int32_t i = 0; i < n; ++i) in.channel(c)[i] = signal(done + i);
        out.fill(outPrefill);
        // Gives the second output its own starting value, so that checkCallForms() can tell
        // whether an accumulating call left that channel alone.
        if (out.channels() > 1 && ch1Prefill != 0.0f) std::fill_n(out.channel(1), n, ch1Prefill);
        // Set before the process call so that the plug-in reads the position of this block; the
        // second argument is true only while no frames have been rendered yet.
        p.setTimeInfo(transport.timeInfoAfter(done, done == 0));
        p.process(in.ptrs(), out.ptrs(), n, replacing);
        // Only the first fault is kept. Rendering goes on after it, so the outputs still have
        // their full length.
        if (r.problem.empty() && !out.guardsIntact())
            r.problem = fmt("wrote outside the %d frames of the block at frame %lld", n, static_cast<long long>(done));
        if (r.problem.empty() && !in.guardsIntact())
            r.problem = fmt("wrote outside the input buffers at frame %lld", static_cast<long long>(done));
        // Loops over the effect's own output count, because `out` has one spare channel when that
        // count is 0.
        for (int c = 0; c < e->numOutputs; ++c) r.out[static_cast<size_t>(c)].insert(r.out[static_cast<size_t>(c)].end(), out.channel(c), out.channel(c) + n);
        done += n;
        if (n == 0 && done >= frames) break;
    }
    p.suspend();
    return r;
}

// Finds the first NaN or infinity, channel by channel, and returns an empty string when there is
// none. Channel 0 is read to its end first, so the frame named need not be the earliest in time.
std::string firstNonFinite(const RunResult& r) {
    for (size_t c = 0; c < r.out.size(); ++c)
        for (size_t i = 0; i < r.out[c].size(); ++i)
            if (!std::isfinite(r.out[c][i])) return fmt("output %zu frame %zu is %g", c, i, static_cast<double>(r.out[c][i]));
    return {};
}

// ---- the checks ---------------------------------------------------------------

void checkInstances(const Context& ctx, Report& report) {
    // The second number counts instances alive at the same moment, which brings out state that
    // instances share by mistake and that opening them one by one would not show.
    const int serial = ctx.quick ? 16 : 128, together = ctx.quick ? 8 : 32;
    try {
        // The returned pointer is dropped at once, so each pass opens and closes an instance.
        for (int i = 0; i < serial; ++i) fresh(ctx);
        std::vector<std::unique_ptr<PluginInstance>> many;
        for (int i = 0; i < together; ++i) many.push_back(fresh(ctx));
        // Close in an order other than creation's.
        for (int i = 0; i < together; i += 2) many[static_cast<size_t>(i)].reset();
        // Closes those with odd numbers, which have been living next to closed neighbours.
        many.clear();
        report.pass("instances", fmt("%d opened and closed one by one, %d at once", serial, together));
    } catch (const ToolError& e) {
        report.fail("instances", e.what());
    }
}

// Sends requests that a careless host might send. Surviving them is the main result; on top of
// that, bad text or an impossible current program is a failure, while odd but harmless answers
// give warnings.
void checkDispatcher(const Context& ctx, Report& report) {
    auto p = fresh(ctx);
    AEffect* e = p->effect();
    // Requests whose pointer is unused may come with a null pointer.
    const int32_t nullSafe[] = {effGetProgram, effGetVu,         effSetSampleRate, effSetBlockSize, effIdentify,
                                effGetPlugCategory, effGetVendorVersion, effGetTailSize, effGetVstVersion,
                                effSetEditKnobMode, effBeginSetProgram, effEndSetProgram, effSetProcessPrecision,
                                effStartProcess, effStopProcess, effSetBypass, effEditIdle, effEditKeyDown, effEditKeyUp};
    for (int32_t op : nullSafe) {
        // These two requests carry their argument in opt or value instead of the pointer, so they
        // get ordinary settings; the others are sent with zeros.
        float opt = op == effSetSampleRate ? 44100.0f : 0.0f;
        intptr_t value = op == effSetBlockSize ? 512 : 0;
        p->dispatch(op, 0, value, nullptr, opt);
    }
    p->dispatch(effEditIdle);
    // Opcodes past the known ones answer 0 and must do nothing harmful.
    int unknownNonZero = 0;
    // 78 to 127 makes the 50 opcodes named in the message below.
    for (int32_t op = 78; op < 128; ++op)
        if (p->dispatch(op, 0, 0, nullptr, 0.0f) != 0) ++unknownNonZero;
    // Passes without a condition: a crash in one of the calls above would have ended the tool
    // before this line.
    report.pass("dispatcher null pointers", fmt("%zu requests without pointer, 50 unknown opcodes", std::size(nullSafe)));
    if (unknownNonZero) report.warn("dispatcher unknown opcodes", fmt("%d unknown opcodes answered non-zero", unknownNonZero));

    // Out-of-range indices where a host may send them.
    std::string problem;
    // Asks for a text in a buffer filled with 0x7f. A terminator has to turn up within the first
    // 256 bytes, and the 64 bytes behind them must keep their pattern.
    auto textCheck = [&](int32_t op, int32_t index, const char* what) {
        char buffer[256 + 64];
        std::memset(buffer, 0x7f, sizeof buffer);
        // An empty text to begin with, so a plug-in that ignores a bad index and writes nothing
        // passes.
        buffer[0] = 0;
        p->dispatch(op, index, 0, buffer);
        if (!std::memchr(buffer, 0, 256) && problem.empty()) problem = fmt("%s(%d) wrote no terminated text", what, index);
        for (size_t i = 256; i < sizeof buffer; ++i)
            if (buffer[i] != 0x7f && problem.empty()) problem = fmt("%s(%d) wrote past 256 bytes", what, index);
    };
    // One below the first index, the first one past the end, and one far past it. Results of the
    // parameter calls are not judged; the point is that they return.
    const int32_t badIndex[] = {-1, e->numParams, e->numParams + 1000};
    for (int32_t i : badIndex) {
        textCheck(effGetParamName, i, "param name");
        textCheck(effGetParamLabel, i, "param label");
        textCheck(effGetParamDisplay, i, "param display");
        p->dispatch(effCanBeAutomated, i);
        float v = p->getParameter(i);
        (void)v;
        p->setParameter(i, 0.5f);
    }
    const int32_t badProgram[] = {-1, e->numPrograms, e->numPrograms + 1000};
    // Kept apart from `problem` because a made-up program name only misleads a host, so it ends as
    // a warning instead of a failure.
    std::string misleading;
    for (int32_t i : badProgram) {
        char name[256 + 64];
        std::memset(name, 0, sizeof name);
        if (p->dispatch(effGetProgramNameIndexed, i, -1, name) != 0 && misleading.empty())
            misleading = fmt("a name of program %d, which does not exist, reported as given", i);
        p->dispatch(effSetProgram, 0, i);
        intptr_t now = p->dispatch(effGetProgram);
        // The plug-in may ignore the request or clamp it, but the current program must be a real
        // one afterwards. Without programs there is no valid answer to compare with.
        if (e->numPrograms > 0 && (now < 0 || now >= e->numPrograms) && problem.empty())
            problem = fmt("after a request for program %d the current program is %ld", i, static_cast<long>(now));
    }
    report.check(problem.empty(), "dispatcher out-of-range indices",
                 problem.empty() ? "parameters -1, n, n+1000; programs -1, n, n+1000" : problem);
    if (!misleading.empty()) report.warn("program names out of range", misleading);
}

// Writes four values to each parameter and reads back value, name, label and display, then steps
// through the programs. Unreadable numbers, unterminated texts and a program that was not selected
// are failures; long texts and rounded values are warnings.
void checkParameters(const Context& ctx, Report& report) {
    auto p = fresh(ctx);
    AEffect* e = p->effect();
    // A cap so that an effect with a huge parameter count cannot make the sweep endless.
    const int32_t count = std::min(e->numParams, 4096);
    std::string problem;
    // Both count single readings, not parameters: one parameter can add up to 12 long texts (4
    // values times 3 requests) and 4 values not kept.
    int longTexts = 0, notKept = 0;
    for (int32_t i = 0; i < count && problem.empty(); ++i) {
        const float original = p->getParameter(i);
        if (!std::isfinite(original)) problem = fmt("parameter %d reads %g", i, static_cast<double>(original));
        for (float v : {0.0f, 1.0f, 0.5f, 0.25f}) {
            p->setParameter(i, v);
            float back = p->getParameter(i);
            if (!std::isfinite(back) && problem.empty()) problem = fmt("parameter %d reads %g after %g", i, static_cast<double>(back), static_cast<double>(v));
            // An exact comparison is fair here, since 0, 0.25, 0.5 and 1 have exact float
            // representations. A difference comes from the plug-in, for instance from a parameter
            // with a few fixed steps.
            if (back != v) ++notKept;
            for (int32_t op : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
                char buffer[256];
                std::memset(buffer, 0x7f, sizeof buffer);
                p->dispatch(op, i, 0, buffer);
                const void* end = std::memchr(buffer, 0, sizeof buffer);
                if (!end && problem.empty()) problem = fmt("text of parameter %d (opcode %d) not terminated in 256 bytes", i, op);
                // The distance to the terminator is the text's length, and the limit includes the
                // terminator, so a text that just fills it already counts as long.
                if (end && static_cast<const char*>(end) - buffer >= kVstMaxParamStrLen) ++longTexts;
            }
        }
        // Puts the starting value back, so that the next parameter is tested with this one where
        // it was.
        p->setParameter(i, original);
    }
    report.check(problem.empty(), "parameter sweep", problem.empty() ? fmt("%d parameters, 4 values each", count) : problem);
    if (longTexts) report.warn("parameter texts", fmt("%d texts longer than 7 characters (hosts may cut them)", longTexts));
    if (notKept && ctx.quick == false) report.warn("parameter read-back", fmt("%d values read back differently (may be quantised)", notKept));

    problem.clear();
    for (int32_t prog = 0; prog < std::min(e->numPrograms, 1024) && problem.empty(); ++prog) {
        // Brackets the change in begin and end, as hosts do, before asking which program is now
        // selected.
        p->dispatch(effBeginSetProgram);
        p->dispatch(effSetProgram, 0, prog);
        p->dispatch(effEndSetProgram);
        if (p->dispatch(effGetProgram) != prog) problem = fmt("program %d selected, %ld reported", prog, static_cast<long>(p->dispatch(effGetProgram)));
        char name[256];
        std::memset(name, 0x7f, sizeof name);
        p->dispatch(effGetProgramName, 0, 0, name);
        if (!std::memchr(name, 0, sizeof name) && problem.empty()) problem = fmt("name of program %d not terminated", prog);
    }
    report.check(problem.empty(), "program changes", problem.empty() ? fmt("%d programs", e->numPrograms) : problem);
}

void checkBlocks(const Context& ctx, Report& report) {
    // Mixes powers of two with odd and prime sizes and with 0 and 1, which upset code that assumes
    // aligned or even blocks.
    std::vector<int32_t> sizes = ctx.quick ? std::vector<int32_t>{0, 1, 2, 3, 17, 64, 509, 4099, 8191, 8192}
                                           : std::vector<int32_t>{0, 1, 2, 3, 5, 17, 31, 64, 127, 255, 509, 512, 1000, 1023, 2047, 4099, 8191, 8192};
    for (bool replacing : {true, false}) {
        std::string problem;
        // Each size gets its own instance, so a failure belongs to that size alone and not to what
        // an earlier one left behind.
        for (int32_t n : sizes) {
            auto p = fresh(ctx);
            if (replacing && !p->effect()->processReplacing) break;
            if (!replacing && !p->effect()->process) break;
            // Four blocks at least, and 8192 frames at least: size 4099 renders 16396 frames, size
            // 3 renders 8192. Size 0 asks for no frames, which run() turns into a single empty
            // call.
            RunResult r = run(*p, ctx.transport, n == 0 ? 0 : std::max<int64_t>(n * 4, 8192), {n}, sine, replacing);
            if (!r.problem.empty()) problem = fmt("block %d: %s", n, r.problem.c_str());
            else if (auto nf = firstNonFinite(r); !nf.empty()) problem = fmt("block %d: %s", n, nf.c_str());
            if (!problem.empty()) break;
        }
        report.check(problem.empty(), replacing ? "block sizes (replacing)" : "block sizes (accumulating)",
                     problem.empty() ? fmt("%zu sizes from 0 to 8192, canaries intact", sizes.size()) : problem);
    }
    auto p = fresh(ctx);
    std::mt19937 rng(ctx.seed);
    std::vector<int32_t> varying;
    // The remainder of 8193 gives 0 to 8192 inclusive, and the seed makes the sequence repeatable.
    // With an average of about 4096, the 64 or 512 sizes roughly cover the frames rendered below
    // in one pass.
    for (int i = 0; i < (ctx.quick ? 64 : 512); ++i) varying.push_back(static_cast<int32_t>(rng() % 8193));
    RunResult r = run(*p, ctx.transport, ctx.quick ? 200000 : 2000000, varying, sine, true);
    std::string problem = r.problem.empty() ? firstNonFinite(r) : r.problem;
    report.check(problem.empty(), "changing block sizes", problem.empty() ? "random sizes 0 to 8192, canaries intact" : problem);
}

void checkSampleRates(const Context& ctx, Report& report) {
    std::vector<double> rates = ctx.quick ? std::vector<double>{8000, 44100, 96000, 384000}
                                          : std::vector<double>{8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000};
    std::string problem;
    // One instance goes through the whole list on purpose, so that changing the rate of a used
    // plug-in is tested too. Each run() ends in suspend(), so the next rate is set while
    // processing is stopped.
    auto p = fresh(ctx);
    for (double rate : rates) {
        p->setSampleRate(rate);
        Transport t = ctx.transport;
        t.sampleRate = rate;
        // Half a second at any rate: 11025 Hz gives 5512 frames, ten blocks of 512 and one of 392.
        RunResult r = run(*p, t, static_cast<int64_t>(rate / 2), {512}, sine, true);
        problem = r.problem.empty() ? firstNonFinite(r) : r.problem;
        if (!problem.empty()) {
            problem = fmt("%.0f Hz: %s", rate, problem.c_str());
            break;
        }
    }
    report.check(problem.empty(), "sample rates", problem.empty() ? fmt("%zu rates from 8 kHz to 384 kHz, half a second each", rates.size()) : problem);
}

float silence(int64_t) { return 0.0f; }
// A square wave at the limits of the range that changes sign every 50 frames.
float fullScale(int64_t i) { return (i / 50) % 2 ? 1.0f : -1.0f; }
float dcPlus(int64_t) { return 1.0f; }
float dcMinus(int64_t) { return -1.0f; }
// 1e-39 is below the smallest normal float (about 1.2e-38), so the samples are subnormal unless
// the processor is set to flush them to zero.
float denormal(int64_t i) { return (i % 2 ? 1.0f : -1.0f) * 1e-39f; }
float nanSignal(int64_t) { return std::numeric_limits<float>::quiet_NaN(); }
float infSignal(int64_t i) { return (i % 2 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity(); }

// Finite input must give finite output, and a failure there counts. After NaN or infinite input
// only stray writes count as failures; a plug-in that stays broken afterwards gets a warning.
void checkSignals(const Context& ctx, Report& report) {
    struct Case {
        const char* name;
        Signal signal;
    };
    const Case finite[] = {{"silence", silence}, {"full scale", fullScale}, {"DC +1", dcPlus}, {"DC -1", dcMinus}, {"denormals", denormal}};
    std::string problem;
    for (const Case& c : finite) {
        auto p = fresh(ctx);
        RunResult r = run(*p, ctx.transport, 88200, {512}, c.signal, true);
        std::string nf = r.problem.empty() ? firstNonFinite(r) : r.problem;
        if (!nf.empty()) {
            problem = fmt("%s: %s", c.name, nf.c_str());
            break;
        }
    }
    report.check(problem.empty(), "finite inputs give finite outputs", problem.empty() ? "silence, full scale, DC, denormals" : problem);

    const Case nonFinite[] = {{"NaN", nanSignal}, {"infinities", infSignal}};
    for (const Case& c : nonFinite) {
        auto p = fresh(ctx);
        // The output of this run is not tested for NaN, since passing NaN through is a fair answer
        // to NaN input. Only the canaries are looked at.
        RunResult r = run(*p, ctx.transport, 4096, {512}, c.signal, true);
        if (!r.problem.empty()) {
            report.fail(fmt("%s input", c.name), r.problem);
            continue;
        }
        // The same instance again, after the suspend and resume that run() does. A NaN stuck in a
        // filter or delay line shows up here, because finite input does not wash it out.
        RunResult after = run(*p, ctx.transport, 44100, {512}, sine, true);
        std::string nf = firstNonFinite(after);
        if (nf.empty()) report.pass(fmt("%s input", c.name), "no crash; finite output once the input is finite again");
        else report.warn(fmt("%s input", c.name), "no crash, but it does not recover: " + nf);
    }
}

// Frames of the demo loop, a realistic signal for comparisons.
const std::vector<float>& demoSignal() {
    // Built on first use and kept, so that the renders being compared read the same samples. It is
    // a function-local static, whose initialisation is thread-safe.
    static const AudioBuffer demo = makeDemoLoop(44100.0, 120.0, 1, 4);
    return demo.channels[0];
}
float demo(int64_t i) {
    const auto& d = demoSignal();
    // Wraps round at the end, so a render may be longer than the loop.
    return d[static_cast<size_t>(i) % d.size()];
}

// Renders the same input through the replacing and the accumulating call, on two instances, and
// compares frame by frame. The accumulating outputs start at 0, so what was added to them is the
// plug-in's output itself.
void checkCallForms(const Context& ctx, Report& report) {
    auto probe = fresh(ctx);
    AEffect* e = probe->effect();
    if (!e->process || !e->processReplacing || !(e->flags & effFlagsCanReplacing)) {
        report.skip("call forms agree", "the plug-in offers only one call form");
        return;
    }
    // Asked before the probe is closed; `e` points into that instance and must not be used after
    // the reset.
    const bool ours = probe->isClassic();
    probe.reset();
    const int64_t frames = 88200;
    auto a = fresh(ctx), b = fresh(ctx);
    // A mark that the classic's accumulating call must leave in channel 1. For other plug-ins it
    // is 0, so nothing is added to what they write there.
    const float ch1Mark = ours ? 0.25f : 0.0f;
    RunResult rep = run(*a, ctx.transport, frames, {512}, demo, true);
    RunResult acc = run(*b, ctx.transport, frames, {512}, demo, false, 0.0f, ch1Mark);
    std::string problem;
    double worst = 0.0;
    for (size_t c = 0; c < rep.out.size() && problem.empty(); ++c)
        for (size_t i = 0; i < rep.out[c].size(); ++i) {
            // Worked out in double, so that the subtraction adds no rounding of its own.
            double d = static_cast<double>(rep.out[c][i]) - acc.out[c][i];
            if (ours && c == 0) {
                // Replacing adds the noise, never a negative amount.
                if (!(d >= -1e-6 && d <= kLumasliceNoise + 1e-6)) {
                    problem = fmt("channel 0 frame %zu: replacing - accumulating = %.9g, outside 0..%.7g", i, d, kLumasliceNoise);
                    break;
                }
            } else if (ours && c == 1) {
                // Compared exactly: the replacing call has to write true zeros and the
                // accumulating call must not touch the mark, so no tolerance applies.
                if (rep.out[c][i] != 0.0f || acc.out[c][i] != ch1Mark) {
                    problem = fmt("channel 1 frame %zu: replacing wrote %g (0 wanted), accumulating left %g (%g wanted)", i,
                                  static_cast<double>(rep.out[c][i]), static_cast<double>(acc.out[c][i]), static_cast<double>(ch1Mark));
                    break;
                }
            } else if (!(std::fabs(d) <= ctx.tolerance)) {
                // The negated form again makes NaN count as a difference, even with a large
                // tolerance.
                problem = fmt("channel %zu frame %zu differs by %.9g (tolerance %g)", c, i, d, ctx.tolerance);
                break;
            }
            worst = std::max(worst, std::fabs(d));
        }
    report.check(problem.empty(), "call forms agree",
                 problem.empty() ? (ours ? fmt("channel 0 within the noise 0..%.7g, channel 1 silent/untouched", kLumasliceNoise)
                                         : fmt("largest difference %.3g", worst))
                                 : problem);
}

// Two instances given the same blocks must produce the same samples. Output that depends on
// uninitialised memory, on the clock or on state shared between instances fails here.
void checkRepeatable(const Context& ctx, Report& report) {
    auto probe = fresh(ctx);
    const bool ours = probe->isClassic();
    probe.reset();
    std::string problem;
    for (bool replacing : {true, false}) {
        auto a = fresh(ctx), b = fresh(ctx);
        if (!replacing && !a->effect()->process) continue;
        // The uneven sizes move the block boundaries about. One round is 846 frames, so 88200
        // frames are 104 rounds and a last block of 216.
        RunResult x = run(*a, ctx.transport, 88200, {333, 512, 1}, demo, replacing);
        RunResult y = run(*b, ctx.transport, 88200, {333, 512, 1}, demo, replacing);
        // Replacing output of Lumaslice carries fresh noise on channel 0 each time.
        const double allowed = ours && replacing ? kLumasliceNoise + 1e-6 : ctx.tolerance;
        for (size_t c = 0; c < x.out.size() && problem.empty(); ++c)
            for (size_t i = 0; i < x.out[c].size(); ++i) {
                double d = std::fabs(static_cast<double>(x.out[c][i]) - y.out[c][i]);
                // Both renders carry noise between 0 and the maximum, so on channel 0 they can be
                // apart by the maximum at most, not twice that. Other channels always get the
                // plain tolerance.
                if (!(d <= (c == 0 ? allowed : ctx.tolerance))) {
                    problem = fmt("%s, channel %zu frame %zu differs by %.9g", replacing ? "replacing" : "accumulating", c, i, d);
                    break;
                }
            }
    }
    report.check(problem.empty(), "same render twice", problem.empty() ? (ours ? "accumulating identical, replacing within the noise" : "identical") : problem);
}

// Renders on this thread while a second one sets parameters and programs as fast as it can. The
// result shows only crashes, stray writes and non-finite output; the samples depend on timing and
// are not compared.
void checkThreadedAutomation(const Context& ctx, Report& report) {
    auto p = fresh(ctx);
    AEffect* e = p->effect();
    const int blocks = ctx.quick ? 20000 : 200000;
    // Relaxed access is enough for both atomics: one only ends the loop, and the other is read
    // after join(), which already orders the two threads.
    std::atomic<bool> running{true};
    std::atomic<int64_t> writes{0};
    std::thread automation([&] {
        std::mt19937 rng(ctx.seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        // At least 1, so that the remainders below do not divide by zero when there are no
        // parameters. Such a plug-in still gets program changes.
        const int32_t n = std::max(e->numParams, 1);
        int64_t k = 0;
        while (running.load(std::memory_order_relaxed)) {
            if (e->numParams > 0) {
                // Sweeps first, then random writes, and now and then a program change.
                int32_t index = k < n * 4 ? static_cast<int32_t>(k % n) : static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
                // The first four rounds set the whole range to 0, 1/3, 2/3 and then 1. With 3
                // parameters, k = 7 gives parameter 1 the value 2/3; from k = 12 on, index and
                // value are random.
                float v = k < n * 4 ? static_cast<float>(k / n) / 3.0f : value(rng);
                p->setParameter(index, v);
                (void)p->getParameter(index);
            }
            // 97 is prime, so the program changes fall on different parameters from round to round
            // unless the parameter count is a multiple of it. The first change comes at k = 0.
            if (k % 97 == 0 && e->numPrograms > 1) p->dispatch(effSetProgram, 0, static_cast<intptr_t>(rng() % static_cast<uint32_t>(e->numPrograms)));
            ++k;
            writes.store(k, std::memory_order_relaxed);
            // Gives the audio thread a chance to run on a machine with few cores.
            if (k % 64 == 0) std::this_thread::yield();
        }
    });
    // run() keeps the output in memory: the full sweep is 51.2 million frames, about 205 MB for
    // each output.
    RunResult r = run(*p, ctx.transport, static_cast<int64_t>(blocks) * 256, {256}, demo, true);
    // Stop and join before the results are looked at. The thread uses `p`, `e` and the atomics by
    // reference, so it must be over before this function returns.
    running = false;
    automation.join();
    std::string problem = r.problem.empty() ? firstNonFinite(r) : r.problem;
    report.check(problem.empty(), "automation while audio runs",
                 problem.empty() ? fmt("%d blocks on the audio thread, %lld writes and program changes on another",
                                       blocks, static_cast<long long>(writes.load()))
                                 : problem);
}

// Opens, idles and closes the editor of one instance repeatedly, which brings out windows or
// timers that a close leaves behind. A missing editor or display is a skip, so the check can run
// on a machine without a screen.
void checkEditor(const Context& ctx, Report& report) {
    auto p = fresh(ctx);
    if (!(p->effect()->flags & effFlagsHasEditor)) {
        report.skip("editor cycles", "the plug-in has no editor");
        return;
    }
    auto window = EditorWindow::create(640, 480);
    if (!window) {
        report.skip("editor cycles", "no display (set DISPLAY, e.g. under xvfb-run)");
        return;
    }
    const int cycles = ctx.quick ? 3 : 20;
    std::string problem;
    for (int c = 0; c < cycles && problem.empty(); ++c) {
        ERect* rect = nullptr;
        // Asked before opening to size the window in advance. No answer is accepted here, since
        // some editors know their size only once they are open; the same request after opening
        // must succeed.
        p->dispatch(effEditGetRect, 0, 0, &rect);
        if (rect) window->resize(rect->right - rect->left, rect->bottom - rect->top);
        if (p->dispatch(effEditOpen, 0, 0, window->parent()) == 0) {
            problem = fmt("cycle %d: the editor did not open", c + 1);
            break;
        }
        rect = nullptr;
        // Tests the result, the pointer and the extent, as an empty or inverted rectangle would be
        // useless to a host. The loop goes on to the close below even when this fails.
        if (!p->dispatch(effEditGetRect, 0, 0, &rect) || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
            problem = fmt("cycle %d: no editor size while open", c + 1);
        for (int i = 0; i < 20; ++i) {
            p->dispatch(effEditIdle);
            window->pump();
            // Moves parameter 0 to 0, 0.25, 0.5 and 0.75 while the editor is open, so that it has
            // to redraw from a host change.
            if (i % 5 == 0 && p->effect()->numParams > 0) p->setParameter(0, static_cast<float>(i) / 20.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        p->dispatch(effEditClose);
        window->pump();
    }
    report.check(problem.empty(), "editor cycles", problem.empty() ? fmt("%d open, idle, close cycles", cycles) : problem);
}

// ---- host behaviours, each in a child process ---------------------------------

// What a check run in a child process found.
struct Outcome {
    // The order is also the code used by inChildProcess(), which sends one letter of "PWFS" for
    // values 0 to 3. A new or moved status needs the same change in both strings there.
    enum Status { pass, warn, fail, skip } status = pass;
    std::string detail;
};

// Our plug-in must survive every check; a foreign one's failure is
// reported as a warning, since the tool cannot fix it and CI sweeps
// Debian's plug-ins too.
void record(Report& report, const std::string& name, Outcome o, bool ours,
            const char* excuse = "a foreign plug-in: not counted as a failure") {
    // `o` is a copy, so it can be softened here without changing the caller's result. Warnings,
    // skips and passes go through as they are for either kind of plug-in.
    if (o.status == Outcome::fail && !ours) {
        o.status = Outcome::warn;
        o.detail = o.detail + " (" + excuse + ")";
    }
    switch (o.status) {
        case Outcome::pass: report.pass(name, o.detail); break;
        case Outcome::warn: report.warn(name, o.detail); break;
        case Outcome::fail: report.fail(name, o.detail); break;
        case Outcome::skip: report.skip(name, o.detail); break;
    }
}

// Runs `body` in a child process, so that a plug-in that crashes, ends the
// process or hangs there is reported instead of ending the tool.
Outcome inChildProcess(const std::function<Outcome()>& body, int seconds) {
#if defined(_WIN32)
    (void)body;
    (void)seconds;
    return {Outcome::skip, "needs a child process (not on Windows)"};
#else
    int fds[2];
    if (pipe(fds) != 0) return {Outcome::fail, "no pipe for the child process"};
    // Text still waiting in the stdio buffers would be copied by fork() and could be printed by
    // both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return {Outcome::fail, "no child process"};
    }
    // The child has a copy of the parent's memory, including the loaded library, so `body` can use
    // what it captured by reference. Changes it makes there are not seen by the parent; only the
    // line sent through the pipe comes back.
    if (child == 0) {
        close(fds[0]);
        Outcome o;
        try {
            o = body();
        } catch (const std::exception& e) {
            o = {Outcome::fail, e.what()};
        }
        // One status letter followed by the detail, for example "Sthe plug-in has no editor".
        const std::string line = std::string(1, "PWFS"[o.status]) + o.detail;
        const ssize_t written = write(fds[1], line.data(), line.size());
        // _exit() skips exit handlers and static destructors, which belong to the parent's state
        // and might crash in the plug-in after the answer has been given.
        _exit(written == static_cast<ssize_t>(line.size()) ? 0 : 1);
    }
    // The parent must give up its write end, or read() would not report the end of the data when
    // the child is gone and each check would last until its deadline.
    close(fds[1]);
    std::string text;
    bool timedOut = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // Worked out afresh on each pass against a steady clock, so interrupted waits and partial
        // reads do not extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[512];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of data, which also comes when the child crashes, as the system closes its
        // descriptors. What really happened is read from the exit status below.
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    // SIGKILL cannot be caught or ignored, so the waitpid() below is certain to have something to
    // collect.
    if (timedOut) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before the signal case, because the SIGKILL sent above would otherwise be reported as
    // a crash of the plug-in.
    if (timedOut) return {Outcome::fail, fmt("no answer within %d s (killed)", seconds)};
    if (WIFSIGNALED(status))
        return {Outcome::fail, fmt("the host process crashed (signal %d, %s)", WTERMSIG(status), strsignal(WTERMSIG(status)))};
    // Covers a plug-in that calls exit() itself. Even with status 0 the text is then empty, since
    // the answer is written only after `body` returns.
    if (text.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {Outcome::fail, fmt("the plug-in ended the host process (exit status %d)", WIFEXITED(status) ? WEXITSTATUS(status) : -1)};
    const char* kinds = "PWFS";
    const char* at = std::strchr(kinds, text[0]);
    if (!at) return {Outcome::fail, "the child process answered nonsense"};
    return {static_cast<Outcome::Status>(at - kinds), text.substr(1)};
#endif
}

// Opens the editor of `p` in `window`, sized to it, and idles it a little.
bool openEditorIn(PluginInstance& p, EditorWindow& window) {
    // The rectangle may stay null before the editor is open; the window then keeps its size. On
    // success the caller has to close the editor, on failure there is nothing to close.
    ERect* rect = nullptr;
    p.dispatch(effEditGetRect, 0, 0, &rect);
    if (rect) window.resize(rect->right - rect->left, rect->bottom - rect->top);
    if (p.dispatch(effEditOpen, 0, 0, window.parent()) == 0) return false;
    for (int i = 0; i < 10; ++i) {
        p.dispatch(effEditIdle);
        window.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Either edition is ours: its failures count. Only the classic keeps its noise
// and its silent second channel, which the output checks know of.
bool isOurs(const Context& ctx) {
    // Opens an instance in the tool's own process only to ask, so it is called after the child has
    // finished.
    auto p = fresh(ctx);
    return p->isOurs();
}

// Some hosts destroy their window before closing the editor inside it. The editor then holds a
// window that no longer exists, and neither idling nor closing may crash on it.
void checkWindowGoesFirst(const Context& ctx, Report& report) {
    const Outcome o = inChildProcess([&]() -> Outcome {
        auto p = fresh(ctx);
        if (!(p->effect()->flags & effFlagsHasEditor)) return {Outcome::skip, "the plug-in has no editor"};
        auto window = EditorWindow::create(640, 480);
        if (!window) return {Outcome::skip, "no display (set DISPLAY, e.g. under xvfb-run)"};
        if (!openEditorIn(*p, *window)) return {Outcome::fail, "the editor did not open"};
        // Leaves a change for the editor to show, so that the idles after the window has gone have
        // something to redraw.
        if (p->effect()->numParams > 0) p->setParameter(0, 0.5f);
        window.reset();  // the host destroys the editor's parent first
        for (int i = 0; i < 20; ++i) {
            p->dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        p->dispatch(effEditClose);
        // Closes the instance while still in the child, so a crash on the way out also prevents
        // the pass from being sent.
        p.reset();
        return {Outcome::pass, "parent destroyed, then 20 idles and the close: the host lives on"};
    }, 60);
    record(report, "editor: host window goes first", o, isOurs(ctx));
}

// The host of the re-entry check: it closes the editor (or more) from inside
// the editor's own call to it, once.
enum class Reentry { close, closeAndReopen, idleThenClose };
// What reentryCallback() needs to know. The callback is a plain function without a context
// argument, so this sits in a global and is set anew for each case.
struct ReentryHost {
    AEffect* effect = nullptr;
    void* parent = nullptr;
    // -1 matches none of the editor's calls, so nothing is triggered until a case puts its opcode
    // here.
    int32_t opcode = -1;
    Reentry reaction = Reentry::close;
    bool reacted = false;
    bool sawAnyEdit = false;
};
ReentryHost gReentry;

// Answers the few questions a plug-in asks of its host and returns 0 to the rest. The three edit
// notifications go on to the reaction below.
intptr_t VSTCALLBACK reentryCallback(AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterGetSampleRate: return 44100;
        case audioMasterGetBlockSize: return 512;
        case audioMasterAutomate:
        case audioMasterBeginEdit:
        case audioMasterEndEdit: break;
        default: return 0;
    }
    // During entry() the effect may be null or not yet known to gReentry, and it is unhooked again
    // before the last close. Calls at those times must not trigger a reaction.
    if (!effect || effect != gReentry.effect) return 0;
    gReentry.sawAnyEdit = true;
    if (opcode != gReentry.opcode || gReentry.reacted) return 1;
    // Set before the reaction, because closing the editor can itself make edit calls; these come
    // back here and would otherwise close it again without end.
    gReentry.reacted = true;
    auto call = [effect](int32_t op, void* ptr = nullptr) { effect->dispatcher(effect, op, 0, 0, ptr, 0.0f); };
    // Runs while the editor's own mouse handling is still on the stack. When the callback returns,
    // that code goes on, and it must not touch what the close has freed.
    call(gReentry.reaction == Reentry::idleThenClose ? effEditIdle : effEditClose);
    if (gReentry.reaction == Reentry::closeAndReopen) call(effEditOpen, gReentry.parent);
    if (gReentry.reaction == Reentry::idleThenClose) call(effEditClose);
    return 1;
}

// Drags the mouse in the editor until it reports an edit, and lets the host answer by closing,
// reopening or idling from inside that call. It builds its instances straight from the entry
// point, because reentryCallback() has to be the host.
void checkClosedInsideCalls(const Context& ctx, Report& report) {
    const Outcome o = inChildProcess([&]() -> Outcome {
        VstEntryProc entry = ctx.library->entry();
        if (!entry) return {Outcome::skip, "no entry point"};
        struct Case {
            Reentry reaction;
            int32_t opcode;
            const char* what;
        };
        const Case cases[] = {
            {Reentry::close, audioMasterBeginEdit, "close in begin edit"},
            {Reentry::close, audioMasterAutomate, "close in automate"},
            {Reentry::close, audioMasterEndEdit, "close in end edit"},
            {Reentry::closeAndReopen, audioMasterBeginEdit, "close and reopen in begin edit"},
            {Reentry::closeAndReopen, audioMasterAutomate, "close and reopen in automate"},
            {Reentry::closeAndReopen, audioMasterEndEdit, "close and reopen in end edit"},
            {Reentry::idleThenClose, audioMasterBeginEdit, "idle and close in begin edit"},
            {Reentry::idleThenClose, audioMasterAutomate, "idle and close in automate"},
            {Reentry::idleThenClose, audioMasterEndEdit, "idle and close in end edit"},
        };
        // Cases whose edit call never came are not failures, as the drags may miss the controls.
        // Only when no case is reached is the check skipped.
        int reached = 0;
        auto window = EditorWindow::create(640, 480);
        if (!window) return {Outcome::skip, "no display (set DISPLAY, e.g. under xvfb-run)"};
        for (const Case& c : cases) {
            // From here the calls that PluginInstance would make are done by hand: open, sample
            // rate, block size, and a close on the ways out once the instance is open.
            AEffect* e = entry(reentryCallback);
            if (!e || e->magic != kEffectMagic) return {Outcome::fail, "no instance"};
            auto call = [e](int32_t op, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
                return e->dispatcher(e, op, 0, value, ptr, opt);
            };
            call(effOpen);
            call(effSetSampleRate, 0, nullptr, 44100.0f);
            call(effSetBlockSize, 512);
            if (!(e->flags & effFlagsHasEditor)) {
                call(effClose);
                return {Outcome::skip, "the plug-in has no editor"};
            }
            ERect* rect = nullptr;
            call(effEditGetRect, 0, &rect);
            const int width = rect ? rect->right - rect->left : 0, height = rect ? rect->bottom - rect->top : 0;
            if (width > 0 && height > 0) window->resize(width, height);
            // Must follow entry() and precede effEditOpen: the effect is known by now, and calls
            // made while opening are recognised but cause no reaction.
            gReentry = ReentryHost{e, window->parent(), -1, c.reaction, false, false};
            if (call(effEditOpen, 0, window->parent()) == 0) {
                call(effClose);
                return {Outcome::fail, fmt("%s: the editor did not open", c.what)};
            }
            auto idle = [&](int times) {
                for (int i = 0; i < times; ++i) {
                    call(effEditIdle);
                    window->pump();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            };
            idle(5);
            // Armed only after the editor has opened and settled, so that the reaction falls
            // inside a drag and not inside the opening.
            gReentry.opcode = c.opcode;
            // Drags down from the points of a grid until the editor makes the call.
            bool sent = true;
            for (int gy = 0; gy < 6 && sent && !gReentry.reacted; ++gy)
                for (int gx = 0; gx < 12 && sent && !gReentry.reacted; ++gx) {
                    // Centres of a grid of 12 by 6 cells. An editor of 480 by 240 is pressed at x
                    // = 20, 60 up to 460 and y = 20, 60 up to 220. With an unknown size both come
                    // out as 0.
                    const int x = std::max(width, 1) * (2 * gx + 1) / 24, y = std::max(height, 1) * (2 * gy + 1) / 12;
                    // If the press cannot be sent, `sent` ends both loops. Each point takes at
                    // least 12 ms of idling, so the nine cases need about 8 s if nothing reacts,
                    // well within the 120 s limit.
                    sent = window->sendMouse(EditorWindow::Mouse::press, x, y);
                    idle(2);
                    window->sendMouse(EditorWindow::Mouse::move, x, y + 12);
                    idle(2);
                    window->sendMouse(EditorWindow::Mouse::release, x, y + 12);
                    idle(2);
                }
            if (!sent) {
                call(effEditClose);
                call(effClose);
                return {Outcome::skip, "this window system takes no synthetic mouse events"};
            }
            if (gReentry.reacted) ++reached;
            // Idles on after the reaction, so that timers or events left over from the closed
            // editor get a chance to fire.
            idle(5);
            // Unhooked first, so that edit calls made during the last close are ignored.
            gReentry.effect = nullptr;
            // Sent even if the reaction has already closed the editor; a second close must do no
            // harm.
            call(effEditClose);
            call(effClose);
        }
        if (reached == 0) return {Outcome::skip, "the editor made no edit call for synthetic mouse drags"};
        return {Outcome::pass, fmt("%d of %zu host reactions reached inside the editor's calls, no crash", reached,
                                   std::size(cases))};
    }, 120);
    record(report, "editor: closed inside host calls", o, isOurs(ctx));
}

// Values outside 0..1 that hosts and automation curves still send.
void checkOutlandishValues(const Context& ctx, Report& report) {
    const Outcome o = inChildProcess([&]() -> Outcome {
        // Must match `names` below in order. 3.4e38 is still finite but close to the largest
        // float, so merely doubling it overflows to infinity.
        const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 1e9f};
        const char* names[] = {"NaN", "+inf", "-inf", "3.4e38", "-3.4e38", "1e9"};
        for (size_t v = 0; v < std::size(values); ++v) {
            // A new instance for each value, because a NaN kept from one value would spoil the
            // result of the next.
            auto p = fresh(ctx);
            AEffect* e = p->effect();
            const int32_t count = std::min(e->numParams, 4096);
            constexpr int32_t kFrames = 512;
            GuardedBuffers in(e->numInputs, kFrames), out(e->numOutputs, kFrames);
            p->setBlockSize(kFrames);
            p->resume();
            for (int block = 0; block < 16; ++block) {
                // Each block sees a new round of the value on every parameter.
                for (int32_t i = 0; i < count; ++i) p->setParameter(i, values[v]);
                for (int c = 0; c < in.channels(); ++c)
                    for (int32_t f = 0; f < kFrames; ++f) in.channel(c)[f] = sine(block * kFrames + f);
                out.fill(0.0f);
                p->setTimeInfo(ctx.transport.timeInfoAfter(block * kFrames, block == 0));
                p->process(in.ptrs(), out.ptrs(), kFrames, e->processReplacing != nullptr);
                for (int c = 0; c < e->numOutputs; ++c)
                    for (int32_t f = 0; f < kFrames; ++f)
                        if (!std::isfinite(out.channel(c)[f]))
                            return {Outcome::fail, fmt("%s on every parameter: output %d frame %d of block %d is %g",
                                                       names[v], c, f, block, static_cast<double>(out.channel(c)[f]))};
            }
            // Reached only if all 16 blocks were finite; a failure returns from inside the loops
            // and names the value, block and frame.
            p->suspend();
        }
        return {Outcome::pass, "NaN, +-inf and huge values on every parameter while processing: outputs finite"};
    }, 120);
    // Values outside 0..1 break the interface's rules; only our own plug-in must cope.
    const bool ours = isOurs(ctx);
    record(report, "non-finite parameter values", o, ours);
}

// Runs the command in order: options, load check, in-process checks, then the editor checks. A
// ToolError that leaves a later check is not caught here and passes to runGuarded().
int validate(int argc, char** argv) {
    static const std::vector<OptionSpec> specs = joinOptions({&kValidateOptions, &kPluginOptions, &kHostOptions});
    Args args(argc, argv, specs);
    if (args.helpWanted()) {
        std::printf("usage: lumaslice validate [--plugin PATH] [--quick] [options]\n\n"
                    "Stress-tests a VST 2 plug-in: many instances, every request with null pointers and\n"
                    "out-of-range indices, parameter and program sweeps, block sizes 0 to 8192, sample rates\n"
                    "8 kHz to 384 kHz, silence, full scale, DC, denormals, NaN and infinities, both call forms,\n"
                    "repeated renders, automation from another thread while audio runs, NaN and infinite\n"
                    "parameter values, and, when a display is present, editor cycles, a host window destroyed\n"
                    "before the editor closes and an editor closed inside its own host calls (these last\n"
                    "three each in a child process, so that a crash there is reported). One line per check; exit status 1 on any failure.\n\noptions:\n");
        printOptions(stdout, specs);
        return 0;
    }
    // Usage errors are raised before the library is opened, so a mistyped command does not load
    // the plug-in.
    if (!args.positional().empty()) throw UsageError("unexpected argument '" + args.positional()[0] + "'");
    Context ctx;
    const std::string path = pluginPathFrom(args);
    ctx.quick = args.has("quick");
    ctx.tolerance = args.number("tolerance", 0.0, 0.0, 10.0);
    ctx.seed = static_cast<uint32_t>(args.integer("seed", 1, 0, 0xffffffffLL));
    ctx.profile = hostProfileFrom(args);
    Report report;
    const auto started = std::chrono::steady_clock::now();
    try {
        ctx.library = PluginLibrary::open(path);
        auto p = fresh(ctx);
        AEffect* e = p->effect();
        std::string problem;
        // The later checks use these counts as loop limits, buffer sizes and divisors without
        // testing their sign, so a plug-in with impossible counts goes no further.
        if (e->numOutputs <= 0) problem = "no outputs";
        else if (e->numInputs < 0) problem = "negative input count";
        else if (e->numParams < 0 || e->numPrograms < 0) problem = "negative parameter or program count";
        else if (!e->processReplacing && !e->process) problem = "no process call";
        report.check(problem.empty(), "load", problem.empty() ? fmt("%s, ID %s, %d in, %d out, %d parameters, %d programs",
                                                                    path.c_str(), fourCharText(e->uniqueID).c_str(), e->numInputs,
                                                                    e->numOutputs, e->numParams, e->numPrograms)
                                                              : problem);
        if (!problem.empty()) {
            report.summary();
            return 1;
        }
    } catch (const ToolError& e) {
        report.fail("load", e.what());
        report.summary();
        return 1;
    }
    std::printf("%s sweep of %s\n", ctx.quick ? "quick" : "full", path.c_str());
    checkInstances(ctx, report);
    checkDispatcher(ctx, report);
    checkParameters(ctx, report);
    checkBlocks(ctx, report);
    checkSampleRates(ctx, report);
    checkSignals(ctx, report);
    checkCallForms(ctx, report);
    checkRepeatable(ctx, report);
    checkThreadedAutomation(ctx, report);
    // Runs in a child process but needs no display, so it stays outside the no-editor condition.
    checkOutlandishValues(ctx, report);
    if (!args.has("no-editor")) {
        checkEditor(ctx, report);
        checkWindowGoesFirst(ctx, report);
        checkClosedInsideCalls(ctx, report);
    }
    report.summary();
    std::printf("took %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    // Warnings and skips leave the status at 0, so a foreign plug-in's softened failures do not
    // break a CI run.
    return report.failed() ? 1 : 0;
}

}  // namespace

// The one function visible outside this namespace; runGuarded() calls validate() and deals with
// what it throws.
int runValidate(int argc, char** argv) {
    return runGuarded(argv[0], [&] { return validate(argc, argv); });
}
