/*
 * Creates a uniquely named private folder and ties its lifetime to an object. create() draws
 * random names until one is free, and the destructor removes the folder unless the object was kept
 * or moved from.
 */
#include "update/install/temporary_folder.h"

#include <sodium.h>

#include <string>
#include <system_error>

namespace velka::update::install {

namespace {

constexpr std::string_view name_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Six characters from an alphabet of 62 give about 56.8 billion names, so a clash is rare.
constexpr std::size_t random_name_length = 6;

std::string random_suffix(RandomIndex const& random_index)
{
    std::string suffix;
    for (std::size_t i = 0; i < random_name_length; ++i)
        suffix += name_alphabet[random_index(name_alphabet.size())];
    return suffix;
}

}

RandomIndex system_random_index()
{
    // Each number below the bound is equally likely, which a plain remainder of a random number
    // would not ensure.
    return [](std::uint32_t upper_bound) { return randombytes_uniform(upper_bound); };
}

Result<std::filesystem::path> system_temporary_directory()
{
    std::error_code error;
    auto directory = std::filesystem::temp_directory_path(error);
    if (error)
        return failure("no temporary directory: " + error.message());
    // A relative directory from the environment is tied to the current directory now, so a later
    // change of it does not matter.
    auto absolute = std::filesystem::absolute(directory, error);
    if (error)
        return failure("no temporary directory: " + error.message());
    return absolute;
}

Result<TemporaryFolder> TemporaryFolder::create(std::filesystem::path const& parent, std::string_view prefix, RandomIndex const& random_index)
{
    std::error_code error;
    auto absolute_parent = std::filesystem::absolute(parent, error).lexically_normal();
    if (error)
        return failure("cannot use the temporary directory: " + error.message());
    for (std::uint32_t attempt = 0; attempt < max_attempts; ++attempt) {
        auto candidate = absolute_parent / (std::string(prefix) + random_suffix(random_index));
        // True only when this call made the folder, so an existing one is never taken over or
        // deleted.
        if (std::filesystem::create_directory(candidate, error)) {
            // The object owns the folder before its permissions are set, so a failure there also
            // removes it.
            TemporaryFolder folder(std::move(candidate));
            // Like mkdtemp: nobody else may put files into the folder the installer runs from.
            std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, error);
            if (error)
                return failure("cannot protect the temporary folder: " + error.message());
            return folder;
        }
        // A file or a dangling link of that name is as taken as a folder of it.
        std::error_code status_error;
        // An error with nothing at that name, such as a missing parent, would recur with every
        // name, so it ends the search. Otherwise the name is taken and another is tried.
        if (error && !std::filesystem::exists(std::filesystem::symlink_status(candidate, status_error)))
            return failure("cannot create a temporary folder: " + error.message());
    }
    return failure("too many temporary files exist");
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_kept(other.m_kept)
{
    // The source gives up its duty to delete; otherwise its destructor could remove the folder
    // that the new object now owns.
    other.m_kept = true;
}

TemporaryFolder::~TemporaryFolder()
{
    if (m_kept)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}
