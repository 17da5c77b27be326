// The lumaslice host tool, run as a user runs it: renders through our plug-in
// checked against the engine's own rules, pictures, Debian's plug-ins, errors.
#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <signal.h>
#include <spawn.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <fstream>
#include <set>
#include <string>

#include "tools/lumaslice/audio_file.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// About 0.0131. The mix-zero test uses it as the ceiling of what the output may add to the dry
// signal, and half of it as the expected mean.
constexpr double kNoise = 32767 * 0.0000004;  // largest noise term of replacing output

struct ToolRun {
    int status;  // exit status, or 128 + signal
    std::string output;
};

// Runs the tool through popen, so `args` is shell text: a pattern with spaces needs its own
// quotes, and the paths joined in here must hold no blanks. Standard error is merged into the
// output, which lets tests look for error messages and normal text in one string.
ToolRun lumaslice(const std::string& args) {
    std::string command = std::string(LUMASLICE_TOOL) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Read to the end before pclose: closing the pipe early could kill a tool that is still
    // printing, and the status would then be that of a broken pipe.
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int raw = pclose(pipe);
    // A shell that waits for the tool reports a signal death as exit status 128 + signal itself,
    // so both branches give the same number: 139 for signal 11, for example.
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return {status, out};
}

// Gives each test a fresh folder under /tmp and removes it with its contents afterwards, so tests
// can reuse names such as out.wav without meeting each other's files.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen letters over
        // the six X in place.
        char name[] = "/tmp/lumaslice-tool-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        // Set once mkdtemp has succeeded. After a failure dir_ stays empty, and remove_all in
        // TearDown then finds nothing to delete.
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string plugin() const { return std::string("--plugin ") + LUMASLICE_PLUGIN; }

    fs::path dir_;
};

// A mono buffer at 44100 Hz holding one value throughout. Tests that need more change the result:
// the stereo test appends a second channel, the interrupt test lowers the sample rate.
AudioBuffer constant(float value, int64_t frames) {
    AudioBuffer a;
    a.sampleRate = 44100;
    a.channels.assign(1, std::vector<float>(static_cast<size_t>(frames), value));
    return a;
}

// The volume the engine plays at every frame of a 120 BPM, 44100 Hz render
// with factor 0: 16 steps per 22050-sample beat, the step taken at each block
// start, the volume gliding by (1.01 - 0) * 0.004 per sample.
std::vector<float> expectedVolume(const std::vector<float>& lane, int64_t frames, const std::vector<int64_t>& blockStarts) {
    // The division drops a remainder: 22050 / 16 gives 1378, and 16 * 1378 = 22048, which leaves
    // two frames at the end of each beat outside the sixteen steps.
    const int32_t patternLength = 22050, stepLength = patternLength / 16;
    // 0.00404 per sample, so a full swing between 0 and 1 takes 248 samples: 247 of them reach
    // 0.99788, and the last one closes the gap.
    const float rate = (1.01f - 0.0f) * 0.004f;
    std::vector<float> volume(static_cast<size_t>(frames));
    float v = 0.0f;
    size_t b = 0;
    int32_t step = 0;
    for (int64_t i = 0; i < frames; ++i) {
        // The step is looked up at block starts alone, so a change inside a block waits for the
        // next one. The starts must be in ascending order, since `b` moves on only when its entry
        // matches the current frame.
        if (b < blockStarts.size() && blockStarts[b] == i) {
            // The & binds last: frames 22048 and 22049 of a beat divide to 16, and the mask turns
            // that into step 0 and keeps the index inside the 16-entry lane.
            step = static_cast<int32_t>(i % patternLength) / stepLength & 15;
            ++b;
        }
        float target = lane[static_cast<size_t>(step)];
        float d = v - target;
        // A set sign bit means the volume lies below the target and must rise. Within one rate of
        // the target it is set to it exactly, so it cannot overshoot, and the gate test may
        // compare with 0 and 1 using ==.
        if (std::fabs(d) > rate) v += std::signbit(d) ? rate : -rate;
        else v = target;
        volume[static_cast<size_t>(i)] = v;
    }
    return volume;
}

TEST_F(ToolTest, DemoAtMixZeroIsTheInputPlusTheNoise) {
    // No input file is named, so the tool renders its demo; --write-input saves that dry signal,
    // which is what the output is compared with.
    ToolRun r = lumaslice("render " + plugin() + " --set mix=0 --write-input " + path("dry.wav") + " --output " + path("out.wav") + " --no-png");
    ASSERT_EQ(r.status, 0) << r.output;
    AudioBuffer dry = readAudioFile(path("dry.wav")), out = readAudioFile(path("out.wav"));
    ASSERT_EQ(out.channels.size(), 2u);
    ASSERT_EQ(out.frames(), dry.frames());
    // More than seven seconds, so the statistics below rest on over 300000 samples.
    ASSERT_GT(dry.frames(), 44100 * 7);
    double sum = 0.0, worst = 0.0;
    for (int64_t i = 0; i < out.frames(); ++i) {
        const double d = static_cast<double>(out.channels[0][static_cast<size_t>(i)]) - dry.channels[0][static_cast<size_t>(i)];
        // The noise is added upwards, so the difference may not go below zero beyond rounding.
        ASSERT_GE(d, -1e-6) << "frame " << i;
        ASSERT_LE(d, kNoise + 1e-6) << "frame " << i;
        // A mono render still writes two channels here, and the second must be exactly silent,
        // without even the noise.
        ASSERT_EQ(out.channels[1][static_cast<size_t>(i)], 0.0f) << "frame " << i;
        sum += d;
        worst = std::max(worst, d);
    }
    // Uniform noise over 0..0.0131: the mean lies near half of it.
    EXPECT_NEAR(sum / static_cast<double>(out.frames()), kNoise / 2, 0.001);
    // The ceiling above would also hold with no noise at all. Requiring a sample in the top tenth
    // shows that the noise spans its range.
    EXPECT_GT(worst, kNoise * 0.9);
}

TEST_F(ToolTest, GateFollowsTheStepSpansOfBlockStarts) {
    // Three beats at 120 BPM, 66150 frames. Blocks of 64 do not divide that evenly, so the last
    // block has 38 frames.
    const int64_t frames = 3 * 22050;
    writeAudioFile(path("dc.wav"), path("dc.wav"), constant(0.5f, frames), SampleFormat::Float);
    // Accumulating output carries no noise, so the gate can be compared sample by sample.
    ToolRun r = lumaslice("render " + plugin() + " --input " + path("dc.wav") + " --output " + path("out.wav") +
                      " --no-png --accumulate --tempo 120 --block 64 --set mix=1 --pattern vol=1010101010101010");
    ASSERT_EQ(r.status, 0) << r.output;
    AudioBuffer out = readAudioFile(path("out.wav"));
    ASSERT_EQ(out.frames(), frames);
    std::vector<int64_t> starts;
    for (int64_t f = 0; f < frames; f += 64) starts.push_back(f);
    std::vector<float> lane(16);
    // Must spell the same steps as the --pattern text above: open on even steps, shut on odd ones.
    for (size_t s = 0; s < 16; ++s) lane[s] = s % 2 == 0 ? 1.0f : 0.0f;
    std::vector<float> volume = expectedVolume(lane, frames, starts);
    // The filter has settled long before frame 4096; its output is then constant.
    const int64_t settled = 4096;
    // Finds a frame where the model is fully open and takes the output level there as the
    // reference. Everything after is judged relative to it, so the test needs no knowledge of the
    // filter's gain.
    int64_t open = settled;
    while (volume[static_cast<size_t>(open)] != 1.0f) ++open;
    const float level = out.channels[0][static_cast<size_t>(open)];
    ASSERT_GT(level, 0.3f);
    int ramps = 0;
    for (int64_t i = settled; i < frames; ++i) {
        const size_t k = static_cast<size_t>(i);
        ASSERT_NEAR(out.channels[0][k], volume[k] * level, 2e-5) << "frame " << i;
        // Counts rises out of full silence. Three beats hold 24, and the first two, at frames 0
        // and 2816, come before the settled range, which leaves 22.
        if (volume[k] > 0.0f && volume[k - 1] == 0.0f) ++ramps;
    }
    EXPECT_GT(ramps, 20);
    // A ramp from 0 to 1 takes 248 samples and starts on a block start.
    int64_t rise = settled;
    while (!(volume[static_cast<size_t>(rise)] > 0.0f && volume[static_cast<size_t>(rise - 1)] == 0.0f)) ++rise;
    // The first rise in range belongs to step 4. The step begins at 5512, the next multiple of 64
    // is 5568, and there the glide starts.
    EXPECT_EQ((rise) % 64, 0);
    // Offset 246 is the 247th sample of the glide, still just short of 1; offset 247 is the 248th,
    // where the volume lands on its target.
    EXPECT_LT(volume[static_cast<size_t>(rise + 246)], 1.0f);
    EXPECT_EQ(volume[static_cast<size_t>(rise + 247)], 1.0f);
}

TEST_F(ToolTest, BlockSizeOneAndVaryingBlocksAgreeAwayFromStepChanges) {
    // Ends in --output so that each run can append its own path first and its block option after
    // it. The pattern is quoted because its spaces would otherwise split it in the shell.
    const std::string common = "render " + plugin() + " --no-png --accumulate --tempo 120 --demo-bars 2 --pattern \"vol=1x0x 1100 x0x0 1x1x\" --output ";
    ToolRun a = lumaslice(common + path("one.wav") + " --block 1");
    ToolRun b = lumaslice(common + path("vary.wav") + " --block random:1-700:7");
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(b.status, 0) << b.output;
    AudioBuffer one = readAudioFile(path("one.wav")), vary = readAudioFile(path("vary.wav"));
    ASSERT_EQ(one.frames(), vary.frames());
    // A step change waits for the next block start (up to 700 frames) and then glides for 248.
    const int64_t stepLength = 22050 / 16, settle = 700 + 248;
    int64_t compared = 0;
    for (int64_t i = settle; i < one.frames(); ++i) {
        // Frames since the current step began. The two frames left over at the end of a beat,
        // 22048 and 22049, would wrap to 0 and 1; adding a step length counts them as the tail of
        // the last step, 1378 and 1379.
        const int64_t intoStep = (i % 22050) % stepLength + ((i % 22050) >= 16 * stepLength ? stepLength : 0);
        if (intoStep < settle) continue;
        // Exact equality and no tolerance: once the volume has settled, how the render is cut into
        // blocks may not change a single bit of the samples.
        ASSERT_EQ(one.channels[0][static_cast<size_t>(i)], vary.channels[0][static_cast<size_t>(i)]) << "frame " << i;
        ++compared;
    }
    // Guards against a loop that skips everything and passes. About 31 percent of the frames
    // qualify, 16 * 430 of 22050, so a quarter is a reachable floor.
    EXPECT_GT(compared, one.frames() / 4);
}

TEST_F(ToolTest, PictureHasTheAskedSizeAndShowsTheRender) {
    // Without --no-png the tool also draws a picture, named after the output file with the
    // extension .png, and prints its path.
    ToolRun r = lumaslice("render " + plugin() + " --output " + path("out.wav") + " --png-size 900x500 --demo-bars 1 --pattern vol=1x0x1x0x1x0x1x0x");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr(path("out.png")));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path("out.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 900);
    EXPECT_EQ(cairo_image_surface_get_height(png), 500);
    // Cairo asks for a flush before the pixels are read directly, so that pending drawing has
    // reached the memory.
    cairo_surface_flush(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    std::set<uint32_t> colours;
    int orange = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 900; ++x) {
            // Copied as a native 32-bit word, which is how cairo stores these formats: red, green
            // and blue from bit 16 downwards. The top byte is masked off, so it cannot add to the
            // number of colours.
            uint32_t px;
            std::memcpy(&px, data + y * stride + x * 4, 4);
            colours.insert(px & 0xffffff);
            const int red = (px >> 16) & 0xff, green = (px >> 8) & 0xff, blue = px & 0xff;
            if (red > 200 && green > 110 && green < 190 && blue < 110) ++orange;  // the output envelope
        }
    cairo_surface_destroy(png);
    // A blank or nearly plain picture would have a handful of colours; antialiased curves and text
    // yield many more.
    EXPECT_GT(colours.size(), 50u);
    EXPECT_GT(orange, 2000);
}

// Lumaslice Stereo takes the same aliases and patterns, its filter switch,
// and draws the classic's picture with both channels in the output envelope.
TEST_F(ToolTest, StereoEditionTakesAliasesPatternsAndItsFilterSwitch) {
    const int64_t beat = 22050, stepLength = beat / 16, frames = 3 * beat;
    // The channels differ, 0.5 on the left and 0.25 on the right, so that a render which swapped,
    // mixed or copied them would show.
    AudioBuffer dc = constant(0.5f, frames);
    dc.channels.push_back(std::vector<float>(static_cast<size_t>(frames), 0.25f));
    writeAudioFile(path("dc.wav"), path("dc.wav"), dc, SampleFormat::Float);
    // The three runs differ in filter-on alone. The second-order high-pass with the cutoff at its
    // top is set in all of them, so whether the constant survives depends on the switch.
    const std::string common = "render --plugin " + std::string(LUMASLICE_STEREO_PLUGIN) + " --input " + path("dc.wav") +
                               " --no-png --tempo 120 --out-channels 2 --set mix=1 --set vsmooth=0 --set factor=x1"
                               " --set filter=hp2 --set cutoff=1 --pattern \"vol=1111 1111 0000 0000\" --output ";
    ToolRun off = lumaslice(common + path("off.wav") + " --set filter-on=off");
    ToolRun bypass = lumaslice(common + path("bypass.wav") + " --set filter-on=bypass");
    ToolRun on = lumaslice(common + path("on.wav") + " --set filter-on=on");
    ASSERT_EQ(off.status, 0) << off.output;
    ASSERT_EQ(bypass.status, 0) << bypass.output;
    ASSERT_EQ(on.status, 0) << on.output;
    AudioBuffer passed = readAudioFile(path("off.wav")), bypassed = readAudioFile(path("bypass.wav"));
    AudioBuffer filtered = readAudioFile(path("on.wav"));
    ASSERT_EQ(passed.channels.size(), 2u);
    ASSERT_EQ(passed.frames(), frames);
    // Off and bypass are two words for one state and must give identical samples, in both
    // channels.
    EXPECT_EQ(passed.channels, bypassed.channels);
    // The last step of each half of the last beat, after the glide: open, then shut.
    const auto at = [&](const AudioBuffer& a, size_t channel, int64_t step) {
        // Eight frames before the step ends, in the third beat. Step 7 gives 44100 + 7 * 1378 +
        // 1370 = 55116; step 15 gives 66140, still inside the 66150 frames.
        return a.channels[channel][static_cast<size_t>(2 * beat + step * stepLength + stepLength - 8)];
    };
    // The tolerance of 1e-4 leaves no room for a noise term the size of kNoise, although this
    // render does not ask for accumulating output.
    EXPECT_NEAR(at(passed, 0, 7), 0.5f, 1e-4f);
    EXPECT_NEAR(at(passed, 1, 7), 0.25f, 1e-4f);
    EXPECT_NEAR(at(passed, 0, 15), 0.0f, 1e-4f);
    EXPECT_NEAR(at(passed, 1, 15), 0.0f, 1e-4f);
    // With the filter on, the high-pass takes the constant away.
    EXPECT_LT(std::fabs(at(filtered, 0, 7)), 0.05f);
    EXPECT_LT(std::fabs(at(filtered, 1, 7)), 0.05f);

    ToolRun bad = lumaslice(common + path("bad.wav") + " --set filter-on=maybe");
    EXPECT_EQ(bad.status, 2) << bad.output;
    EXPECT_THAT(bad.output, HasSubstr("neither on nor off"));
    // The classic has no filter switch.
    ToolRun classic = lumaslice("render " + plugin() + " --demo-bars 1 --no-png --set filter-on=off --output " + path("c.wav"));
    EXPECT_EQ(classic.status, 2) << classic.output;
    EXPECT_THAT(classic.output, HasSubstr("no parameter"));

    // A silent left input: the output envelope is the right channel's.
    AudioBuffer right = constant(0.0f, 2 * beat);
    right.channels.push_back(std::vector<float>(static_cast<size_t>(2 * beat)));
    // A sine of about 351 Hz at 44100 Hz, on the right alone. If the picture drew its envelope
    // from the left channel, it would have almost no orange.
    for (size_t i = 0; i < right.channels[1].size(); ++i) right.channels[1][i] = 0.8f * std::sin(0.05f * static_cast<float>(i));
    writeAudioFile(path("right.wav"), path("right.wav"), right, SampleFormat::Float);
    ToolRun picture = lumaslice("render --plugin " + std::string(LUMASLICE_STEREO_PLUGIN) + " --input " + path("right.wav") +
                                " --output " + path("p.wav") + " --png-size 900x500 --tempo 120 --set mix=1 --set filter-on=off"
                                " --pattern vol=1x0x1x0x1x0x1x0x");
    ASSERT_EQ(picture.status, 0) << picture.output;
    cairo_surface_t* png = cairo_image_surface_create_from_png(path("p.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    int orange = 0, green = 0;
    for (int y = 0; y < cairo_image_surface_get_height(png); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(png); ++x) {
            uint32_t px;
            std::memcpy(&px, data + y * stride + x * 4, 4);
            const int r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
            if (r > 200 && g > 110 && g < 190 && b < 110) ++orange;  // the output envelope
            if (r < 120 && g > 180 && b > 110 && b < 170) ++green;   // the volume lane and its pattern
        }
    cairo_surface_destroy(png);
    EXPECT_GT(orange, 2000);
    EXPECT_GT(green, 2000);
}

TEST_F(ToolTest, ValidatePassesOnLumaslice) {
    ToolRun r = lumaslice("validate --quick " + plugin());
    EXPECT_EQ(r.status, 0) << r.output;
    // The leading space matters: without it, "10 failed" would match as well.
    EXPECT_THAT(r.output, HasSubstr(" 0 failed"));
}

// The host paths a render can take reach the engine: a bank loaded through the
// parameters, and hosts that give no position. Accumulating output is free of
// noise, so renders compare sample by sample.
TEST_F(ToolTest, PresetsAndHostProfilesReachTheEngine) {
    // Shorter than one pattern: past its end a free-running counter and a
    // host-locked one may pick different steps, as the clock defines them.
    writeAudioFile(path("dc.wav"), path("dc.wav"), constant(0.5f, 80 * 256), SampleFormat::Float);
    // Renders the shared input with the given options and returns the first output channel. It
    // uses EXPECT because ASSERT returns without a value, which a lambda that yields a vector
    // cannot do.
    const auto render = [&](const std::string& name, const std::string& options) {
        ToolRun r = lumaslice("render " + plugin() + " --input " + path("dc.wav") + " --output " + path(name) +
                              " --no-png --accumulate --block 256 --set mix=1 " + options);
        EXPECT_EQ(r.status, 0) << options << "\n" << r.output;
        return readAudioFile(path(name)).channels.at(0);
    };
    const std::string gate = " --tempo 120 --pattern vol=1111111100000000";
    const std::vector<float> atZero = render("zero.wav", gate);
    const std::vector<float> offBeat = render("half.wav", gate + " --start 0.5");
    EXPECT_NE(atZero, offBeat);  // half a beat later is eight steps later
    // A Buzz host's position is never taken, and a host without time
    // information gives none: both run free from the first frame.
    EXPECT_EQ(render("buzz.wav", gate + " --start 0.5 --host buzz"), atZero);
    // At 126 BPM a beat lasts 21000 frames, still longer than the 20480-frame input, so the limit
    // to a single pattern holds for this pair too.
    const std::string gate126 = " --tempo 126 --pattern vol=1111111100000000";
    EXPECT_EQ(render("bare.wav", gate126 + " --start 0.5 --host bare"), render("z126.wav", gate126));

    // The factory bank of the build, loaded through the parameters.
    const std::string bank = (fs::path(LUMASLICE_PLUGIN).parent_path() / "QHV-Lumaslice-default.fxb").string();
    // The bank is looked for beside the plug-in binary. Stopping here names the missing file,
    // where the renders below would fail less clearly.
    ASSERT_TRUE(fs::exists(bank)) << bank;
    // Both renders choose program 16, so a difference between them comes from the bank. Loading it
    // a second time must repeat the result exactly, or the inequality might be mere chance
    // variation.
    const std::vector<float> plain = render("plain.wav", "--tempo 120 --program 16");
    const std::vector<float> loaded = render("bank.wav", "--tempo 120 --program 16 --preset " + bank);
    EXPECT_NE(plain, loaded);
    EXPECT_EQ(render("bank2.wav", "--tempo 120 --program 16 --preset " + bank), loaded);
}

// Debian's own VST 2 plug-ins, when installed.
TEST_F(ToolTest, DebianPluginsLoadRenderAndValidate) {
    const char* plugins[] = {"/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/vst/ZamComp-vst.so"};
    // The test is skipped when neither plug-in is present; with one installed it runs on that one.
    int tried = 0;
    for (const char* p : plugins) {
        if (!fs::exists(p)) continue;
        ++tried;
        const std::string with = std::string(" --plugin ") + p;
        ToolRun info = lumaslice("info" + with);
        EXPECT_EQ(info.status, 0) << info.output;
        EXPECT_THAT(info.output, HasSubstr("unique ID"));
        EXPECT_THAT(info.output, HasSubstr("parameters"));
        ToolRun render = lumaslice("render" + with + " --demo-bars 1 --output " + path("out.flac"));
        ASSERT_EQ(render.status, 0) << render.output;
        AudioBuffer out = readAudioFile(path("out.flac"));
        // One bar of four beats at 120 BPM is two seconds, 88200 frames at 44100 Hz.
        EXPECT_EQ(out.frames(), 88200);
        EXPECT_TRUE(fs::exists(path("out.png")));
        ToolRun validate = lumaslice("validate --quick --no-editor" + with);
        EXPECT_EQ(validate.status, 0) << validate.output;
        EXPECT_THAT(validate.output, HasSubstr(" 0 failed"));
    }
    if (tried == 0) GTEST_SKIP() << "dpf-plugins-vst and zam-plugins are not installed";
}

TEST_F(ToolTest, BadInputIsReportedAndLosesNothing) {
    writeAudioFile(path("in.wav"), path("in.wav"), constant(0.25f, 4410), SampleFormat::Float);
    std::ofstream(path("old.wav")) << "keep me";
    std::ofstream(path("notes.txt")) << "not a plug-in";
    // Taken before the cases run, since two of them name this file as input and output at once.
    const auto before = fs::file_size(path("in.wav"));
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    // Status 2 goes with arguments the tool refuses, status 1 with files, folders or plug-ins it
    // cannot use. The path with "/./" names the input file under another spelling, so a plain
    // comparison of path strings would not catch it.
    const Case cases[] = {
        {"render " + plugin() + " --input " + path("missing.wav") + " --output " + path("o.wav"), 1, "cannot read"},
        {"render " + plugin() + " --input " + path("notes.txt") + " --output " + path("o.wav"), 1, "cannot read"},
        {"render " + plugin() + " --output " + path("o.mp9"), 2, "unknown output format"},
        {"render --plugin " + path("nothing.so") + " --output " + path("o.wav"), 1, "does not exist"},
        {"render --plugin " + path("notes.txt") + " --output " + path("o.wav"), 1, "does not load"},
        {"render " + plugin() + " --host-version 0 --output " + path("o.wav"), 1, "made no instance"},
        {"render " + plugin() + " --input " + path("in.wav") + " --output " + path("in.wav"), 2, "refusing to overwrite"},
        {"render " + plugin() + " --input " + path("in.wav") + " --output " + dir_.string() + "/./in.wav", 2, "refusing to overwrite"},
        {"render " + plugin() + " --tempo 0 --output " + path("o.wav"), 2, "out of range"},
        {"render " + plugin() + " --set nosuch=1 --output " + path("o.wav"), 2, "no parameter"},
        {"render " + plugin() + " --pattern vol=101 --output " + path("o.wav"), 2, "16 needed"},
        {"render " + plugin() + " --output " + path("nofolder/o.wav"), 1, "does not exist"},
        {"render " + plugin() + " --set filter=lp3 --output " + path("o.wav"), 2, "no filter mode (lp1, hp1, lp2, hp2, band"},
        {"render " + plugin() + " --set mix=1.5 --output " + path("o.wav"), 2, "out of range (0 to 1)"},
        {"render " + plugin() + " --set 2=-0.1 --output " + path("o.wav"), 2, "out of range (0 to 1)"},
        {"render " + plugin() + " --format pcm16 --output " + path("o.ogg"), 2, "Ogg Vorbis is lossy"},
        {"render " + plugin() + " --format float --output " + path("o.flac"), 2, "FLAC holds no float"},
        {"render " + std::string(LUMASLICE_PLUGIN) + " " + plugin() + " --output " + path("o.wav"), 2, "given twice"},
        {"shot " + path("nofolder/shot.png"), 1, "folder '" + path("nofolder") + "' does not exist"},
        {"shot " + path("s.png") + " step:0", 2, "out of range (1 to 16)"},
        {"render " + plugin() + " --bogus --output " + path("o.wav"), 2, "unknown option"},
        // Fails after the render: the old file stays as it was.
        {"render " + plugin() + " --demo-bars 1 --out-channels 3 --output " + path("old.wav"), 2, "out of range"},
        {"frobnicate", 2, "unknown command"},
    };
    for (const Case& c : cases) {
        ToolRun r = lumaslice(c.args);
        // EXPECT lets the loop go on after a mismatch, and the arguments are printed with it, so
        // one run shows each failing case.
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message)) << c.args;
    }
    EXPECT_EQ(fs::file_size(path("in.wav")), before);
    std::ifstream old(path("old.wav"));
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string content((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep me");
    // Outputs are written under names containing ".tmp-" first. None may remain after the
    // failures, and o.wav and s.png, which the refused commands asked for, may not exist either.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists(path("o.wav")));
    EXPECT_FALSE(fs::exists(path("s.png")));
}

TEST_F(ToolTest, ArgumentsAPlayerWouldGive) {
    // The plug-in as the first argument, and values past the range with --force.
    ToolRun info = lumaslice(std::string("info ") + LUMASLICE_PLUGIN + " --no-programs");
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_THAT(info.output, HasSubstr("QLSL"));
    // The same mix=1.5 is refused with status 2 in the bad-input cases; --force is what lets it
    // through.
    ToolRun forced = lumaslice("render " + plugin() + " --demo-bars 1 --no-png --set mix=1.5 --force --output " + path("f.wav"));
    EXPECT_EQ(forced.status, 0) << forced.output;
    // Mode names are accepted in capitals too: filter=hp2 is the spelling used elsewhere.
    ToolRun named = lumaslice("render " + plugin() + " --demo-bars 1 --no-png --set filter=HP2 --output " + path("n.wav"));
    EXPECT_EQ(named.status, 0) << named.output;
    ToolRun version = lumaslice("--version " + std::string(LUMASLICE_PLUGIN));
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_THAT(version.output, HasSubstr("lumaslice 1."));
    EXPECT_THAT(version.output, HasSubstr("plug-in"));
    EXPECT_THAT(version.output, HasSubstr(LUMASLICE_PLUGIN));
    // 16 is the upper end of the range; step:0, just below the lower end, is refused in the
    // bad-input cases.
    ToolRun shot = lumaslice("shot " + path("s16.png") + " step:16");
    EXPECT_EQ(shot.status, 0) << shot.output;
}

// Every line of help fits a terminal of 80 columns. (validate's own text is
// left to its command.)
TEST(ToolHelp, FitsEightyColumns) {
    // The first entry is empty and asks for the tool's general help; the others carry a trailing
    // blank to part them from --help.
    for (const char* command : {"", "render ", "info ", "shot ", "bank ", "--version "}) {
        ToolRun r = lumaslice(std::string(command) + "--help");
        EXPECT_EQ(r.status, 0) << command;
        std::istringstream lines(r.output);
        std::string line;
        while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << command << ": " << line;
    }
}

// Our plug-in of the build finds the build's factory bank when nothing in
// the environment names a setting folder; the suites name an empty one.
TEST_F(ToolTest, TheBuildsPluginFindsTheFactoryBank) {
    // The control run: it inherits the suite's environment with the empty folder and must list
    // "Init". That gives meaning to the absence of the word below.
    ToolRun bare = lumaslice("info " + plugin());
    EXPECT_THAT(bare.output, HasSubstr("Init"));
    // env -u removes the two variables for this child process alone. The command is built by hand
    // because lumaslice() puts the tool's name first and leaves no place for a prefix.
    const std::string command = "env -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS " + std::string(LUMASLICE_TOOL) + " info " + plugin() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    EXPECT_THAT(out, Not(HasSubstr("Init")));
    EXPECT_THAT(out, Not(HasSubstr("Load Error")));
    EXPECT_THAT(out, HasSubstr("Acid Steps"));
}

// Starts the tool directly, without a shell, and returns its process id at once, or -1 on failure.
// The id is then that of the tool itself, so a signal sent to it reaches the right process. Words
// are passed as they are and need no quoting.
pid_t spawnTool(const std::vector<std::string>& words) {
    std::vector<std::string> all = {LUMASLICE_TOOL};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, so that vector must be complete before the
    // loop and outlive the spawn call. The list must also end with a null pointer.
    for (std::string& w : all) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams go to /dev/null, which keeps the tool's text out of the test log and
    // leaves no pipe that someone would have to drain.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Ctrl-C or a kill while the output is being written leaves neither a
// temporary file nor a partial output, and the status says which signal.
TEST_F(ToolTest, AnInterruptLeavesNoFiles) {
    // Two minutes at 8000 Hz, 960000 frames. Rendered one frame per block, this should keep the
    // tool busy long enough for the signal to arrive in the middle.
    AudioBuffer input = constant(0.25f, 8000 * 120);
    input.sampleRate = 8000;
    writeAudioFile(path("long.wav"), path("long.wav"), input, SampleFormat::Pcm16);
    // The expected statuses are 128 + signal: 128 + 2 and 128 + 15. Both turns use the same
    // folder, so the second also relies on the first having left no temporary file to count.
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        const pid_t pid = spawnTool({"render", "--plugin", LUMASLICE_PLUGIN, "--input", path("long.wav"), "--output",
                                     path("out.wav"), "--write-input", path("dry.flac"), "--block", "1"});
        // Must stop the test here: kill with a process id of -1 would signal every process this
        // user may signal.
        ASSERT_GT(pid, 0);
        // Wait until the outputs are being written.
        const auto tempFiles = [&] {
            int n = 0;
            for (const auto& entry : fs::directory_iterator(dir_)) n += entry.path().filename().string().find(".tmp-") != std::string::npos;
            return n;
        };
        // A steady clock, so a change of the system time cannot stretch or cut the wait. If the
        // files do not appear within 20 seconds, the assertion after the loop fails and the test
        // does not hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (tempFiles() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Two temporary files are expected, one for the output and one for the copy of the input.
        ASSERT_EQ(tempFiles(), 2);
        // The files exist as soon as they are opened; the pause lets some data be written, so that
        // there is a partial output to clean up.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, signal);
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        // The tool has to catch the signal, tidy up and exit by itself. A plain death by signal
        // would look the same through lumaslice(), which maps both to 128 + signal, so the raw
        // status is examined here.
        ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
        EXPECT_EQ(WEXITSTATUS(raw), status);
        // Checked after waitpid has returned, when the tool can no longer create or delete files.
        EXPECT_EQ(tempFiles(), 0);
        EXPECT_FALSE(fs::exists(path("out.wav")));
        EXPECT_FALSE(fs::exists(path("dry.flac")));
        EXPECT_FALSE(fs::exists(path("out.png")));
    }
}

}  // namespace
