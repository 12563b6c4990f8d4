/*
 * Runs whole apps with the window state facility on a recording backend and a real state file in a
 * temporary folder. A test typically writes a state file, builds and runs the app, then compares
 * the requests logged by the window or the file left at exit. Others call the facility's commands
 * directly through a hand-made Call. The backend pointer refers to the app built last, so the log
 * of an earlier app must be checked before building the next one.
 */
#include "platform/builder.h"
#include "platform/testing/recording_backend.h"
#include "window_state/window_state_facility.h"
#include "window_state/window_state_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace velka;
using namespace velka::window_state;
using testing::ElementsAre;

namespace {

class WindowStateFacilityTest : public testing::Test {
protected:
    // Process id and test name together give each test its own folder, so tests running in
    // parallel do not see each other's state file.
    WindowStateFacilityTest()
        : root(std::filesystem::temp_directory_path() / ("window-state-" + std::to_string(::getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
        , file(root / "state" / "es.velka.prueba" / ".window-state.json")
    {
        std::filesystem::remove_all(root);
    }
    ~WindowStateFacilityTest() override { std::filesystem::remove_all(root); }

    platform::App build()
    {
        // The app takes ownership of the backend; the plain pointer is kept for inspection and is
        // redirected by each further build.
        auto owned = std::make_unique<platform::testing::RecordingBackend>();
        backend = owned.get();
        backend->folder_root = root;
        // Saved places are restored only on a monitor, so the one at 120,80 used below needs this
        // area to count as visible.
        backend->monitor_list = { platform::Monitor { .area = { { 0, 0 }, { 1920, 1080 } } } };
        platform::Context context;
        context.app_id = "es.velka.prueba";
        context.app_scheme = "velka";
        // The size given here is the one expected in the file after a first run without saved
        // state.
        context.windows = { platform::WindowAttributes { .label = "principal", .url = "index.html", .inner_size = { 1180, 820 } } };
        platform::Builder builder("key");
        builder.add_facility(window_state_facility(WindowStateSettings {}));
        auto app = std::move(builder).build(std::move(context), std::move(owned));
        EXPECT_TRUE(app);
        return *app;
    }

    void write(std::string const& text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    // A missing file reads as an empty string, so comparing with real content also checks that the
    // file exists.
    std::string read()
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    struct Settled {
        bool ok { false };
        std::string payload;
    };

    // Finds the command's handler and runs it on the calling thread. The reply callback writes
    // into a local variable by reference, so the reply must arrive before this returns; the check
    // on settled() guards that.
    Settled call(platform::App& app, std::string const& command, std::string arguments)
    {
        Settled settled;
        auto const& facility = app.facilities().front();
        EXPECT_EQ(facility.name, "window-state");
        platform::Call call("plugin:window-state|" + command, platform::CallArguments { .json = std::move(arguments) }, {}, "principal",
            "principal", [&](platform::CallReply reply) { settled = { reply.ok, reply.payload }; });
        facility.find_command(command)->handler(app, call);
        EXPECT_TRUE(call.settled());
        return settled;
    }

    std::filesystem::path root;
    std::filesystem::path file;
    platform::testing::RecordingBackend* backend { nullptr };
};

TEST_F(WindowStateFacilityTest, FirstRunWithoutFileWritesThePrincipalRecordAtExit)
{
    auto app = build();
    app.run({});
    EXPECT_EQ(read(), write_window_state_file({ { "principal", { 1180, 820, 0, 0, 0, 0, false, true, true, false } } }));
}

TEST_F(WindowStateFacilityTest, NextRunRestoresWhatTheLastOneSaved)
{
    write(write_window_state_file({ { "principal", { 1000, 700, 120, 80, 0, 0, false, true, true, false } } }));
    auto app = build();
    app.run({});
    EXPECT_THAT(backend->windows.at(0)->log, ElementsAre("decorations:on", "position:120,80", "size:1000x700", "fullscreen:off", "show", "focus"));
}

TEST_F(WindowStateFacilityTest, MalformedFileIsIgnoredAndReplacedAtTheNormalEnd)
{
    // A fractional width makes the whole file unreadable, so the window is only shown and focused,
    // with no place or size applied.
    write(R"({"principal": {"width": 1.5}})");
    auto app = build();
    app.run({});
    EXPECT_THAT(backend->windows.at(0)->log, ElementsAre("show", "focus"));
    EXPECT_TRUE(read_window_state_file(read()));
}

// What is no regular file counts as no file, without waiting and without reading without end.
TEST_F(WindowStateFacilityTest, AFifoOrADeviceAsTheStateFileCountsAsNoFile)
{
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so the build runs on
    // another thread, where a hang becomes a failure after ten seconds.
    auto started = std::async(std::launch::async, [&] { return build(); });
    if (started.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the start waits for a writer of the FIFO";
        // Lets the blocked open go on, so that the test can end.
        ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
    }
    auto app = started.get();
    // This app is built but not run, so either there is no window yet or nothing has been
    // requested of it.
    EXPECT_TRUE(backend->windows.empty() || backend->windows.at(0)->log.empty());
    std::filesystem::remove(file);

    // The device never reports an end, so a reader without a bound would not finish.
    std::filesystem::create_symlink("/dev/zero", file);
    auto zero = build();
    zero.run({});
    EXPECT_THAT(backend->windows.at(0)->log, ElementsAre("show", "focus"));
}

// A state file is a few hundred bytes: one past the limit is no state file, even a valid one.
TEST_F(WindowStateFacilityTest, AFileBeyondTheSizeLimitCountsAsNoFile)
{
    auto const saved = write_window_state_file({ { "principal", { 1000, 700, 120, 80, 0, 0, false, true, true, false } } });
    // Blanks after the JSON are allowed, so the padding brings the file to exactly the limit while
    // it stays valid. The second write below adds one more blank, which leaves size as the only
    // reason for refusal.
    write(saved + std::string(max_state_file_size - saved.size(), ' '));
    auto at_limit = build();
    at_limit.run({});
    EXPECT_THAT(backend->windows.at(0)->log, ElementsAre("decorations:on", "position:120,80", "size:1000x700", "fullscreen:off", "show", "focus"));

    write(saved + std::string(max_state_file_size - saved.size() + 1, ' '));
    auto beyond = build();
    beyond.run({});
    EXPECT_THAT(backend->windows.at(0)->log, ElementsAre("show", "focus"));
}

TEST_F(WindowStateFacilityTest, CommandsSaveAndRestoreWithTheirFlagsAndNameAMissingWindow)
{
    auto app = build();
    app.run({});
    auto& window = *backend->windows.at(0);
    // The fields are set directly and no event is sent, so the save command has to ask the window
    // for its size.
    window.size = { 900, 650 };
    window.position = { 15, 25 };

    // Flag 1 selects the size alone: 900x650 reaches the file, while the position stays 0,0
    // although the window is at 15,25.
    auto saved = call(app, "save_window_state", R"({"flags": 1})");
    EXPECT_TRUE(saved.ok) << saved.payload;
    EXPECT_EQ(read(), write_window_state_file({ { "principal", { 900, 650, 0, 0, 0, 0, false, true, true, false } } }));

    window.log.clear();
    // Flag 3 adds the position to the size, so the recorded 0,0 is applied too, and the window is
    // neither shown nor focused.
    auto restored = call(app, "restore_state", R"({"label": "principal", "flags": 3})");
    EXPECT_TRUE(restored.ok) << restored.payload;
    EXPECT_THAT(window.log, ElementsAre("position:0,0", "size:900x650"));

    // The label is checked against the existing windows and the reply repeats it.
    auto missing = call(app, "restore_state", R"({"label": "otra", "flags": 63})");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.payload, "Couldn't find window with label: otra");

    // The first two values lie just outside the unsigned 32-bit range, below 0 and at 2 to the
    // power 32. A missing key, an array and a cut-off text give the same message, so callers
    // cannot tell them apart.
    for (char const* arguments : { R"({"flags": -1})", R"({"flags": 4294967296})", R"({})", "[1]", "{" }) {
        auto refused = call(app, "save_window_state", arguments);
        EXPECT_FALSE(refused.ok) << arguments;
        EXPECT_EQ(refused.payload, "invalid args `flags` for command `save_window_state`: expected an unsigned 32-bit integer");
    }
}

TEST_F(WindowStateFacilityTest, SaveThatCannotMakeTheFolderFailsAndLeavesNoFile)
{
    std::filesystem::create_directories(root / "state");
    // A regular file occupies the folder's path, so the folder cannot be created and the save has
    // to report failure.
    std::ofstream(root / "state" / "es.velka.prueba") << "a file where the folder should be";
    auto app = build();
    app.run({});
    auto saved = call(app, "save_window_state", R"({"flags": 63})");
    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(std::filesystem::is_directory(file.parent_path()));
}

}
