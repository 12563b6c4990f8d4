#include "platform/linux/linux_default_handler.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace velka::platform::linux_backend {

static Result<> result_of(gboolean launched, GError* error)
{
    if (launched)
        return {};
    std::string message = error ? error->message : "the address could not be opened";
    if (error)
        g_error_free(error);
    return failure(std::move(message));
}

// The program is named, never a command line: quoted as one word, with the field-code
// character escaped, so that neither spaces nor "%" in the name add arguments.
static std::string command_line_of(std::string const& program)
{
    std::string escaped;
    for (char c : program) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    gchar* quoted = g_shell_quote(escaped.c_str());
    std::string command_line = quoted;
    g_free(quoted);
    return command_line;
}

// A URI goes to the desktop's default handler for its scheme; the path of an existing folder
// opens in the file manager, that of an existing file in the default program for its type (the
// package installer for a downloaded update); a named program gets the address as its argument.
Result<> open_address(std::string const& address, std::optional<std::string> const& program)
{
    GError* error = nullptr;
    if (program) {
        GAppInfo* app = g_app_info_create_from_commandline(command_line_of(*program).c_str(), nullptr,
            G_APP_INFO_CREATE_SUPPORTS_URIS, &error);
        if (!app)
            return result_of(FALSE, error);
        GList uris { const_cast<char*>(address.c_str()), nullptr, nullptr };
        gboolean launched = g_app_info_launch_uris(app, &uris, nullptr, &error);
        g_object_unref(app);
        return result_of(launched, error);
    }
    if (g_path_is_absolute(address.c_str()) && g_file_test(address.c_str(), G_FILE_TEST_EXISTS)) {
        GFile* file = g_file_new_for_path(address.c_str());
        gchar* uri = g_file_get_uri(file);
        gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
        g_free(uri);
        g_object_unref(file);
        return result_of(launched, error);
    }
    return result_of(g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error), error);
}

}
