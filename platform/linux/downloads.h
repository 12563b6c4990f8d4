#pragma once

#include <filesystem>
#include <set>

#include <webkit2/webkit2.h>

namespace velka::platform::linux_backend {

// Saves every download of the context to the user's Downloads folder under the page's suggested
// name made safe, without a dialog. A file that exists is never overwritten: the download takes
// the first free "name (n).ext". Names given to downloads still running count as taken, so that
// two downloads of one file at once do not pick the same name.
class Downloads {
public:
    explicit Downloads(WebKitWebContext*);

    Downloads(Downloads const&) = delete;
    Downloads& operator=(Downloads const&) = delete;

private:
    static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer self);
    static gboolean on_decide_destination(WebKitDownload*, char const* suggested_name, gpointer self);
    static void on_download_ended(WebKitDownload*, gpointer self);
    static void on_download_failed(WebKitDownload*, GError*, gpointer self);

    bool is_taken(std::filesystem::path const&) const;
    void release(WebKitDownload*);

    std::set<std::filesystem::path> m_names_in_use;
};

}
