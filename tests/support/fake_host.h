// A host for tests: answers the plug-in's calls from settings and records
// what the plug-in sent. One host at a time; the callback finds it through a
// static pointer because the version query comes before any AEffect exists.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/buffers.h"
#include "vst/aeffect.h"

extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback host);

struct FakeHost {
    struct Message {
        int32_t opcode;
        int32_t index;
        float value;
        bool operator==(const Message&) const = default;
    };

    intptr_t version = 2400;
    intptr_t canDoTimeInfo = 1;  // answer to canDo "sendVstTimeInfo"
    intptr_t tempoAtAnswer = 1200000;
    std::string productString = "FakeHost";
    bool writesProductString = true;
    bool sendsTimeInfo = true;
    VstTimeInfo timeInfo{};
    std::vector<Message> messages;  // automate, beginEdit, endEdit
    std::vector<int32_t> opcodes;   // every call, in order
    // Off: the two lists above are left alone, so that the callback neither
    // allocates nor writes shared state when the audio thread calls it beside
    // another thread. Automation is counted either way.
    bool recordsCalls = true;
    std::atomic<int32_t> automations{0};
    // audioMasterSizeWindow's width and height, in order; the answer given,
    // and what the host does inside the call (a host may close the editor).
    std::vector<std::pair<int32_t, int32_t>> windowSizes;
    intptr_t sizeWindowAnswer = 1;
    std::function<void()> duringSizeWindow;

    FakeHost() {
        current() = this;
        timeInfo.sampleRate = 44100.0;
        timeInfo.tempo = 120.0;
        timeInfo.flags = kVstTempoValid;
    }
    ~FakeHost() { current() = nullptr; }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    static FakeHost*& current() {
        static FakeHost* host = nullptr;
        return host;
    }

    std::vector<Message> automation() const {
        std::vector<Message> out;
        for (const Message& m : messages)
            if (m.opcode == audioMasterAutomate) out.push_back(m);
        return out;
    }

    static intptr_t VSTCALLBACK callback(AEffect* /*effect*/, int32_t opcode, int32_t index, intptr_t value,
                                         void* ptr, float opt) {
        FakeHost* self = current();
        if (!self) return 0;
        if (self->recordsCalls) self->opcodes.push_back(opcode);
        switch (opcode) {
            case audioMasterVersion: return self->version;
            case audioMasterAutomate:
            case audioMasterBeginEdit:
            case audioMasterEndEdit:
                if (opcode == audioMasterAutomate) self->automations.fetch_add(1);
                if (self->recordsCalls)
                    self->messages.push_back({opcode, index, opcode == audioMasterAutomate ? opt : 0.0f});
                return 1;
            case audioMasterCanDo:
                return ptr && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0
                           ? self->canDoTimeInfo
                           : 0;
            case audioMasterTempoAt: return self->tempoAtAnswer;
            case audioMasterSizeWindow:
                self->windowSizes.emplace_back(index, static_cast<int32_t>(value));
                if (self->duringSizeWindow) self->duringSizeWindow();
                return self->sizeWindowAnswer;
            case audioMasterGetTime:
                return self->sendsTimeInfo ? reinterpret_cast<intptr_t>(&self->timeInfo) : 0;
            case audioMasterGetProductString:
                if (!self->writesProductString || !ptr) return 0;
                std::memcpy(ptr, self->productString.c_str(), self->productString.size() + 1);
                return 1;
            default: (void)value; return 0;
        }
    }

    // A new instance through the entry point, or null.
    AEffect* open() { return VSTPluginMain(&FakeHost::callback); }
};

// Closes an instance at the end of a scope, as a host does.
struct Instance {
    AEffect* effect;
    explicit Instance(AEffect* e) : effect(e) {}
    ~Instance() {
        if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    AEffect* operator->() const { return effect; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void set(int32_t index, float value) { effect->setParameter(effect, index, value); }
    float get(int32_t index) { return effect->getParameter(effect, index); }
    void process(float** in, float** out, int32_t frames) { effect->process(effect, in, out, frames); }
    void processReplacing(float** in, float** out, int32_t frames) {
        effect->processReplacing(effect, in, out, frames);
    }
    std::string text(int32_t opcode, int32_t index = 0) {
        char buffer[256];
        std::memset(buffer, 0x7f, sizeof buffer);
        buffer[sizeof buffer - 1] = 0;
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }
    template <typename T>
    T& object() {
        return *static_cast<T*>(effect->object);
    }
};
