#include "platform/durable_file.h"
#include "platform/shared/bounded_read.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velka::platform {

static Failure system_failure(std::string const& what)
{
    return failure(what + ": " + std::strerror(errno));
}

// A write takes well under a second from creating its temporary file to renaming it; one that
// nothing has touched for this long was left by a write that never finished.
static constexpr auto stale_temporary_age = std::chrono::minutes(10);

// The temporary files of writes to the path: "." + its name + "." + the six characters that
// mkostemp chose.
static std::string temporary_prefix(std::filesystem::path const& path)
{
    return "." + path.filename().string() + ".";
}

static bool is_temporary_of(std::string const& name, std::string const& prefix)
{
    return name.size() == prefix.size() + 6 && name.starts_with(prefix)
        && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Failing to tidy up is no reason to fail the write, so errors are passed over.
static void remove_stale_temporaries(std::filesystem::path const& folder, std::filesystem::path const& path)
{
    auto const prefix = temporary_prefix(path);
    auto const stale_before = std::filesystem::file_time_type::clock::now() - stale_temporary_age;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!is_temporary_of(entry.path().filename().string(), prefix) || !entry.is_regular_file(error) || entry.is_symlink(error))
            continue;
        if (auto modified = entry.last_write_time(error); !error && modified < stale_before)
            std::filesystem::remove(entry.path(), error);
    }
}

// Makes a rename or a creation inside the folder durable as well.
static Result<> sync_folder(std::filesystem::path const& folder)
{
    int const descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return system_failure("cannot open " + folder.string());
    int const synced = ::fsync(descriptor);
    ::close(descriptor);
    if (synced != 0)
        return system_failure("cannot flush " + folder.string());
    return {};
}

static Result<> write_and_sync(std::FILE* file, std::string_view bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return system_failure("cannot write");
    if (std::fflush(file) != 0)
        return system_failure("cannot write");
    if (::fsync(::fileno(file)) != 0)
        return system_failure("cannot flush to disk");
    return {};
}

Result<> write_file_durably(std::filesystem::path const& path, std::string_view bytes)
{
    auto const folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    remove_stale_temporaries(folder, path);
    // A name of its own for every write: two processes saving at once never share a file that
    // one of them could rename while the other still writes to it.
    std::string temporary = (folder / (temporary_prefix(path) + "XXXXXX")).string();
    int const descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return system_failure("cannot create a file in " + folder.string());
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (!file) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return system_failure("cannot open " + temporary);
    }
    auto written = write_and_sync(file, bytes);
    if (std::fclose(file) != 0 && written)
        written = system_failure("cannot close " + temporary);
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        auto renamed = system_failure("cannot replace " + path.string());
        ::unlink(temporary.c_str());
        return renamed;
    }
    return sync_folder(folder);
}

Result<std::string> read_regular_file(std::filesystem::path const& path, std::size_t max_size)
{
    // Opening without waiting matters for a FIFO, whose open blocks until a writer comes.
    int const descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return system_failure("cannot open " + path.string());
    struct stat status { };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return failure(path.string() + " is not a regular file");
    }
    auto bytes = read_at_most(
        [descriptor, &path](char* buffer, std::size_t capacity) -> Result<std::size_t> {
            ssize_t count;
            do
                count = ::read(descriptor, buffer, capacity);
            while (count < 0 && errno == EINTR);
            if (count < 0)
                return system_failure("cannot read " + path.string());
            return static_cast<std::size_t>(count);
        },
        max_size);
    ::close(descriptor);
    return bytes;
}

}
