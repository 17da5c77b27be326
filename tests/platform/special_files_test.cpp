// Files that are not regular ones where the setting or the bank should be: a
// FIFO, a device, a folder, a socket. None may make an instance wait, and
// each reads as a file that cannot be opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/regular_file.h"
#include "platform/settings.h"
#include "tests/support/fake_host.h"

namespace {

namespace fs = std::filesystem;

// Puts a file of each kind where a regular one is expected and checks that the code under test
// neither waits on it nor takes it for readable. The fixture's make creates the file, and promptly
// runs the work on a second thread with a time limit, so that a blocking open becomes a failure
// and not a hung run. The tests go from openRegularFile itself to the setting lookup and then to a
// whole plug-in instance. The last one records messages in globals that the worker thread fills
// and the test reads once promptly has returned.
enum class Kind { regular, fifo, device, folder, socket, missing };
const char* nameOf(Kind k) {
    switch (k) {
        case Kind::regular: return "regular file";
        case Kind::fifo: return "FIFO";
        case Kind::device: return "device";
        case Kind::folder: return "folder";
        case Kind::socket: return "socket";
        case Kind::missing: return "missing";
    }
    return "?";
}
// Regular and missing are left out: the tests that use this list expect the file to be present but
// refused.
constexpr Kind kSpecial[] = {Kind::fifo, Kind::device, Kind::folder, Kind::socket};

class SpecialFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("lumaslice-special-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        // Listening sockets stay open until here, so the socket file has a live listener while a
        // test uses it.
        for (int fd : sockets) ::close(fd);
        fs::remove_all(root);
    }

    // Puts a file of kind `k` at `path`.
    void make(const fs::path& path, Kind k) {
        // remove_all takes away a symbolic link itself and not its target, so the link to
        // /dev/zero can be replaced by the next kind.
        fs::remove_all(path);
        fs::create_directories(path.parent_path());
        switch (k) {
            case Kind::regular: std::ofstream(path, std::ios::binary) << "/some/folder"; break;
            case Kind::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
            // Creating a device node needs privileges, so a link stands in for one. /dev/zero
            // never ends, so reading it to the end would not return.
            case Kind::device: fs::create_symlink("/dev/zero", path); break;
            case Kind::folder: fs::create_directories(path); break;
            case Kind::socket: {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                ASSERT_GE(fd, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                // sun_path is a short fixed array; this check keeps the strcpy below, with its
                // zero, inside it.
                ASSERT_LT(path.string().size(), sizeof address.sun_path);
                std::strcpy(address.sun_path, path.c_str());
                ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ASSERT_EQ(::listen(fd, 1), 0);
                sockets.push_back(fd);
                break;
            }
            case Kind::missing: break;
        }
    }

    // Runs `work`, which must return within a few seconds. If it waits on the
    // FIFO at `path`, a writer opens it so that the test ends and fails.
    void promptly(const fs::path& path, const std::function<void()>& work, const char* what) {
        // The future's get also rethrows what the work throws. The work may capture the caller's
        // locals by reference, because promptly does not return before it has finished.
        auto done = std::async(std::launch::async, work);
        if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return done.get();
        ADD_FAILURE() << what << " waits on " << path;
        // Opening a FIFO to read waits for a writer, so this open releases the worker, and the
        // close then gives it end of file. O_NONBLOCK makes the open fail, not wait, when nobody
        // is reading.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        done.get();
    }

    fs::path root;
    std::vector<int> sockets;
};

TEST_F(SpecialFiles, OnlyARegularFileOpens) {
    for (Kind k : {Kind::regular, Kind::fifo, Kind::device, Kind::folder, Kind::socket, Kind::missing}) {
        const fs::path path = root / "file";
        make(path, k);
        promptly(path, [&] {
            std::FILE* file = openRegularFile(path.c_str());
            EXPECT_EQ(file != nullptr, k == Kind::regular) << nameOf(k);
            if (!file) return;
            char text[32] = {};
            // The 12 bytes are the length of "/some/folder", the text make writes; asking for 31
            // leaves room for the zero that EXPECT_STREQ needs.
            EXPECT_EQ(std::fread(text, 1, sizeof text - 1, file), 12u) << "reads as blocking after the open";
            EXPECT_STREQ(text, "/some/folder");
            std::fclose(file);
        }, nameOf(k));
    }
    EXPECT_EQ(openRegularFile(nullptr), nullptr);
}

TEST_F(SpecialFiles, SettingThatIsNoRegularFileIsNotThere) {
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
    std::string saved[2];
    for (int i = 0; i < 2; ++i) saved[i] = std::getenv(names[i]) ? std::getenv(names[i]) : "";
    ::setenv("XDG_CONFIG_HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "system").c_str(), 1);
    const fs::path user = root / "home" / "quillhaven" / "Lumaslice Demo" / "path";
    // The system folder holds a good setting throughout, so the lookup has somewhere to go once it
    // passes over the user's file.
    make(root / "system" / "quillhaven" / "Lumaslice Demo" / "path", Kind::regular);
    for (Kind k : kSpecial) {
        make(user, k);
        promptly(user, [&] {
            char buffer[256] = {};
            // Passed over as a setting that cannot be opened: the next folder decides.
            EXPECT_TRUE(readInstalledBankFolder(buffer, 200)) << nameOf(k);
            EXPECT_STREQ(buffer, "/some/folder") << nameOf(k);
        }, nameOf(k));
    }
    for (int i = 0; i < 2; ++i) ::setenv(names[i], saved[i].c_str(), 1);
}

// The sink and the folder reader are plain functions without captures, so what they record and
// return is kept in these globals.
std::vector<std::string> gMessages;
std::string gFolder;
void catchMessage(const char* text) { gMessages.emplace_back(text); }
bool bankFolder(char* buffer, size_t limit) {
    std::strncpy(buffer, gFolder.c_str(), limit);
    return true;
}

TEST_F(SpecialFiles, BankThatIsNoRegularFileCannotBeOpened) {
    const std::string cannotOpen =
        "Lumaslice preset file QHV-Lumaslice-default.fxb could not be opened.\nPlease backup and reinstall Lumaslice.";
    gFolder = root.string();
    setLoadErrorSink(catchMessage);
    setBankFolderReader(bankFolder);
    FakeHost host;
    for (Kind k : kSpecial) {
        const fs::path bank = root / "QHV-Lumaslice-default.fxb";
        make(bank, k);
        gMessages.clear();
        promptly(bank, [&] {
            // The instance must still open and offer its "Init 1" program although the bank could
            // not be read.
            Instance fx(host.open());
            ASSERT_NE(fx.effect, nullptr);
            EXPECT_EQ(fx.text(effGetProgramName), "Init 1") << nameOf(k);
        }, nameOf(k));
        // Comparing the whole list also catches a message shown twice, or a second one of another
        // kind.
        EXPECT_EQ(gMessages, std::vector<std::string>{cannotOpen}) << nameOf(k);
    }
    // Both hooks are global to the process, so they are reset here or later tests would still get
    // this folder and sink.
    setLoadErrorSink(nullptr);
    setBankFolderReader(nullptr);
}

}  // namespace
