#include "platform/durable_file.h"
#include "window_state/window_state_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velka;
using namespace velka::window_state;

namespace {

std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    WindowStateMap small { { "principal", { 800, 600, 1, 2, 3, 4, false, true, true, false } } };
    WindowStateMap large;
    for (int i = 0; i < 200; ++i)
        large["window-" + std::to_string(i)] = WindowState { 1000, 700, i, -i, 0, 0, true, true, false, false };
    std::string const contents[] = { write_window_state_file(small), write_window_state_file(large) };
    ASSERT_TRUE(platform::write_file_durably(file, contents[0]));

    for (int round = 0; round < 12; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (unsigned i = 0;; ++i)
                (void)platform::write_file_durably(file, contents[i % 2]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto text = read_file(file);
        EXPECT_TRUE(text == contents[0] || text == contents[1]) << "round " << round << ": " << text.size() << " bytes";
        EXPECT_TRUE(read_window_state_file(text)) << "round " << round;
    }
}

}
