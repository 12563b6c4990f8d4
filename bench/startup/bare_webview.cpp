// The baseline for the start-up benchmark: the least a WebKitGTK program can do to show the
// boot page from a custom scheme. It serves the files of one folder, with no bridge, no menus and
// no facilities; its settings mirror the program's where they change what is measured.
// BARE_URL=address opens that address in place of the boot page (the chat benchmark's direct
// load); BARE_SPELL=es_ES,en_US turns on spell checking with those dictionaries.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

static std::string folder;

// Answers one request of the "bare" scheme from the folder. The path begins with a slash, so it is
// appended to the folder as it is; a file that cannot be opened yields an empty body.
static void answer(WebKitURISchemeRequest* request, gpointer)
{
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/")
        path = "/index.html";
    std::ifstream file(folder + path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // The memory stream does not copy its data, so the string must live on the heap and outlast
    // this function.
    std::string* body = new std::string(bytes.str());
    GInputStream* stream = g_memory_input_stream_new_from_data(body->data(), body->size(), nullptr);
    // Ties the string's life to the stream: it is deleted when the last reference to the stream
    // goes, after the engine has finished reading.
    g_object_set_data_full(G_OBJECT(stream), "body", body, [](gpointer data) { delete static_cast<std::string*>(data); });
    // Chosen by suffix alone; whatever is not HTML, JavaScript or CSS is sent as PNG.
    char const* type = g_str_has_suffix(path.c_str(), ".html") ? "text/html"
        : g_str_has_suffix(path.c_str(), ".js")                 ? "text/javascript"
        : g_str_has_suffix(path.c_str(), ".css")                ? "text/css"
                                                                : "image/png";
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body->size()), type);
    // Drops only this function's reference; the request holds its own while it reads.
    g_object_unref(stream);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER DATA_DIR [trusted-cert host]\n", argv[0]);
        return 2;
    }
    folder = argv[1];
    gtk_init(nullptr, nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", argv[2], "base-cache-directory", argv[2], nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    if (std::getenv("BARE_SANDBOX"))
        webkit_web_context_set_sandbox_enabled(context, TRUE);
    if (argc >= 5) {
        GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[3], nullptr);
        if (certificate)
            webkit_web_context_allow_tls_certificate_for_host(context, certificate, argv[4]);
    }
    if (char const* spelling = std::getenv("BARE_SPELL")) {
        gchar** languages = g_strsplit(spelling, ",", -1);
        webkit_web_context_set_spell_checking_enabled(context, TRUE);
        webkit_web_context_set_spell_checking_languages(context, languages);
        g_strfreev(languages);
    }
    webkit_web_context_register_uri_scheme(context, "bare", answer, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1180, 820);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    if (char const* policy = std::getenv("BARE_ACCELERATION")) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
            std::strcmp(policy, "never") == 0 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    char const* address = std::getenv("BARE_URL");
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address ? address : "bare://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
