#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velka::platform::linux_backend {

// A search bar above the page: what is typed is searched in the page, case-insensitively and
// wrapping around; Enter and Shift+Enter go to the next and previous match, and closing the bar
// (Escape or its close button) takes the highlight away and gives the page the focus back.
class FindBar {
public:
    enum class FindResult {
        Found,
        NotFound,
    };

    explicit FindBar(WebKitWebView*);
    ~FindBar();

    FindBar(FindBar const&) = delete;
    FindBar& operator=(FindBar const&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_bar); }
    void open();

private:
    static void on_search_changed(GtkSearchEntry*, gpointer self);
    static gboolean on_entry_key_press(GtkWidget*, GdkEventKey*, gpointer self);
    static void on_next_match(GtkSearchEntry*, gpointer self);
    static void on_previous_match(GtkSearchEntry*, gpointer self);
    static void on_stop_search(GtkSearchEntry*, gpointer self);
    static void on_search_mode_changed(GObject*, GParamSpec*, gpointer self);
    static void on_found_text(WebKitFindController*, guint match_count, gpointer self);
    static void on_failed_to_find_text(WebKitFindController*, gpointer self);

    void search_text();
    void show_failure(FindResult);
    void close();

    WebKitWebView* m_web_view { nullptr };
    WebKitFindController* m_find_controller { nullptr };
    GtkSearchBar* m_bar { nullptr };
    GtkSearchEntry* m_entry { nullptr };
};

}
