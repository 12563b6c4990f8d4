#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace velka::platform::linux_backend {

// Brings the pages of a web context back when its network process ends abnormally. The engine
// starts a new one at the next request, but that one has not been told of the certificate trusted
// for the service's host, and every request the pages had under way is lost: the certificate is
// given again and every page of the context is loaded again. The network process is the context's
// child; it is watched from the first load on, and again after each end. A page of the trusted
// host refused for presenting exactly the trusted certificate (a network process that was not
// told of it) is loaded again once the certificate has been given again, a few times at most
// after each end.
class NetworkProcessRecovery {
public:
    NetworkProcessRecovery(WebKitWebContext*, std::string trusted_certificate_file, std::string trusted_certificate_host);
    ~NetworkProcessRecovery();

    NetworkProcessRecovery(NetworkProcessRecovery const&) = delete;
    NetworkProcessRecovery& operator=(NetworkProcessRecovery const&) = delete;

    // Gives the context's trusted certificate to its network process, starting one if need be.
    void allow_trusted_certificate() const;
    void add_web_view(WebKitWebView*);

private:
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_web_view_destroyed(GtkWidget*, gpointer self);
    static gboolean on_process_ended(int fd, GIOCondition, gpointer self);
    static gboolean on_recovery_due(gpointer self);
    static gboolean on_tls_failure(WebKitWebView*, char const* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);

    void watch_network_process();
    void stop_watching();

    WebKitWebContext* m_context;
    GTlsCertificate* m_certificate { nullptr };
    std::string m_certificate_host;
    unsigned m_tls_retries { 0 };
    std::vector<WebKitWebView*> m_web_views;
    int m_process_fd { -1 };
    // The process descriptor's source, or the timer of a recovery that is due.
    guint m_watch { 0 };
};

}
