// Renders through the Stereo edition's AEffect with a host whose positions
// are consistent, checked against what the tempo and the input say alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "effect/gate_effect.h"

namespace {

// A host that plays from sample 0 at one tempo and tells the position of
// every block as its own sample count.
struct RenderHost {
    double tempo = 120.0;
    float rate = 44100.0f;
    VstTimeInfo time{};

    // The callback ignores its AEffect argument and finds its host here instead. One host answers
    // at a time: the one given to the Stereo constructed last.
    static inline RenderHost* current = nullptr;

    static intptr_t VSTCALLBACK callback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
        RenderHost* host = current;
        if (!host) return 0;
        switch (opcode) {
            case audioMasterVersion: return 2400;
            // Hands out the address of the host's own record, not a copy, so the record has to be
            // filled by at() before the block that asks for it.
            case audioMasterGetTime: return reinterpret_cast<intptr_t>(&host->time);
            case audioMasterCanDo:
                return ptr && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0 ? 1 : 0;
            default: return 0;
        }
    }

    void at(int64_t sample) {
        time.samplePos = static_cast<double>(sample);
        time.sampleRate = rate;
        time.tempo = tempo;
        // Quarter notes since sample 0: at 120 bpm and 44100 Hz, sample 22050 gives 22050 x 120 /
        // 2646000 = 1.0. It follows from samplePos and tempo, so the two positions agree.
        time.ppqPos = static_cast<double>(sample) * tempo / (60.0 * rate);
        time.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
    }
};

// Owns one effect instance and drives it through the AEffect function pointers, as a host would.
// The RenderHost is kept by reference and must outlive this object. Its rate is sent once, in the
// constructor, so it has to be set before; its tempo is read again at each block.
class Stereo {
public:
    explicit Stereo(RenderHost& host) : host_(host) {
        // Set before the effect is created, so that a callback made during construction already
        // finds this host.
        RenderHost::current = &host;
        effect_ = (new GateEffect(&RenderHost::callback, kStereoEdition, nullptr))->getAeffect();
        effect_->dispatcher(effect_, effSetSampleRate, 0, 0, nullptr, host.rate);
    }
    // The object made with new is given up through effClose, not a delete here. Copying is
    // disabled because two owners would close the same effect twice.
    ~Stereo() { effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f); }
    Stereo(const Stereo&) = delete;
    Stereo& operator=(const Stereo&) = delete;

    void set(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
    void setLane(int32_t lane, const float (&values)[kNumSteps]) {
        // Lanes lie one after another in the parameter list, kNumSteps apart: step 3 of lane 1 is
        // kEditStep0 + kNumSteps + 3.
        for (int32_t s = 0; s < kNumSteps; ++s) set(kEditStep0 + lane * kNumSteps + s, values[s]);
    }

    // One block at the host position `at`; buffers as the host hands them.
    void block(int64_t at, float** in, float** out, int32_t frames) {
        // The position has to be in place before processing, because the effect may ask for the
        // time from inside the call.
        host_.at(at);
        effect_->processReplacing(effect_, in, out, frames);
    }

    // left/right rendered in blocks of the given sizes (cycled).
    void render(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
                std::vector<float>& outR, const std::vector<int32_t>& blocks) {
        const auto total = static_cast<int64_t>(inL.size());
        // -9 lies far outside what the tests expect, so a sample the effect fails to write shows
        // up in the comparisons. inR must be as long as inL, whose length sets the total.
        outL.assign(inL.size(), -9.0f);
        outR.assign(inR.size(), -9.0f);
        int64_t pos = 0;
        for (size_t b = 0; pos < total; ++b) {
            // The last block is cut to what remains: 120000 samples in blocks of 512 end with one
            // of 192. The list must not be empty, and its sizes must be positive or pos would
            // never reach the total.
            const auto n = static_cast<int32_t>(std::min<int64_t>(blocks[b % blocks.size()], total - pos));
            float* in[2] = {const_cast<float*>(inL.data() + pos), const_cast<float*>(inR.data() + pos)};
            float* out[2] = {outL.data() + pos, outR.data() + pos};
            block(pos, in, out, n);
            pos += n;
        }
    }

private:
    RenderHost& host_;
    AEffect* effect_ = nullptr;
};

// The same seed gives the same samples again; tests use different seeds where two channels must
// differ.
std::vector<float> noise(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-0.8f, 0.8f);
    std::vector<float> v(n);
    for (float& x : v) x = d(random);
    return v;
}

constexpr float kAlternate[kNumSteps] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
// All values differ, so playing a wrong step gives a different target.
constexpr float kRamp[kNumSteps] = {0.1f, 0.9f, 0.3f, 0.7f, 0.5f, 0.2f, 1.0f, 0.0f,
                                    0.6f, 0.4f, 0.8f, 0.05f, 0.95f, 0.35f, 0.65f, 0.15f};

// A program that moves everything a block could disturb: every lane, glides,
// resonance, shuffle.
void busyProgram(Stereo& fx, float shuffle, float mode) {
    fx.setLane(kLaneVolume, kRamp);
    fx.setLane(kLaneCutoff, kAlternate);
    fx.setLane(kLaneResonance, kRamp);
    fx.set(kResonance, 0.7f);
    fx.set(kVolumeSmooth, 0.6f);
    fx.set(kFilterSmooth, 0.3f);
    fx.set(kShuffle, shuffle);
    fx.set(kFilterMode, mode);
    fx.set(kMix, 0.8f);
}

// The reference gets one sample per call, so the host states a position for each. Longer blocks
// are told the position of their first sample and must work out the others themselves. Each render
// starts from a new effect with the same program, and the comparison has no tolerance.
TEST(StereoRender, BlockSizesGiveTheSameSamples) {
    std::mt19937 random(11);
    std::vector<int32_t> randomBlocks;
    for (int i = 0; i < 300; ++i) randomBlocks.push_back(static_cast<int32_t>(random() % 2500) + 1);
    const std::vector<float> inL = noise(120000, 1), inR = noise(120000, 2);
    const struct {
        double tempo;
        float rate;
        float shuffle;
        float mode;
    } cases[] = {{120.0, 44100.0f, 0.0f, 1.0f}, {93.0, 48000.0f, 0.7f, 0.5f}, {174.0, 96000.0f, 1.0f, 0.1f}};
    for (const auto& c : cases) {
        RenderHost host;
        host.tempo = c.tempo;
        host.rate = c.rate;
        std::vector<float> refL, refR;
        {
            Stereo fx(host);
            busyProgram(fx, c.shuffle, c.mode);
            fx.render(inL, inR, refL, refR, {1});
        }
        for (const std::vector<int32_t>& blocks : std::vector<std::vector<int32_t>>{{7}, {64}, {512}, {4096}, randomBlocks}) {
            Stereo fx(host);
            busyProgram(fx, c.shuffle, c.mode);
            std::vector<float> l, r;
            fx.render(inL, inR, l, r, blocks);
            EXPECT_TRUE(l == refL && r == refR) << c.tempo << " bpm, first block " << blocks[0];
        }
    }
}

TEST(StereoRender, ALoopResynchronisesAtTheSameSampleWhateverTheBlocks) {
    // The host jumps back to 0 at sample 50000, in the middle of some blocks' span.
    const std::vector<float> in = noise(90000, 3);
    std::vector<std::vector<float>> outs;
    // Each size divides both 50000 and 90000. A block therefore starts exactly at the jump, where
    // the equality test on pos can see it, and none runs past the buffers. A size such as 512
    // would step over 50000 and never jump.
    for (const int32_t size : {1, 100, 500, 1000}) {
        RenderHost host;
        Stereo fx(host);
        busyProgram(fx, 0.5f, 1.0f);
        std::vector<float> l(in.size()), r(in.size());
        int64_t pos = 0, hostPos = 0;
        while (pos < static_cast<int64_t>(in.size())) {
            float* ins[2] = {const_cast<float*>(in.data() + pos), const_cast<float*>(in.data() + pos)};
            float* out[2] = {l.data() + pos, r.data() + pos};
            if (pos == 50000) hostPos = 0;
            fx.block(hostPos, ins, out, size);
            pos += size;
            // Kept apart from pos: after the jump the host position starts again from 0 while the
            // buffers go on.
            hostPos += size;
        }
        outs.push_back(l);
    }
    for (size_t k = 1; k < outs.size(); ++k) EXPECT_TRUE(outs[k] == outs[0]) << k;
}

TEST(StereoRender, InPlaceAndOneBufferForBothInputs) {
    RenderHost host;
    const std::vector<float> in = noise(30000, 4);
    std::vector<float> refL, refR;
    {
        Stereo fx(host);
        busyProgram(fx, 0.4f, 0.5f);
        fx.render(in, in, refL, refR, {333});
    }
    // The outputs written over the inputs, and one buffer passed as both inputs.
    Stereo fx(host);
    busyProgram(fx, 0.4f, 0.5f);
    std::vector<float> l = in, r = in;
    for (int64_t pos = 0; pos < static_cast<int64_t>(in.size()); pos += 333) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(333, static_cast<int64_t>(in.size()) - pos));
        // Both inputs and the left output are the same memory. The right channel comes out
        // correctly only if its input is read before the left output replaces it.
        float* ins[2] = {l.data() + pos, l.data() + pos};
        float* out[2] = {l.data() + pos, r.data() + pos};
        fx.block(pos, ins, out, n);
    }
    EXPECT_TRUE(l == refL);
    EXPECT_TRUE(r == refR);
    EXPECT_TRUE(refL == refR);  // identical inputs, identical channels
}

TEST(StereoRender, ChannelsAreIndependent) {
    RenderHost host;
    const size_t n = 40000;
    const std::vector<float> a = noise(n, 5), b = noise(n, 6), silence(n, 0.0f);
    std::vector<float> abL, abR, asL, asR, sbL, sbR;
    // The addresses of the left outputs serve as labels for the three runs, each with a new effect
    // so that no filter or glide state carries over.
    for (auto* run : {&abL, &asL, &sbL}) {
        Stereo fx(host);
        busyProgram(fx, 0.0f, 0.5f);
        if (run == &abL) fx.render(a, b, abL, abR, {256});
        if (run == &asL) fx.render(a, silence, asL, asR, {256});
        if (run == &sbL) fx.render(silence, b, sbL, sbR, {256});
    }
    // Each channel's output depends on its own input only.
    EXPECT_TRUE(abL == asL);
    EXPECT_TRUE(abR == sbR);
    // Guards against a trivial pass: with different noise on each side, equal channels would mean
    // the inputs were not kept apart.
    EXPECT_FALSE(abL == abR);
}

TEST(StereoRender, SilenceGivesExactSilence) {
    RenderHost host;
    Stereo fx(host);
    busyProgram(fx, 0.6f, 0.3f);
    // Must follow busyProgram, which sets the mix to 0.8.
    fx.set(kMix, 0.0f);
    const std::vector<float> silence(50000, 0.0f);
    std::vector<float> l, r;
    fx.render(silence, silence, l, r, {512});
    for (size_t i = 0; i < l.size(); ++i) {
        // Compares by value, so -0.0 passes too, while the -9 that render() fills in does not.
        ASSERT_EQ(l[i], 0.0f) << i;
        ASSERT_EQ(r[i], 0.0f) << i;
    }
}

TEST(StereoRender, FilterOffGivesTheGatedInputExactly) {
    RenderHost host;
    Stereo fx(host);
    constexpr float kSteps[kNumSteps] = {1, 0.5f, 0, 0.25f, 1, 1, 0, 0, 0.75f, 0.5f, 0.25f, 1, 0, 1, 0, 1};
    fx.setLane(kLaneVolume, kSteps);
    fx.set(kVolumeSmooth, 1.0f);  // a slow glide: the volume is seldom a step value
    fx.set(kFilterSwitch, 0.0f);
    const float mix = 0.7f;
    fx.set(kMix, mix);
    const std::vector<float> inL = noise(60000, 7), inR = noise(60000, 8);
    std::vector<float> l, r;
    fx.render(inL, inR, l, r, {1000});
    // The same glide, sample by sample: volume x input, clipped, mixed.
    float volume = 0.0f;
    // About 0.00004 per sample. The comparison below is exact, so this has to stay in float and in
    // this form; a rounded constant could differ in its last bits.
    const float rate = (1.01f - 1.0f) * 0.004f;
    // 1378.125 samples: sample 1378 still belongs to step 0, 1379 is the first of step 1, and
    // sample 22050 is back at step 0.
    const double samplesPerStep = 60.0 * 44100.0 / 120.0 / 16.0;  // factorIndex 1
    for (size_t i = 0; i < l.size(); ++i) {
        const auto step = static_cast<int32_t>(std::floor(static_cast<double>(i) / samplesPerStep)) % kNumSteps;
        // The glide moves before the sample is computed, so sample 0 already has the first move in
        // it. Both channels then share this one volume.
        glide(volume, kSteps[step], rate);
        const auto expect = [&](float dry) {
            float wet = volume * dry;
            wet = wet > 1.0f ? 1.0f : (wet < -1.0f ? -1.0f : wet);
            return (1.0f - mix) * dry + mix * wet;
        };
        ASSERT_EQ(l[i], expect(inL[i])) << i;
        ASSERT_EQ(r[i], expect(inR[i])) << i;
    }
}

TEST(StereoRender, StepsStartOnTheSampleOfTheGrid) {
    // Alternate steps open and shut, no glide to speak of: the output jumps
    // from silence to the input on the first sample at or after each boundary.
    for (const double tempo : {97.0, 120.0, 151.0}) {
        for (const int32_t size : {32, 2048}) {
            RenderHost host;
            host.tempo = tempo;
            Stereo fx(host);
            fx.setLane(kLaneVolume, kAlternate);
            fx.set(kFilterSwitch, 0.0f);
            // With a constant input, a change in the output can come only from the gate.
            const std::vector<float> ones(100000, 1.0f);
            std::vector<float> l, r;
            fx.render(ones, ones, l, r, {size});
            const double samplesPerStep = 60.0 * 44100.0 / tempo / 16.0;
            // Starts at 1 because the check reads the sample before the boundary, which step 0
            // lacks. The margin of 300 keeps the boundary inside the buffer.
            for (int64_t k = 1; static_cast<double>(k) * samplesPerStep + 300 < static_cast<double>(l.size()); ++k) {
                // At 120 bpm, step 1 begins at 1378.125, so its first sample is 1379. Step 8 falls
                // exactly on 11025; the small subtraction keeps a rounding error just above a
                // whole number from pushing it to the next sample.
                const auto boundary = static_cast<int64_t>(std::ceil(static_cast<double>(k) * samplesPerStep - 1e-9));
                // Odd steps start to close, even steps to open: the glide's first move is there.
                const float before = l[boundary - 1], at = l[boundary];
                if (k % 2 == 1) EXPECT_LT(at, before) << tempo << " " << size << " step " << k;
                else EXPECT_GT(at, before) << tempo << " " << size << " step " << k;
            }
        }
    }
}

}  // namespace
