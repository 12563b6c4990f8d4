/*
 * Turns the engine's permission requests into questions that wait in a queue, with one dialog at a
 * time for the question at the front. A request signal names the kinds and the origin, then joins
 * an equal waiting question or adds a new one. The dialog's response records an answer for each
 * kind, settles the front question and moves on to the next, passing over those that recorded
 * answers already decide. The same recorded answers serve the page's permission state queries.
 */
#include "platform/linux/permission_prompts.h"

#include <algorithm>

namespace velka::platform::linux_backend {

static constexpr char const dialog_title[] = "Permiso";
static constexpr char const block_label[] = "Bloquear";
static constexpr char const allow_label[] = "Permitir";

// A page waits for one answer, or a few for the kinds it asks for, and a frame may ask as well:
// far fewer than this wait in any real use, while each waiting request holds the engine's state
// for it, and a page that asks in a loop from thousands of frames would hold it all.
static constexpr std::size_t max_waiting_requests = 64;

static std::string origin_of(char const* uri)
{
    // An empty result stands for an address without a usable origin; on_permission_request denies
    // such a request, since no answer could be filed under it.
    if (!uri)
        return {};
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    if (!origin)
        return {};
    gchar* text = webkit_security_origin_to_string(origin);
    std::string result = text ? text : "";
    g_free(text);
    webkit_security_origin_unref(origin);
    return result;
}

static std::vector<PermissionKind> kinds_of(WebKitPermissionRequest* request)
{
    // An empty list means that there is no prompt for the request, and the caller denies it.
    // Camera is added before microphone each time, so two requests for both give equal lists,
    // which add_request relies on when it compares them.
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media))
            return { PermissionKind::Screen };
        std::vector<PermissionKind> kinds;
        if (webkit_user_media_permission_is_for_video_device(media))
            kinds.push_back(PermissionKind::Camera);
        if (webkit_user_media_permission_is_for_audio_device(media))
            kinds.push_back(PermissionKind::Microphone);
        return kinds;
    }
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        return { PermissionKind::Location };
    return {};
}

static std::string_view wish_text(std::vector<PermissionKind> const& kinds)
{
    // Expects at least one kind: the last sentence is reached by elimination, when neither screen,
    // location nor camera is in the list.
    auto has = [&](PermissionKind kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
    if (has(PermissionKind::Screen))
        return "quiere compartir tu pantalla.";
    if (has(PermissionKind::Location))
        return "quiere conocer tu ubicación.";
    if (has(PermissionKind::Camera) && has(PermissionKind::Microphone))
        return "quiere usar tu cámara y tu micrófono.";
    if (has(PermissionKind::Camera))
        return "quiere usar tu cámara.";
    return "quiere usar tu micrófono.";
}

// The names that permissions.query() asks about, for the kinds that have a prompt.
static std::optional<PermissionKind> kind_named(std::string_view name)
{
    if (name == "camera")
        return PermissionKind::Camera;
    if (name == "microphone")
        return PermissionKind::Microphone;
    if (name == "geolocation")
        return PermissionKind::Location;
    return std::nullopt;
}

PermissionPrompts::PermissionPrompts(WebKitWebView* web_view)
    : m_web_view(web_view)
{
    g_signal_connect(m_web_view, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(m_web_view, "query-permission-state", G_CALLBACK(on_query_permission_state), this);
}

PermissionPrompts::~PermissionPrompts()
{
    // The handlers go first, so that destroying the dialog does not call back into an object that
    // is being destroyed.
    if (m_dialog) {
        g_signal_handlers_disconnect_by_data(m_dialog, this);
        gtk_widget_destroy(m_dialog);
    }
    g_signal_handlers_disconnect_by_data(m_web_view, this);
    // Requests still waiting get a denial before their reference is dropped, so no page is left
    // without an answer.
    for (auto& pending : m_pending) {
        for (auto* request : pending.requests) {
            webkit_permission_request_deny(request);
            g_object_unref(request);
        }
    }
}

gboolean PermissionPrompts::on_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request, gpointer self)
{
    auto* prompts = static_cast<PermissionPrompts*>(self);
    auto kinds = kinds_of(request);
    std::string origin = origin_of(webkit_web_view_get_uri(web_view));
    if (kinds.empty() || origin.empty()) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    prompts->add_request(request, std::move(origin), std::move(kinds));
    return TRUE;
}

void PermissionPrompts::add_request(WebKitPermissionRequest* request, std::string origin, std::vector<PermissionKind> kinds)
{
    // The count covers requests, not questions: 60 that joined one question and 4 of another make
    // 64, and the next is denied even if it would have joined.
    if (m_waiting_requests == max_waiting_requests) {
        webkit_permission_request_deny(request);
        return;
    }
    ++m_waiting_requests;
    // The question now on display is still in the queue, so a repeat of it joins here too. Kinds
    // must match exactly: camera alone and camera with microphone are two questions.
    auto same = std::find_if(m_pending.begin(), m_pending.end(),
        [&](Pending const& pending) { return pending.origin == origin && pending.kinds == kinds; });
    if (same != m_pending.end()) {
        // The answer comes after the signal handler has returned, so the request is kept alive by
        // a reference that settle_front or the destructor releases.
        same->requests.push_back(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
        return;
    }
    m_pending.push_back({ { WEBKIT_PERMISSION_REQUEST(g_object_ref(request)) }, std::move(origin), std::move(kinds) });
    // While a dialog is open the new question only queues; on_response reaches it later.
    if (!m_dialog)
        show_next_prompt();
}

gboolean PermissionPrompts::on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer self)
{
    auto* prompts = static_cast<PermissionPrompts*>(self);
    auto kind = kind_named(webkit_permission_state_query_get_name(query));
    // FALSE leaves a name without a prompt here to the engine's own handling.
    if (!kind)
        return FALSE;
    // The query keeps ownership of the origin object; only the text is freed. That text is made by
    // the same call as in origin_of, so it matches the keys under which answers are stored.
    WebKitSecurityOrigin* security_origin = webkit_permission_state_query_get_security_origin(query);
    gchar* text = security_origin ? webkit_security_origin_to_string(security_origin) : nullptr;
    std::string origin = text ? text : "";
    g_free(text);
    auto answer = prompts->m_answers.find({ origin, *kind });
    WebKitPermissionState state = WEBKIT_PERMISSION_STATE_PROMPT;
    if (answer != prompts->m_answers.end())
        state = answer->second == PermissionAnswer::Allowed ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED;
    webkit_permission_state_query_finish(query, state);
    return TRUE;
}

// Any kind blocked blocks the request; it is allowed without asking only when every kind it
// asks for was allowed.
std::optional<PermissionAnswer> PermissionPrompts::known_answer(Pending const& pending) const
{
    bool all_allowed = true;
    for (auto kind : pending.kinds) {
        auto answer = m_answers.find({ pending.origin, kind });
        // A kind without an answer does not end the search, as a later one may be blocked: camera
        // unanswered and microphone blocked gives Blocked, not a new question.
        if (answer == m_answers.end())
            all_allowed = false;
        else if (answer->second == PermissionAnswer::Blocked)
            return PermissionAnswer::Blocked;
    }
    if (all_allowed)
        return PermissionAnswer::Allowed;
    return std::nullopt;
}

// A dismissed dialog (no answer) denies the request without remembering anything.
void PermissionPrompts::settle_front(std::optional<PermissionAnswer> answer)
{
    // Moved out because pop_front destroys the element, while its requests are still to be
    // answered.
    Pending pending = std::move(m_pending.front());
    m_pending.pop_front();
    m_waiting_requests -= pending.requests.size();
    for (auto* request : pending.requests) {
        if (answer == PermissionAnswer::Allowed)
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        g_object_unref(request);
    }
}

void PermissionPrompts::show_next_prompt()
{
    // An answer given since a question was queued may decide it: once camera is blocked, a waiting
    // question of the same origin for camera and microphone is denied without a dialog.
    while (!m_pending.empty()) {
        auto answer = known_answer(m_pending.front());
        if (!answer)
            break;
        settle_front(answer);
    }
    if (m_pending.empty())
        return;

    // The question stays at the front while its dialog is open; on_response takes it from there.
    auto const& pending = m_pending.front();
    std::string text = "«" + pending.origin + "» " + std::string(wish_text(pending.kinds));
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(m_web_view));
    GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    // The text goes in as an argument to "%s", so a percent sign in it is not read as a format.
    m_dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(m_dialog), dialog_title);
    gtk_dialog_add_buttons(GTK_DIALOG(m_dialog), block_label, GTK_RESPONSE_REJECT, allow_label, GTK_RESPONSE_ACCEPT, nullptr);
    // Blocking is both the default response and the focused button, so a stray Enter does not
    // grant access.
    gtk_dialog_set_default_response(GTK_DIALOG(m_dialog), GTK_RESPONSE_REJECT);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(m_dialog), GTK_RESPONSE_REJECT));
    g_signal_connect(m_dialog, "response", G_CALLBACK(on_response), this);
    g_signal_connect(m_dialog, "destroy", G_CALLBACK(on_dialog_destroyed), this);
    gtk_window_present(GTK_WINDOW(m_dialog));
}

// The dialog goes with its parent window, before the web view and this object do.
void PermissionPrompts::on_dialog_destroyed(GtkWidget*, gpointer self)
{
    static_cast<PermissionPrompts*>(self)->m_dialog = nullptr;
}

void PermissionPrompts::on_response(GtkDialog* dialog, int response, gpointer self)
{
    auto* prompts = static_cast<PermissionPrompts*>(self);
    // Disconnected before the destroy, so on_dialog_destroyed does not run for a dialog closed
    // here; m_dialog is cleared by hand instead.
    g_signal_handlers_disconnect_by_data(dialog, self);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    prompts->m_dialog = nullptr;
    if (prompts->m_pending.empty())
        return;

    // Any other response, such as closing the dialog, leaves this empty.
    std::optional<PermissionAnswer> answer;
    if (response == GTK_RESPONSE_ACCEPT)
        answer = PermissionAnswer::Allowed;
    else if (response == GTK_RESPONSE_REJECT)
        answer = PermissionAnswer::Blocked;
    // Recorded before settle_front removes the question, and before show_next_prompt looks for
    // known answers.
    if (answer) {
        auto const& front = prompts->m_pending.front();
        for (auto kind : front.kinds)
            prompts->m_answers[{ front.origin, kind }] = *answer;
    }
    prompts->settle_front(answer);
    prompts->show_next_prompt();
}

}
