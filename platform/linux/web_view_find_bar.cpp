/*
 * Ties a GTK search bar to the web view's find controller. Typing starts a search, the
 * controller's answer colours the entry, and Enter or the entry's match signals step through the
 * matches. The signal handlers are static and get the FindBar as their user data, so it must stay
 * at one address while they are connected. Closing only switches the bar's search mode; the
 * notification of that change ends the search and gives the page the focus.
 */
#include "platform/linux/web_view_find_bar.h"

namespace velka::platform::linux_backend {

static constexpr char const find_placeholder[] = "Buscar en la página";
static constexpr char const close_button_name[] = "Cerrar la búsqueda";

// The search bar makes its close button itself, with an icon and no name: a screen reader would
// call it just "button". It is the bar's only button.
static void name_close_button(GtkWidget* widget, gpointer)
{
    // A GtkButton is itself a container, so it is tested for first; otherwise the walk would go
    // into it and leave it unnamed.
    if (GTK_IS_BUTTON(widget)) {
        atk_object_set_name(gtk_widget_get_accessible(widget), close_button_name);
        gtk_widget_set_tooltip_text(widget, close_button_name);
    } else if (GTK_IS_CONTAINER(widget)) {
        // Unlike gtk_container_foreach, this also visits internal children, such as those the
        // search bar builds for itself.
        gtk_container_forall(GTK_CONTAINER(widget), name_close_button, nullptr);
    }
}
static constexpr guint find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The web view is borrowed without a reference and must outlive the bar's use of it; the find
// controller is held by a reference of its own.
FindBar::FindBar(WebKitWebView* web_view)
    : m_web_view(web_view)
    , m_find_controller(WEBKIT_FIND_CONTROLLER(g_object_ref(webkit_web_view_get_find_controller(web_view))))
{
    // A new widget's reference is floating. Sinking it makes this object an owner, so both widgets
    // still exist in the destructor even if their container has gone.
    m_bar = GTK_SEARCH_BAR(g_object_ref_sink(gtk_search_bar_new()));
    m_entry = GTK_SEARCH_ENTRY(g_object_ref_sink(gtk_search_entry_new()));
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_entry), find_placeholder);
    gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 32);
    gtk_container_add(GTK_CONTAINER(m_bar), GTK_WIDGET(m_entry));
    gtk_search_bar_connect_entry(m_bar, GTK_ENTRY(m_entry));
    gtk_search_bar_set_show_close_button(m_bar, TRUE);
    name_close_button(GTK_WIDGET(m_bar), nullptr);

    g_signal_connect(m_entry, "search-changed", G_CALLBACK(on_search_changed), this);
    g_signal_connect(m_entry, "key-press-event", G_CALLBACK(on_entry_key_press), this);
    g_signal_connect(m_entry, "next-match", G_CALLBACK(on_next_match), this);
    g_signal_connect(m_entry, "previous-match", G_CALLBACK(on_previous_match), this);
    g_signal_connect(m_entry, "stop-search", G_CALLBACK(on_stop_search), this);
    g_signal_connect(m_bar, "notify::search-mode-enabled", G_CALLBACK(on_search_mode_changed), this);
    g_signal_connect(m_find_controller, "found-text", G_CALLBACK(on_found_text), this);
    g_signal_connect(m_find_controller, "failed-to-find-text", G_CALLBACK(on_failed_to_find_text), this);
}

FindBar::~FindBar()
{
    // Disconnecting comes before the references are dropped: another owner may keep these objects
    // alive, and their signals would then reach a destroyed FindBar.
    g_signal_handlers_disconnect_by_data(m_entry, this);
    g_signal_handlers_disconnect_by_data(m_bar, this);
    g_signal_handlers_disconnect_by_data(m_find_controller, this);
    g_object_unref(m_find_controller);
    g_object_unref(m_entry);
    g_object_unref(m_bar);
}

void FindBar::open()
{
    gtk_search_bar_set_search_mode(m_bar, TRUE);
    gtk_widget_grab_focus(GTK_WIDGET(m_entry));
    // The end position -1 means the end of the text, so typing replaces the former search.
    gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
    // Closing took the highlight away; what is still in the entry is searched again.
    search_text();
}

void FindBar::close()
{
    gtk_search_bar_set_search_mode(m_bar, FALSE);
}

void FindBar::search_text()
{
    char const* text = gtk_entry_get_text(GTK_ENTRY(m_entry));
    // With nothing to look for, no answer will come from the controller, so the red of an earlier
    // failure is cleared here.
    if (!text || !*text) {
        webkit_find_controller_search_finish(m_find_controller);
        show_failure(FindResult::Found);
        return;
    }
    // The result arrives later, through found-text or failed-to-find-text. G_MAXUINT leaves the
    // number of matches practically unlimited.
    webkit_find_controller_search(m_find_controller, text, find_options, G_MAXUINT);
}

// Text that the page does not hold turns the entry red, as in a browser.
void FindBar::show_failure(FindResult result)
{
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(m_entry));
    if (result == FindResult::NotFound)
        gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
    else
        gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
}

void FindBar::on_found_text(WebKitFindController*, guint, gpointer self)
{
    static_cast<FindBar*>(self)->show_failure(FindResult::Found);
}

void FindBar::on_failed_to_find_text(WebKitFindController*, gpointer self)
{
    static_cast<FindBar*>(self)->show_failure(FindResult::NotFound);
}

void FindBar::on_search_changed(GtkSearchEntry*, gpointer self)
{
    static_cast<FindBar*>(self)->search_text();
}

// The entry's own "activate" cannot tell Enter from Shift+Enter.
gboolean FindBar::on_entry_key_press(GtkWidget*, GdkEventKey* event, gpointer self)
{
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter && event->keyval != GDK_KEY_ISO_Enter)
        return FALSE;
    auto* bar = static_cast<FindBar*>(self);
    if (event->state & GDK_SHIFT_MASK)
        webkit_find_controller_search_previous(bar->m_find_controller);
    else
        webkit_find_controller_search_next(bar->m_find_controller);
    // TRUE stops the key here, so the entry does not handle Enter a second time; other keys got
    // FALSE above and are typed as usual.
    return TRUE;
}

void FindBar::on_next_match(GtkSearchEntry*, gpointer self)
{
    webkit_find_controller_search_next(static_cast<FindBar*>(self)->m_find_controller);
}

void FindBar::on_previous_match(GtkSearchEntry*, gpointer self)
{
    webkit_find_controller_search_previous(static_cast<FindBar*>(self)->m_find_controller);
}

void FindBar::on_stop_search(GtkSearchEntry*, gpointer self)
{
    static_cast<FindBar*>(self)->close();
}

// Every way of closing the bar ends here, its close button included.
void FindBar::on_search_mode_changed(GObject*, GParamSpec*, gpointer self)
{
    auto* bar = static_cast<FindBar*>(self);
    // The property also changes on opening, when there is no search to end.
    if (gtk_search_bar_get_search_mode(bar->m_bar))
        return;
    webkit_find_controller_search_finish(bar->m_find_controller);
    gtk_widget_grab_focus(GTK_WIDGET(bar->m_web_view));
}

}
