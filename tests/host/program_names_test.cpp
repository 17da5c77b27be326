// Hosts that name programs on one thread while another thread (their
// program list, a remote control, the audio thread) reads the names.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_host.h"

namespace {

TEST(ProgramNamesAcrossThreads, AReaderSeesOneWholeName) {
    FakeHost host;
    Instance fx(host.open());
    ASSERT_NE(fx.effect, nullptr);
    // Names of every length up to the limit, each of one letter: a torn read
    // mixes letters or lengths.
    std::vector<std::string> names;
    for (char letter : {'a', 'b', 'c'})
        for (size_t length : {1u, 11u, 23u}) names.emplace_back(length, letter);

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    auto writer = [&](size_t first) {
        for (size_t n = first; !stop.load(); n += 2) {
            std::string name = names[n % names.size()];
            fx.dispatch(effSetProgramName, 0, 0, name.data());
        }
    };
    std::thread w1(writer, 0), w2(writer, 1);
    std::vector<std::string> torn;
    std::thread reader([&] {
        while (reads.load() < 200000) {
            char text[kVstMaxProgNameLen + 1] = {};
            fx.dispatch(effGetProgramName, 0, 0, text);
            const std::string got = text;
            bool whole = got == "Init 1";
            for (const std::string& name : names) whole = whole || got == name;
            if (!whole && torn.size() < 5) torn.push_back(got);
            reads.fetch_add(1);
        }
        stop = true;
    });
    reader.join();
    w1.join();
    w2.join();
    EXPECT_TRUE(torn.empty()) << "torn name \"" << torn.front() << "\"";
}

}  // namespace
