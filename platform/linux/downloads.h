#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

namespace velka::platform::linux_backend {

// Saves the downloads of the context to the user's Downloads folder under the page's suggested
// name made safe, without a dialog. A file that exists is never overwritten: the download takes
// the first free "name (n).ext". Names given to downloads still running count as taken, so that
// two downloads of one file at once do not pick the same name.
//
// A page gets a download as the best browsers give it: each click or key press in the web view
// lets it start one within a few seconds; without one, only a page of the given origins may start
// a download, and only one in each document; every other download is refused. A bar above the page
// says where each download goes, when it is saved, and when one was refused.
class Downloads {
public:
    Downloads(WebKitWebContext*, std::vector<std::string> download_origins);

    Downloads(Downloads const&) = delete;
    Downloads& operator=(Downloads const&) = delete;

private:
    static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer self);
    static gboolean on_decide_destination(WebKitDownload*, char const* suggested_name, gpointer self);
    static void on_download_finished(WebKitDownload*, gpointer self);
    static void on_download_failed(WebKitDownload*, GError*, gpointer self);

    bool may_start(WebKitDownload*) const;
    bool is_taken(std::filesystem::path const&) const;
    void release(WebKitDownload*);

    std::vector<std::string> m_download_origins;
    std::set<std::filesystem::path> m_names_in_use;
};

// Follows the clicks and key presses in a web view that let its pages start downloads.
void track_user_activation(WebKitWebView*);

}
