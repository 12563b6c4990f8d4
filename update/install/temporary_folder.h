#pragma once

#include "lib/result/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace velka::update::install {

// Returns a uniformly chosen number below its argument.
using RandomIndex = std::function<std::uint32_t(std::uint32_t upper_bound)>;

// The system's random source, through libsodium.
RandomIndex system_random_index();

// The folder the operating system gives for temporary files, made absolute.
Result<std::filesystem::path> system_temporary_directory();

// A folder created new for one installer hand-off. It is deleted with its content when the
// object goes away, unless keep() was called: only a started installer keeps its folder.
class TemporaryFolder {
public:
    static constexpr std::uint32_t max_attempts = 65536;

    // Creates parent/<prefix><6 random letters or digits>, trying new names while the name exists.
    static Result<TemporaryFolder> create(std::filesystem::path const& parent, std::string_view prefix, RandomIndex const&);

    TemporaryFolder(TemporaryFolder&&) noexcept;
    TemporaryFolder& operator=(TemporaryFolder&&) = delete;
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;
    ~TemporaryFolder();

    std::filesystem::path const& path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    explicit TemporaryFolder(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }

    std::filesystem::path m_path;
    bool m_kept { false };
};

}
