#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velka::platform::linux_backend {

enum class PermissionKind {
    Camera,
    Microphone,
    Screen,
    Location,
};

enum class PermissionAnswer {
    Allowed,
    Blocked,
};

// Asks the user, in a modal dialog naming the page's origin, before a page may use the camera,
// the microphone, the screen or the location. An answer holds for that origin and kind until
// the program ends; nothing is written to disk. The web view's own notification requests and
// every other kind are denied: pages get notifications from the program's own API.
// A page that asks again while its question waits joins that question and gets the same answer;
// at most max_waiting_requests requests wait at once, and one more is denied at once.
class PermissionPrompts {
public:
    explicit PermissionPrompts(WebKitWebView*);
    ~PermissionPrompts();

    PermissionPrompts(PermissionPrompts const&) = delete;
    PermissionPrompts& operator=(PermissionPrompts const&) = delete;

private:
    struct Pending {
        // The requests that asked this question, the first and those that asked again.
        std::vector<WebKitPermissionRequest*> requests;
        std::string origin;
        std::vector<PermissionKind> kinds;
    };
    using Key = std::pair<std::string, PermissionKind>;

    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
    static gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery*, gpointer self);
    static void on_response(GtkDialog*, int response, gpointer self);
    static void on_dialog_destroyed(GtkWidget*, gpointer self);

    std::optional<PermissionAnswer> known_answer(Pending const&) const;
    void add_request(WebKitPermissionRequest*, std::string origin, std::vector<PermissionKind>);
    void show_next_prompt();
    void settle_front(std::optional<PermissionAnswer>);

    WebKitWebView* m_web_view { nullptr };
    std::map<Key, PermissionAnswer> m_answers;
    std::deque<Pending> m_pending;
    std::size_t m_waiting_requests { 0 };
    GtkWidget* m_dialog { nullptr };
};

}
