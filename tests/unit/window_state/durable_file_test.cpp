/*
 * Exercises the durable write and the bounded read against real files in a temporary folder. The
 * write tests check that a save replaces the whole content, survives a kill at an arbitrary moment
 * and clears the leftovers of earlier killed saves. The read test checks which kinds of path and
 * which sizes are accepted. The kill test forks a child that saves without end, so it depends on
 * POSIX process calls.
 */
#include "platform/durable_file.h"
#include "window_state/window_state_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velka;
using namespace velka::window_state;

namespace {

// A file that cannot be opened gives an empty string and no error, so a missing file shows up as a
// failed comparison with the expected content.
std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process id in the folder name keeps test processes running at the same time apart. The
// folder is cleared both before and after, since an aborted run with the same id may have left
// files.
class DurableFileTest : public testing::Test {
protected:
    DurableFileTest()
        : folder(std::filesystem::temp_directory_path() / ("durable-" + std::to_string(::getpid())))
        , file(folder / ".window-state.json")
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~DurableFileTest() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::filesystem::path file;
};

TEST_F(DurableFileTest, ReplacesTheContentAndLeavesNoOtherFile)
{
    // The first content is longer on purpose: writing the second over it without truncating would
    // leave a visible tail.
    ASSERT_TRUE(platform::write_file_durably(file, "a much longer first content"));
    ASSERT_TRUE(platform::write_file_durably(file, "short"));
    EXPECT_EQ(read_file(file), "short");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(DurableFileTest, FailsInAMissingFolderAndKeepsTheOldFileOnFailure)
{
    EXPECT_FALSE(platform::write_file_durably(folder / "missing" / "file", "x"));
    ASSERT_TRUE(platform::write_file_durably(file, "old"));
    std::filesystem::create_directory(folder / "taken");
    // Renaming over a folder fails: the old content and the folder stay.
    EXPECT_FALSE(platform::write_file_durably(folder / "taken", "new"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken"));
    EXPECT_EQ(read_file(file), "old");
}

// A process killed at any moment of a save leaves a whole file, the old one or the new one.
TEST_F(DurableFileTest, KillDuringManySavesAlwaysLeavesAValidFile)
{
    // One window against two hundred gives contents of very different length, so a cut-off or
    // mixed file matches neither of them.
    WindowStateMap small { { "principal", { 800, 600, 1, 2, 3, 4, false, true, true, false } } };
    WindowStateMap large;
    for (int i = 0; i < 200; ++i)
        large["window-" + std::to_string(i)] = WindowState { 1000, 700, i, -i, 0, 0, true, true, false, false };
    std::string const contents[] = { write_window_state_file(small), write_window_state_file(large) };
    ASSERT_TRUE(platform::write_file_durably(file, contents[0]));

    // The twelve delays run from 20 to 97 milliseconds in steps of 7, so the kill falls at
    // different points of a save.
    for (int round = 0; round < 12; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no exit, which keeps the child from returning into the test framework
            // and running the remaining tests a second time.
            for (unsigned i = 0;; ++i)
                (void)platform::write_file_durably(file, contents[i % 2]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * round));
        ::kill(child, SIGKILL);
        // Waiting for the child before reading ensures that no save is still under way, and the
        // status check shows that it ended by a signal and not by an exit.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto text = read_file(file);
        EXPECT_TRUE(text == contents[0] || text == contents[1]) << "round " << round << ": " << text.size() << " bytes";
        EXPECT_TRUE(read_window_state_file(text)) << "round " << round;
    }
}

// A killed save leaves its temporary file behind; the next save removes it once no save could
// still be writing it, and touches nothing else in the folder.
TEST_F(DurableFileTest, TheNextSaveRemovesStaleTemporaryFilesOnly)
{
    // One hour stands for an age at which no save can still be writing the file.
    auto const long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    auto make = [&](std::string const& name, bool old) {
        std::ofstream(folder / name) << "{\"principal\": ";
        if (old)
            std::filesystem::last_write_time(folder / name, long_ago);
    };
    // The leftovers to remove are named by a dot, the target's file name, a dot and six
    // characters. The first two match and are old. The others each miss one condition: one is
    // recent, one has eight characters at the end, one belongs to another target and one lacks the
    // extra leading dot.
    make("..window-state.json.Ab3xZ9", true);
    make("..window-state.json.q1W2e3", true);
    make("..window-state.json.fresh1", false);
    make("..window-state.json.toolong1", true);
    make("..other.json.Ab3xZ9", true);
    make(".window-state.json.bak", true);
    // The ending "folder" also has six characters and the time is old, so only its being a
    // directory keeps this entry.
    std::filesystem::create_directory(folder / "..window-state.json.folder");
    std::filesystem::last_write_time(folder / "..window-state.json.folder", long_ago);

    ASSERT_TRUE(platform::write_file_durably(file, "{}"));
    std::set<std::string> left;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string> { ".window-state.json", "..window-state.json.fresh1", "..window-state.json.toolong1",
                        "..other.json.Ab3xZ9", ".window-state.json.bak", "..window-state.json.folder" }));
}

TEST_F(DurableFileTest, ReadsOnlyARegularFileWithinTheLimit)
{
    std::ofstream(file) << "0123456789";
    // The content has ten bytes: a limit of 10 accepts it and 9 refuses it, so the limit is
    // inclusive.
    EXPECT_EQ(platform::read_regular_file(file, 10).value(), "0123456789");
    EXPECT_FALSE(platform::read_regular_file(file, 9));
    EXPECT_EQ(platform::read_regular_file(file, 1 << 20).value(), "0123456789");
    // An empty file is a success with empty content, which callers can tell apart from a failed
    // read.
    std::ofstream(folder / "empty");
    EXPECT_EQ(platform::read_regular_file(folder / "empty", 10).value(), "");

    // A file whose reported size is 0 is still read by its content, up to the limit.
    EXPECT_FALSE(platform::read_regular_file("/proc/self/status", 16));
    EXPECT_TRUE(platform::read_regular_file("/proc/self/status", 1 << 20));

    // A link is judged by its target, so one to a regular file is read.
    std::filesystem::create_symlink(file, folder / "link");
    EXPECT_EQ(platform::read_regular_file(folder / "link", 10).value(), "0123456789");
    for (auto const& path : { folder / "missing", folder, std::filesystem::path("/dev/zero"), std::filesystem::path("/dev/null") })
        EXPECT_FALSE(platform::read_regular_file(path, 1 << 20)) << path;
}

}
