#pragma once

#include "lib/result/result.h"

#include <archive.h>
#include <archive_entry.h>

namespace velka::update::install {

// The libarchive functions that ZIP extraction calls. On Linux only a ZIP update needs them, and
// the Linux updates are packages, so the library is loaded the first time they are asked for
// instead of at every start; the Windows build links it.
#define VELKA_LIBARCHIVE_FUNCTIONS(F)                                                              \
    F(archive_error_string)                                                                        \
    F(archive_read_new)                                                                            \
    F(archive_read_free)                                                                           \
    F(archive_read_support_format_zip_seekable)                                                    \
    F(archive_read_open_memory)                                                                    \
    F(archive_read_next_header)                                                                    \
    F(archive_read_data_block)                                                                     \
    F(archive_write_disk_new)                                                                      \
    F(archive_write_disk_set_options)                                                              \
    F(archive_write_header)                                                                        \
    F(archive_write_data_block)                                                                    \
    F(archive_write_finish_entry)                                                                  \
    F(archive_write_close)                                                                         \
    F(archive_write_free)                                                                          \
    F(archive_entry_pathname_utf8)                                                                 \
    F(archive_entry_update_pathname_utf8)                                                          \
    F(archive_entry_hardlink)                                                                      \
    F(archive_entry_filetype)                                                                      \
    F(archive_entry_symlink_utf8)                                                                  \
    F(archive_entry_size_is_set)                                                                   \
    F(archive_entry_size)

struct LibarchiveFunctions {
#define VELKA_LIBARCHIVE_MEMBER(name) decltype(&::name) name;
    VELKA_LIBARCHIVE_FUNCTIONS(VELKA_LIBARCHIVE_MEMBER)
#undef VELKA_LIBARCHIVE_MEMBER
};

// Loaded once and never changed after; a failure to load is given to every caller.
Result<LibarchiveFunctions const*> libarchive_functions();

}
