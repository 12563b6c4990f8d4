#pragma once

#include "platform/call.h"
#include "platform/image.h"
#include "platform/scheme.h"
#include "platform/window_attributes.h"

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::platform {

struct PackageInfo {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Decides whether a page may call a command: true when granted.
using AccessDecision = std::function<bool(std::string_view command, std::string_view window_label,
    std::string_view webview_label, CallOrigin const& origin)>;

// What the shell is built from. Built once at start and read-only afterwards.
struct Context {
    std::string product_name;
    std::string app_id;
    PackageInfo package;
    std::optional<Image> default_icon;
    // The program's own URL scheme, one lower-case word, and the handler that answers it.
    std::string app_scheme;
    SchemeHandler scheme_handler;
    AccessDecision access;
    // Windows that the shell creates by itself when the loop is ready.
    std::vector<WindowAttributes> windows;
    // A PEM certificate that the web view accepts for one host, in addition to the system's
    // roots; empty in builds for the real service.
    std::string trusted_certificate_file;
    std::string trusted_certificate_host;
    // Origins whose pages and service workers may show the engine's own notifications.
    std::vector<std::string> notification_origins;
    // Origins whose pages may start a download without a click, once per document.
    std::vector<std::string> download_origins;
    // The program's own part of the context, read through App::program_context<T>().
    std::any program;
};

}
