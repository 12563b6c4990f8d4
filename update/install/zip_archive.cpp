#include "update/install/zip_archive.h"
#include "lib/utf8/ascii_case.h"
#include "update/install/libarchive_functions.h"
#include "update/install/install_request.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace velka::update::install {

namespace {

// Valid once an entry point below has loaded the functions.
LibarchiveFunctions const& la() { return *libarchive_functions().value(); }

struct ReadArchiveDeleter {
    void operator()(archive* reader) const { la().archive_read_free(reader); }
};
struct WriteArchiveDeleter {
    void operator()(archive* writer) const { la().archive_write_free(writer); }
};
using ReadArchive = std::unique_ptr<archive, ReadArchiveDeleter>;
using WriteArchive = std::unique_ptr<archive, WriteArchiveDeleter>;

std::string error_text(archive* handle)
{
    char const* text = la().archive_error_string(handle);
    return text ? text : "unknown error";
}

Result<ReadArchive> open_zip(std::span<std::uint8_t const> bytes)
{
    ReadArchive reader(la().archive_read_new());
    if (!reader)
        return failure("cannot read the archive: out of memory");
    // Only the central directory tells what the archive holds; reading local headers alone, as a
    // stream reader does, would take an archive that lost its end for a complete one.
    la().archive_read_support_format_zip_seekable(reader.get());
    if (la().archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return failure("damaged archive: " + error_text(reader.get()));
    return reader;
}

// The entry's path, once it has passed the checks that keep it inside the extraction folder.
Result<std::string> checked_entry_path(archive_entry* entry)
{
    char const* path = la().archive_entry_pathname_utf8(entry);
    if (!path)
        return failure("archive entry name is not readable text");
    TRY(check_entry_path(path));
    if (la().archive_entry_hardlink(entry))
        return failure("archive entry is a hard link: " + std::string(path));
    switch (la().archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        break;
    case AE_IFLNK: {
        char const* target = la().archive_entry_symlink_utf8(entry);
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
        if (la().archive_entry_size_is_set(entry) && la().archive_entry_size(entry) > 0
            && static_cast<std::uint64_t>(la().archive_entry_size(entry)) > m_size_left)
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
        int status = la().archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return {};
        if (status != ARCHIVE_OK)
            return failure("damaged archive: " + error_text(reader));
        TRY(budget.take_block(offset, size, path));
        if (writer && la().archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
            return failure("cannot write an archive entry: " + error_text(writer));
    }
}

template<typename EachEntry>
Result<> for_each_checked_entry(archive* reader, ExtractionBudget& budget, EachEntry each_entry)
{
    for (;;) {
        archive_entry* entry = nullptr;
        int status = la().archive_read_next_header(reader, &entry);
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
    TRY(libarchive_functions());
    std::error_code error;
    auto root = std::filesystem::canonical(folder, error);
    if (error)
        return failure("cannot use the temporary folder: " + error.message());
    auto root_text = utf8_text(root);

    auto reader = TRY(open_zip(bytes));
    WriteArchive writer(la().archive_write_disk_new());
    if (!writer)
        return failure("cannot extract the archive: out of memory");
    la().archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    ExtractionBudget budget(limits);
    TRY(for_each_checked_entry(reader.get(), budget, [&](archive_entry* entry, std::string const& path) -> Result<> {
        if (la().archive_entry_update_pathname_utf8(entry, (root_text + "/" + path).c_str()) == 0)
            return failure("cannot extract archive entry: " + path);
        if (la().archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return failure("cannot extract archive entry " + path + ": " + error_text(writer.get()));
        TRY(read_entry_data(reader.get(), writer.get(), budget, path));
        if (la().archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return failure("cannot extract archive entry " + path + ": " + error_text(writer.get()));
        return {};
    }));
    if (la().archive_write_close(writer.get()) < ARCHIVE_WARN)
        return failure("cannot extract the archive: " + error_text(writer.get()));
    return {};
}

Result<std::vector<std::string>> list_zip(std::span<std::uint8_t const> bytes, ArchiveLimits const& limits)
{
    TRY(libarchive_functions());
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

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string_view> components_of(std::string_view path)
{
    std::vector<std::string_view> components;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            if (i > start)
                components.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return components;
}

bool is_absolute(std::string_view path)
{
    bool has_drive = path.size() >= 2 && path[1] == ':';
    return (!path.empty() && is_separator(path.front())) || has_drive;
}

// Windows takes a device name also when an extension follows it, and ignores the spaces between
// the two ("nul .txt" is the device too).
bool is_device_name(std::string_view component)
{
    auto base = component.substr(0, component.find('.'));
    base = base.substr(0, base.find_last_not_of(' ') + 1);
    for (std::string_view device : { "CON", "PRN", "AUX", "NUL" }) {
        if (utf8::ascii_equal_ignoring_case(base, device))
            return true;
    }
    if (base.size() != 4 || base[3] < '1' || base[3] > '9')
        return false;
    return utf8::ascii_equal_ignoring_case(base.substr(0, 3), "COM") || utf8::ascii_equal_ignoring_case(base.substr(0, 3), "LPT");
}

bool has_reserved_character(std::string_view component)
{
    constexpr std::string_view reserved = "<>:\"|?*";
    return std::any_of(component.begin(), component.end(), [&](char c) {
        return static_cast<unsigned char>(c) < 0x20 || reserved.find(c) != std::string_view::npos;
    });
}

Result<> check_component(std::string_view component)
{
    if (component == "..")
        return failure("archive entry leads out of the folder: " + std::string(component));
    if (component == ".")
        return {};
    if (has_reserved_character(component))
        return failure("archive entry name has a character reserved on Windows: " + std::string(component));
    if (component.back() == '.' || component.back() == ' ')
        return failure("archive entry name ends in a dot or a space: " + std::string(component));
    if (is_device_name(component))
        return failure("archive entry name is reserved on Windows: " + std::string(component));
    return {};
}

}

Result<> check_entry_path(std::string_view path)
{
    if (is_absolute(path))
        return failure("archive entry has an absolute path: " + std::string(path));
    auto components = components_of(path);
    if (components.empty())
        return failure("archive entry has an empty name");
    for (auto component : components)
        TRY(check_component(component));
    return {};
}

Result<> check_link_target(std::string_view entry_path, std::string_view target)
{
    if (target.empty() || is_absolute(target))
        return failure("archive link points outside the folder: " + std::string(target));
    auto entry_components = components_of(entry_path);
    auto depth = static_cast<long>(std::count_if(entry_components.begin(), entry_components.end(),
                     [](std::string_view component) { return component != "."; }))
        - 1;
    for (auto component : components_of(target)) {
        if (component == "..")
            --depth;
        else if (component != ".")
            ++depth;
        if (depth < 0)
            return failure("archive link points outside the folder: " + std::string(target));
    }
    return {};
}

}
