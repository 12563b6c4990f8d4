/*
 * Names and tracks the downloads of a web context through WebKit's signals. Each started download
 * gets handlers that choose its destination and watch for its end. The chosen path is kept both in
 * the set of names in use and on the download itself, so that the end handlers can release exactly
 * that path.
 */
#include "platform/linux/downloads.h"
#include "platform/backend/download_name.h"

#include <system_error>

namespace velka::platform::linux_backend {

// The path a download was given, kept on the download for the moment it ends.
static constexpr char const destination_key[] = "velka-download-destination";

static std::filesystem::path downloads_folder()
{
    // GLib returns null when no download folder is configured; the home folder's "Downloads" then
    // serves instead.
    if (char const* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder)
        return folder;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

Downloads::Downloads(WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

void Downloads::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self)
{
    // Backs up the check in is_taken: if a file appears at the destination after the name was
    // chosen, the download fails instead of replacing it.
    webkit_download_set_allow_overwrite(download, FALSE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_ended), self);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), self);
}

// A dangling symbolic link counts as taken too: writing through it would create its target.
bool Downloads::is_taken(std::filesystem::path const& path) const
{
    // Only a definite not_found counts as free. A path whose status cannot be read has another
    // type and counts as taken.
    std::error_code error;
    auto const status = std::filesystem::symlink_status(path, error);
    return m_names_in_use.contains(path) || status.type() != std::filesystem::file_type::not_found;
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, char const* suggested_name, gpointer self)
{
    auto* downloads = static_cast<Downloads*>(self);
    auto const folder = downloads_folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto name = free_download_name(suggested_name ? suggested_name : "",
        [&](std::string const& candidate) { return downloads->is_taken(folder / candidate); });
    if (!name) {
        webkit_download_cancel(download);
        return TRUE;
    }
    auto const destination = folder / *name;
    // Reserved at once, because the file may not exist on disk yet when the next download asks for
    // a name.
    downloads->m_names_in_use.insert(destination);
    g_object_set_data_full(G_OBJECT(download), destination_key, g_strdup(destination.c_str()), g_free);
    webkit_download_set_destination(download, destination.c_str());
    return TRUE;
}

// A download cancelled before it got a destination carries no path, so there is nothing to erase.
// Disconnecting the handlers keeps a later signal from releasing again, which could free the same
// name after another download had taken it.
void Downloads::release(WebKitDownload* download)
{
    if (auto* destination = static_cast<char const*>(g_object_get_data(G_OBJECT(download), destination_key)))
        m_names_in_use.erase(destination);
    g_signal_handlers_disconnect_by_data(download, this);
}

void Downloads::on_download_ended(WebKitDownload* download, gpointer self)
{
    static_cast<Downloads*>(self)->release(download);
}

// "finished" follows "failed" as well; the name is released at the first of the two.
void Downloads::on_download_failed(WebKitDownload* download, GError*, gpointer self)
{
    static_cast<Downloads*>(self)->release(download);
}

}
