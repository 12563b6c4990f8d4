#include "platform/linux/downloads.h"
#include "platform/shared/download_name.h"
#include "lib/origin/origin.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

namespace velka::platform::linux_backend {

// The path a download was given, kept on the download for the moment it ends.
static constexpr char const destination_key[] = "velka-download-destination";
static constexpr char const activation_key[] = "velka-user-activation";
static constexpr char const bar_key[] = "velka-download-bar";

// How long a click or a key press lets a page start one download: the few seconds that browsers
// give a user's action before it lapses, enough for a link's answer to begin.
static constexpr gint64 user_activation_lifetime_us = 5 * G_USEC_PER_SEC;

namespace {

// What a web view's user did lately, and what its document has had without it.
struct UserActivation {
    std::optional<gint64> last_input_us;
    unsigned downloads_without_activation { 0 };
};

}

static std::filesystem::path downloads_folder()
{
    // GLib returns null when no download folder is configured; the home folder's "Downloads" then
    // serves instead.
    if (char const* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder)
        return folder;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

static gboolean note_input(GtkWidget* web_view, GdkEvent*, gpointer)
{
    if (auto* activation = static_cast<UserActivation*>(g_object_get_data(G_OBJECT(web_view), activation_key)))
        activation->last_input_us = g_get_monotonic_time();
    return FALSE;
}

static void on_load_committed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    if (auto* activation = static_cast<UserActivation*>(g_object_get_data(G_OBJECT(web_view), activation_key)))
        activation->downloads_without_activation = 0;
}

void track_user_activation(WebKitWebView* web_view)
{
    g_object_set_data_full(G_OBJECT(web_view), activation_key, new UserActivation,
        [](gpointer activation) { delete static_cast<UserActivation*>(activation); });
    // Before the web view's own handlers, which may take the event.
    g_signal_connect(web_view, "button-press-event", G_CALLBACK(note_input), nullptr);
    g_signal_connect(web_view, "key-press-event", G_CALLBACK(note_input), nullptr);
    g_signal_connect(web_view, "touch-event", G_CALLBACK(note_input), nullptr);
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_committed), nullptr);
}

// Test builds can have every text of the bar written to a file as well, since no test can read
// the window's widgets.
static void record_for_tests([[maybe_unused]] std::string const& text)
{
#ifdef VELKA_TEST_HOOKS
    if (char const* path = std::getenv("VELKA_TEST_DOWNLOAD_BAR_RECORD"); path && *path)
        std::ofstream(path, std::ios::app) << text << '\n';
#endif
}

// The bar above the page that tells what became of the latest download; made on the first.
static void show_on_bar(WebKitWebView* web_view, std::string const& text)
{
    if (!web_view)
        return;
    record_for_tests(text);
    auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(web_view), bar_key));
    if (!bar) {
        GtkWidget* layout = gtk_widget_get_parent(GTK_WIDGET(web_view));
        if (!GTK_IS_BOX(layout))
            return;
        bar = gtk_info_bar_new();
        gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
        g_signal_connect(bar, "response", G_CALLBACK(+[](GtkInfoBar* closed, int, gpointer) { gtk_widget_hide(GTK_WIDGET(closed)); }), nullptr);
        GtkWidget* label = gtk_label_new(nullptr);
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
        g_object_set_data(G_OBJECT(bar), "velka-label", label);
        // The web view is packed at the layout's end, so the bar goes just above it.
        gtk_box_pack_end(GTK_BOX(layout), bar, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(web_view), bar_key, bar);
        g_signal_connect(bar, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer web_view) {
            g_object_set_data(G_OBJECT(web_view), bar_key, nullptr);
        }), web_view);
    }
    gtk_label_set_text(GTK_LABEL(g_object_get_data(G_OBJECT(bar), "velka-label")), text.c_str());
    gtk_widget_show_all(bar);
}

static std::string quoted_name(std::filesystem::path const& path)
{
    return "«" + path.filename().string() + "»";
}

Downloads::Downloads(WebKitWebContext* context, std::vector<std::string> download_origins)
    : m_download_origins(std::move(download_origins))
{
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

// A click or key press that no download has used yet, and recent, lets this one start; without
// one, a page of the download origins gets one download in each document. A download that no
// page started (the program's own) is not judged.
bool Downloads::may_start(WebKitDownload* download) const
{
    WebKitWebView* web_view = webkit_download_get_web_view(download);
    if (!web_view)
        return true;
    auto* activation = static_cast<UserActivation*>(g_object_get_data(G_OBJECT(web_view), activation_key));
    if (!activation)
        return false;
    if (activation->last_input_us && g_get_monotonic_time() - *activation->last_input_us <= user_activation_lifetime_us) {
        activation->last_input_us.reset();
        return true;
    }
    char const* uri = webkit_web_view_get_uri(web_view);
    auto const origin = origin_of(uri ? uri : "");
    bool const trusted = origin
        && std::find(m_download_origins.begin(), m_download_origins.end(), origin->serialized()) != m_download_origins.end();
    if (!trusted || activation->downloads_without_activation > 0)
        return false;
    ++activation->downloads_without_activation;
    return true;
}

void Downloads::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self)
{
    auto* downloads = static_cast<Downloads*>(self);
    if (!downloads->may_start(download)) {
        webkit_download_cancel(download);
        show_on_bar(webkit_download_get_web_view(download), "Se bloqueó una descarga que la página empezó sin que la pidieras.");
        return;
    }
    webkit_download_set_allow_overwrite(download, FALSE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), self);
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
    downloads->m_names_in_use.insert(destination);
    g_object_set_data_full(G_OBJECT(download), destination_key, g_strdup(destination.c_str()), g_free);
    webkit_download_set_destination(download, destination.c_str());
    show_on_bar(webkit_download_get_web_view(download), "Descargando " + quoted_name(destination) + " en " + folder.string() + "…");
    return TRUE;
}

// Frees the name the download was given and lets the download go.
void Downloads::release(WebKitDownload* download)
{
    if (auto* destination = static_cast<char const*>(g_object_get_data(G_OBJECT(download), destination_key)))
        m_names_in_use.erase(destination);
    g_signal_handlers_disconnect_by_data(download, this);
}

void Downloads::on_download_finished(WebKitDownload* download, gpointer self)
{
    if (auto* destination = static_cast<char const*>(g_object_get_data(G_OBJECT(download), destination_key))) {
        std::filesystem::path const path(destination);
        show_on_bar(webkit_download_get_web_view(download), quoted_name(path) + " se guardó en " + path.parent_path().string() + ".");
    }
    static_cast<Downloads*>(self)->release(download);
}

// "finished" follows "failed" as well; the name is released at the first of the two.
void Downloads::on_download_failed(WebKitDownload* download, GError*, gpointer self)
{
    if (auto* destination = static_cast<char const*>(g_object_get_data(G_OBJECT(download), destination_key)))
        show_on_bar(webkit_download_get_web_view(download), "No se pudo descargar " + quoted_name(destination) + ".");
    static_cast<Downloads*>(self)->release(download);
}

}
