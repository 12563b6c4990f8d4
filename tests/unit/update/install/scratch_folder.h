/*
 * Gives each test its own directory on disk, created on construction under a random name and
 * deleted on destruction.
 */
#pragma once

#include <sodium.h>

#include <filesystem>
#include <string>

namespace velka::update::install::testing {

// A private folder under the system's temporary directory, removed with its content afterwards.
class ScratchFolder {
public:
    ScratchFolder()
        : m_path(std::filesystem::temp_directory_path() / ("velka-install-test-" + std::to_string(randombytes_random())))
    {
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_path); }
    // Copying is ruled out because the first copy destroyed would delete the folder while the
    // other still uses it.
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    bool is_empty() const { return std::filesystem::is_empty(m_path); }

private:
    std::filesystem::path m_path;
};

}
