/*
 * Checks that a temporary folder takes a free random name below a given parent, and that it
 * disappears together with the object that owns it. The random source is passed in as a function,
 * so a scripted one can force exact names and collisions, while the system one shows the behaviour
 * with real randomness. The tests work inside a ScratchFolder of their own, which lets them look
 * at what was left on disk after success, failure, a move or a call to keep().
 */
#include "update/install/temporary_folder.h"

#include "tests/unit/update/install/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <vector>

using namespace velka::update::install;
using velka::update::install::testing::ScratchFolder;

namespace {

// Plays back the given indexes, then repeats the last one.
RandomIndex scripted_random(std::vector<std::uint32_t> indexes, std::size_t* calls = nullptr)
{
    // The closure owns the indexes and its position in them, so it must be mutable. The counter
    // stays with the caller and has to outlive the returned function.
    return [indexes = std::move(indexes), calls, next = std::size_t { 0 }](std::uint32_t upper_bound) mutable {
        // 62 is 26 capitals, 26 small letters and 10 digits.
        EXPECT_EQ(upper_bound, 62u);
        if (calls)
            ++*calls;
        // Clamping to the last index needs a list with at least one element. With { 0 } every draw
        // gives 0.
        auto index = indexes[std::min(next, indexes.size() - 1)];
        ++next;
        return index;
    };
}

}

TEST(TemporaryFolder, NameIsProductVersionAndSixRandomLettersOrDigits)
{
    ScratchFolder scratch;
    // The indexes are the first and last of the three ranges: 0 and 25 give A and Z, 26 and 51
    // give a and z, 52 and 61 give 0 and 9.
    auto folder = TemporaryFolder::create(scratch.path(), "VELKA-1.2.0-updater-", scripted_random({ 0, 25, 26, 51, 52, 61 }));
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(folder->path(), scratch.path() / "VELKA-1.2.0-updater-AZaz09");
    EXPECT_TRUE(std::filesystem::is_directory(folder->path()));
    // Equality, not a bit test: any permission for group or others fails it.
    EXPECT_EQ(std::filesystem::status(folder->path()).permissions(), std::filesystem::perms::owner_all);

    auto random = TemporaryFolder::create(scratch.path(), "VELKA-1.2.0-updater-", system_random_index());
    ASSERT_TRUE(random);
    auto name = random->path().filename().string();
    ASSERT_EQ(name.size(), std::string("VELKA-1.2.0-updater-").size() + 6);
    EXPECT_TRUE(name.starts_with("VELKA-1.2.0-updater-"));
    // isalnum is undefined for negative values other than EOF, hence the cast from char.
    EXPECT_TRUE(std::all_of(name.end() - 6, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) << name;
    EXPECT_TRUE(random->path().is_absolute());
}

TEST(TemporaryFolder, TakenNamesAreSkipped)
{
    ScratchFolder scratch;
    std::filesystem::create_directory(scratch.path() / "p-AAAAAA");
    // A plain file blocks a name just as a folder does.
    std::ofstream(scratch.path() / "p-BBBBBB") << "a file";
    // Six draws per name: AAAAAA, then BBBBBB, then CCCCCC.
    auto folder = TemporaryFolder::create(scratch.path(), "p-", scripted_random({ 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2 }));
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(folder->path().filename(), "p-CCCCCC");
}

TEST(TemporaryFolder, GivesUpAfter65536Names)
{
    ScratchFolder scratch;
    std::filesystem::create_directory(scratch.path() / "p-AAAAAA");
    std::size_t calls = 0;
    // With 0 as the sole index, the name is p-AAAAAA on all attempts, and that one is taken.
    auto folder = TemporaryFolder::create(scratch.path(), "p-", scripted_random({ 0 }, &calls));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, "too many temporary files exist");
    // Six draws for each of 65536 names make 393216, so the count shows where the search stops.
    EXPECT_EQ(calls, 65536u * 6);
}

TEST(TemporaryFolder, MissingParentFails)
{
    ScratchFolder scratch;
    auto folder = TemporaryFolder::create(scratch.path() / "missing", "p-", system_random_index());
    ASSERT_FALSE(folder);
    // A failed call must not create the missing parent on the way.
    EXPECT_TRUE(scratch.is_empty());
}

TEST(TemporaryFolder, DeletedWithContentUnlessKept)
{
    ScratchFolder scratch;
    std::filesystem::path deleted_path;
    // Declared outside the block, so that it outlives the object it is moved from.
    std::optional<TemporaryFolder> owner;
    {
        auto folder = TemporaryFolder::create(scratch.path(), "p-", system_random_index());
        ASSERT_TRUE(folder);
        deleted_path = folder->path();
        std::filesystem::create_directory(deleted_path / "sub");
        std::ofstream(deleted_path / "sub" / "setup.exe") << "MZ";
        owner.emplace(std::move(folder).value());
    }
    // The moved-from folder is gone; what the new owner holds is not.
    EXPECT_TRUE(std::filesystem::exists(deleted_path / "sub" / "setup.exe"));
    owner.reset();
    EXPECT_FALSE(std::filesystem::exists(deleted_path));

    std::filesystem::path kept_path;
    {
        auto folder = TemporaryFolder::create(scratch.path(), "p-", system_random_index());
        ASSERT_TRUE(folder);
        kept_path = folder->path();
        // Must come before the block ends, because the destructor decides there whether to delete.
        folder->keep();
    }
    EXPECT_TRUE(std::filesystem::is_directory(kept_path));
}
