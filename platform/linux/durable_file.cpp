#include "platform/durable_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velka::platform {

static Failure system_failure(std::string const& what)
{
    return failure(what + ": " + std::strerror(errno));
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
    // A name of its own for every write: two processes saving at once never share a file that
    // one of them could rename while the other still writes to it.
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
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

}
