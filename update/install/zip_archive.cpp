#include "update/install/zip_archive.h"

#include "update/install/entry_path.h"
#include "update/install/path_text.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace velka::update::install {

namespace {

struct ReadArchiveDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
struct WriteArchiveDeleter {
    void operator()(archive* writer) const { archive_write_free(writer); }
};
using ReadArchive = std::unique_ptr<archive, ReadArchiveDeleter>;
using WriteArchive = std::unique_ptr<archive, WriteArchiveDeleter>;

std::string error_text(archive* handle)
{
    char const* text = archive_error_string(handle);
    return text ? text : "unknown error";
}

Result<ReadArchive> open_zip(std::span<std::uint8_t const> bytes)
{
    ReadArchive reader(archive_read_new());
    if (!reader)
        return failure("cannot read the archive: out of memory");
    // Only the central directory tells what the archive holds; reading local headers alone, as a
    // stream reader does, would take an archive that lost its end for a complete one.
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return failure("damaged archive: " + error_text(reader.get()));
    return reader;
}

// The entry's path, once it has passed the checks that keep it inside the extraction folder.
Result<std::string> checked_entry_path(archive_entry* entry)
{
    char const* path = archive_entry_pathname_utf8(entry);
    if (!path)
        return failure("archive entry name is not readable text");
    TRY(check_entry_path(path));
    if (archive_entry_hardlink(entry))
        return failure("archive entry is a hard link: " + std::string(path));
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        break;
    case AE_IFLNK: {
        char const* target = archive_entry_symlink_utf8(entry);
        if (!target)
            return failure("archive link target is not readable text: " + std::string(path));
        TRY(check_link_target(path, target));
        break;
    }
    default:
        return failure("archive entry is neither a file, a folder nor a link: " + std::string(path));
    }
    return std::string(path);
}

// What is left of an archive's limits while its entries are read.
class ExtractionBudget {
public:
    explicit ExtractionBudget(ArchiveLimits const& limits)
        : m_limits(limits)
        , m_size_left(limits.total_size)
        , m_entries_left(limits.entries)
    {
    }

    // Takes one entry; one that says of itself that it is larger than what is left is refused
    // before any of it is written.
    Result<> take_entry(archive_entry* entry, std::string const& path)
    {
        if (m_entries_left == 0)
            return failure("the archive holds more than " + std::to_string(m_limits.entries) + " entries");
        --m_entries_left;
        m_entry_extent = 0;
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
            && static_cast<std::uint64_t>(archive_entry_size(entry)) > m_size_left)
            return too_large(path);
        return {};
    }

    // Takes a block of the current entry's data. The block's end counts, not its length: a block
    // written at an offset makes the file that long.
    Result<> take_block(la_int64_t offset, std::size_t size, std::string const& path)
    {
        if (offset < 0)
            return failure("damaged archive: negative data offset in " + path);
        auto end = static_cast<std::uint64_t>(offset) + size;
        if (end <= m_entry_extent)
            return {};
        if (end - m_entry_extent > m_size_left)
            return too_large(path);
        m_size_left -= end - m_entry_extent;
        m_entry_extent = end;
        return {};
    }

private:
    Result<> too_large(std::string const& path) const
    {
        return failure("the archive unpacks to more than " + std::to_string(m_limits.total_size) + " bytes, at entry " + path);
    }

    ArchiveLimits m_limits;
    std::uint64_t m_size_left;
    std::size_t m_entries_left;
    std::uint64_t m_entry_extent { 0 };
};

// Reads the current entry's data to its end, handing each block to the writer if there is one.
// The end of the data is where the archive's checksum is compared.
Result<> read_entry_data(archive* reader, archive* writer, ExtractionBudget& budget, std::string const& path)
{
    for (;;) {
        void const* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return {};
        if (status != ARCHIVE_OK)
            return failure("damaged archive: " + error_text(reader));
        TRY(budget.take_block(offset, size, path));
        if (writer && archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
            return failure("cannot write an archive entry: " + error_text(writer));
    }
}

template<typename EachEntry>
Result<> for_each_checked_entry(archive* reader, ExtractionBudget& budget, EachEntry each_entry)
{
    for (;;) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            return {};
        if (status < ARCHIVE_WARN)
            return failure("damaged archive: " + error_text(reader));
        auto path = TRY(checked_entry_path(entry));
        TRY(budget.take_entry(entry, path));
        TRY(each_entry(entry, path));
    }
}

}

Result<> extract_zip(std::span<std::uint8_t const> bytes, std::filesystem::path const& folder, ArchiveLimits const& limits)
{
    // Each entry is written under the folder's absolute path, so libarchive's own refusal of
    // absolute paths would refuse every entry: the entry paths were checked for absolute forms
    // before they are put under the folder, and libarchive refuses ".." and writing through a
    // link. As it follows no link on the way down, the folder is named by its canonical path.
    std::error_code error;
    auto root = std::filesystem::canonical(folder, error);
    if (error)
        return failure("cannot use the temporary folder: " + error.message());
    auto root_text = utf8_text(root);

    auto reader = TRY(open_zip(bytes));
    WriteArchive writer(archive_write_disk_new());
    if (!writer)
        return failure("cannot extract the archive: out of memory");
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    ExtractionBudget budget(limits);
    TRY(for_each_checked_entry(reader.get(), budget, [&](archive_entry* entry, std::string const& path) -> Result<> {
        if (archive_entry_update_pathname_utf8(entry, (root_text + "/" + path).c_str()) == 0)
            return failure("cannot extract archive entry: " + path);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return failure("cannot extract archive entry " + path + ": " + error_text(writer.get()));
        TRY(read_entry_data(reader.get(), writer.get(), budget, path));
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return failure("cannot extract archive entry " + path + ": " + error_text(writer.get()));
        return {};
    }));
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        return failure("cannot extract the archive: " + error_text(writer.get()));
    return {};
}

Result<std::vector<std::string>> list_zip(std::span<std::uint8_t const> bytes, ArchiveLimits const& limits)
{
    auto reader = TRY(open_zip(bytes));
    std::vector<std::string> paths;
    ExtractionBudget budget(limits);
    TRY(for_each_checked_entry(reader.get(), budget, [&](archive_entry*, std::string const& path) -> Result<> {
        TRY(read_entry_data(reader.get(), nullptr, budget, path));
        paths.push_back(path);
        return {};
    }));
    return paths;
}

}
