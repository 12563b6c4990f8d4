/*
 * Builds ZIP archives in memory for the tests by driving libarchive's writer. The writer hands its
 * output to a callback that appends it to a byte vector, and the entries are written one after
 * another in the given order. The calls must keep their sequence: format, options, open, then
 * header and data per entry, and close before the bytes are used. A step that libarchive does not
 * report as successful ends in an exception, so a test does not go on with half an archive.
 */
#include "tests/unit/update/install/zip_fixture.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace velka::update::install::testing {

namespace {

// libarchive's write callback must return the number of bytes it took. Appending takes the whole
// block, so that is the full size.
la_ssize_t append_to_buffer(archive*, void* buffer, void const* data, std::size_t size)
{
    // This is the pointer to the vector that make_zip passes to archive_write_open.
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(buffer);
    auto const* first = static_cast<std::uint8_t const*>(data);
    bytes->insert(bytes->end(), first, first + size);
    return static_cast<la_ssize_t>(size);
}

void require(bool condition, archive* writer)
{
    // libarchive may have no message for the error and return null, from which no exception text
    // can be made.
    if (!condition)
        throw std::runtime_error(archive_error_string(writer) ? archive_error_string(writer) : "archive writer failed");
}

}

std::vector<std::uint8_t> make_zip(std::vector<ZipEntry> const& entries, ZipCompression compression)
{
    std::vector<std::uint8_t> bytes;
    archive* writer = archive_write_new();
    require(archive_write_set_format_zip(writer) == ARCHIVE_OK, writer);
    // The option is addressed to the zip format by name, so the format has to be set first. For
    // Deflate the writer keeps its default.
    if (compression == ZipCompression::Store)
        require(archive_write_set_format_option(writer, "zip", "compression", "store") == ARCHIVE_OK, writer);
    // No padding after the archive's end: a ZIP reader looks for the end record at the very end.
    require(archive_write_set_bytes_in_last_block(writer, 1) == ARCHIVE_OK, writer);
    require(archive_write_open(writer, &bytes, nullptr, append_to_buffer, nullptr) == ARCHIVE_OK, writer);
    for (auto const& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        switch (item.type) {
        case ZipEntry::Type::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size goes into the header, so it has to be known before any data is written.
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
            break;
        case ZipEntry::Type::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ZipEntry::Type::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, item.content.c_str());
            break;
        }
        require(archive_write_header(writer, entry) == ARCHIVE_OK, writer);
        // A link's content has already gone into its header as the target, and folders have none.
        // A short write counts as a failure too.
        if (item.type == ZipEntry::Type::File && !item.content.empty())
            require(archive_write_data(writer, item.content.data(), item.content.size()) == static_cast<la_ssize_t>(item.content.size()), writer);
        archive_entry_free(entry);
    }
    // Closing writes the central directory through the callback; before this the vector does not
    // hold a complete archive.
    require(archive_write_close(writer) == ARCHIVE_OK, writer);
    archive_write_free(writer);
    return bytes;
}

}
