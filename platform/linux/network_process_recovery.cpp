#include "platform/linux/network_process_recovery.h"

#include <glib-unix.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace velka::platform::linux_backend {

// The engine learns of the end through its connection to the process, which may come after the
// process descriptor says so, and a certificate given to the network process before then is lost
// with it: the recovery waits this long.
static constexpr guint recovery_delay_ms = 300;
// A page refused again and again for the trusted certificate is left as it is.
static constexpr unsigned max_tls_retries = 3;

// What the kernel cuts the network process's name to (15 characters).
static constexpr std::string_view network_process_name = "WebKitNetworkPr";

// A running child of this process with the network process's name, from /proc/<pid>/stat: "pid
// (name) state ppid …", where the name may hold spaces and parentheses and ends at the last ")".
static std::optional<pid_t> find_network_process()
{
    pid_t const self = getpid();
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/proc", error)) {
        auto const name = entry.path().filename().string();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc {})
            continue;
        std::ifstream file(entry.path() / "stat");
        std::string const stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto const open = stat.find('(');
        auto const close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open || close + 4 >= stat.size())
            continue;
        // An ended one that its parent has not reaped yet is no network process to watch.
        char const state = stat[close + 2];
        if (std::string_view(stat).substr(open + 1, close - open - 1) != network_process_name || state == 'Z' || state == 'X')
            continue;
        pid_t parent = 0;
        auto const rest = std::string_view(stat).substr(close + 4);
        if (std::from_chars(rest.data(), rest.data() + rest.size(), parent).ec == std::errc {} && parent == self)
            return pid;
    }
    return std::nullopt;
}

NetworkProcessRecovery::NetworkProcessRecovery(WebKitWebContext* context, std::string trusted_certificate_file,
    std::string trusted_certificate_host)
    : m_context(context)
    , m_certificate_host(std::move(trusted_certificate_host))
{
    if (!trusted_certificate_file.empty() && !m_certificate_host.empty())
        m_certificate = g_tls_certificate_new_from_file(trusted_certificate_file.c_str(), nullptr);
}

NetworkProcessRecovery::~NetworkProcessRecovery()
{
    stop_watching();
    for (auto* web_view : m_web_views)
        g_signal_handlers_disconnect_by_data(web_view, this);
    if (m_certificate)
        g_object_unref(m_certificate);
}

void NetworkProcessRecovery::allow_trusted_certificate() const
{
    if (m_certificate)
        webkit_web_context_allow_tls_certificate_for_host(m_context, m_certificate, m_certificate_host.c_str());
}

void NetworkProcessRecovery::add_web_view(WebKitWebView* web_view)
{
    m_web_views.push_back(web_view);
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(web_view, "destroy", G_CALLBACK(on_web_view_destroyed), this);
    g_signal_connect(web_view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failure), this);
}

gboolean NetworkProcessRecovery::on_tls_failure(WebKitWebView* web_view, char const* uri, GTlsCertificate* certificate,
    GTlsCertificateFlags, gpointer self)
{
    auto* recovery = static_cast<NetworkProcessRecovery*>(self);
    if (!recovery->m_certificate || !certificate || !g_tls_certificate_is_same(certificate, recovery->m_certificate)
        || recovery->m_tls_retries == max_tls_retries)
        return FALSE;
    GUri* address = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    bool const trusted_host = address && g_uri_get_host(address) && recovery->m_certificate_host == g_uri_get_host(address);
    if (address)
        g_uri_unref(address);
    if (!trusted_host)
        return FALSE;
    ++recovery->m_tls_retries;
    recovery->allow_trusted_certificate();
    webkit_web_view_load_uri(web_view, uri);
    return TRUE;
}

// The network process exists once a load has begun.
void NetworkProcessRecovery::on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self)
{
    auto* recovery = static_cast<NetworkProcessRecovery*>(self);
    if (!recovery->m_watch)
        recovery->watch_network_process();
}

void NetworkProcessRecovery::on_web_view_destroyed(GtkWidget* web_view, gpointer self)
{
    auto* recovery = static_cast<NetworkProcessRecovery*>(self);
    g_signal_handlers_disconnect_by_data(web_view, self);
    std::erase(recovery->m_web_views, WEBKIT_WEB_VIEW(web_view));
}

// A process descriptor turns readable when the process ends, without this process reaping it:
// the engine, whose child it is, still does.
void NetworkProcessRecovery::watch_network_process()
{
    auto pid = find_network_process();
    if (!pid)
        return;
    int const fd = static_cast<int>(syscall(SYS_pidfd_open, *pid, 0));
    if (fd < 0)
        return;
    m_process_fd = fd;
    m_watch = g_unix_fd_add(fd, G_IO_IN, on_process_ended, this);
}

void NetworkProcessRecovery::stop_watching()
{
    if (m_watch)
        g_source_remove(m_watch);
    if (m_process_fd >= 0)
        close(m_process_fd);
    m_watch = 0;
    m_process_fd = -1;
}

gboolean NetworkProcessRecovery::on_process_ended(int, GIOCondition, gpointer self)
{
    auto* recovery = static_cast<NetworkProcessRecovery*>(self);
    close(recovery->m_process_fd);
    recovery->m_process_fd = -1;
    recovery->m_tls_retries = 0;
    recovery->m_watch = g_timeout_add(recovery_delay_ms, on_recovery_due, self);
    return G_SOURCE_REMOVE;
}

gboolean NetworkProcessRecovery::on_recovery_due(gpointer self)
{
    auto* recovery = static_cast<NetworkProcessRecovery*>(self);
    recovery->m_watch = 0;
    recovery->allow_trusted_certificate();
    for (auto* web_view : recovery->m_web_views)
        webkit_web_view_reload(web_view);
    recovery->watch_network_process();
    return G_SOURCE_REMOVE;
}

}
