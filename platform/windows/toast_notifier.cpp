/*
 * Shows WinRT toasts and brings each toast's first outcome back to its caller on the main thread.
 * create() fetches the two system factories; show() turns the XML into a toast, records it in
 * m_open under a fresh id, subscribes to its events and only then displays it. The event handlers
 * carry just that id and the outcome through the backend's queue to respond(), which takes the
 * entry out and runs its callback. Because m_open is touched on the main thread alone, it needs no
 * lock.
 */
#include "platform/windows/toast_notifier.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_backend.h"

#include <roapi.h>
#include <winstring.h>

#include <algorithm>

namespace velka::platform::windows_backend {

namespace {

// A WinRT string made from a wide text, deleted with the holder.
class WinrtString {
public:
    explicit WinrtString(std::wstring const& text)
    {
        // A null HSTRING is WinRT's empty string, so after a failed creation get() still gives a
        // valid value and the destructor can delete it.
        if (FAILED(WindowsCreateString(text.c_str(), static_cast<UINT32>(text.size()), &m_string)))
            m_string = nullptr;
    }
    ~WinrtString() { WindowsDeleteString(m_string); }
    // A copy would delete the same HSTRING twice.
    WinrtString(WinrtString const&) = delete;
    WinrtString& operator=(WinrtString const&) = delete;
    HSTRING get() const { return m_string; }

private:
    HSTRING m_string { nullptr };
};

template<typename Interface>
ComPointer<Interface> factory_of(wchar_t const* class_name, IID const& interface_id)
{
    ComPointer<Interface> factory;
    // The temporary class name lives until the end of the whole call, which is as long as the
    // system needs it.
    if (FAILED(RoGetActivationFactory(WinrtString(class_name).get(), interface_id, reinterpret_cast<void**>(factory.out()))))
        factory.reset();
    return factory;
}

template<typename Interface>
ComPointer<Interface> query(IUnknown* object, IID const& interface_id)
{
    ComPointer<Interface> queried;
    // A missing object and a missing interface both end as an empty pointer, so callers check only
    // the result.
    if (!object || FAILED(object->QueryInterface(interface_id, reinterpret_cast<void**>(queried.out()))))
        queried.reset();
    return queried;
}

// A click whose arguments cannot be read still gives an empty text, which stays distinct from the
// nullopt that a dismissal reports.
std::string activation_arguments(IInspectable* arguments)
{
    auto activated = query<winrt::IToastActivatedEventArgs>(arguments, winrt::IID_IToastActivatedEventArgs);
    HSTRING text = nullptr;
    if (!activated || FAILED(activated->get_Arguments(&text)))
        return {};
    UINT32 length = 0;
    wchar_t const* buffer = WindowsGetStringRawBuffer(text, &length);
    // The buffer belongs to the HSTRING, so its characters are copied out before the string is
    // deleted.
    std::string const taken = narrow(std::wstring(buffer, length));
    WindowsDeleteString(text);
    return taken;
}

}

std::shared_ptr<ToastNotifier> ToastNotifier::create(WindowsBackend& backend)
{
    auto manager = factory_of<winrt::IToastNotificationManagerStatics>(winrt::toast_notification_manager_class,
        winrt::IID_IToastNotificationManagerStatics);
    auto factory = factory_of<winrt::IToastNotificationFactory>(winrt::toast_notification_class, winrt::IID_IToastNotificationFactory);
    if (!manager || !factory)
        return nullptr;
    // The object must live in a shared_ptr because watch() calls weak_from_this();
    // std::make_shared cannot reach the private constructor.
    return std::shared_ptr<ToastNotifier>(new ToastNotifier(backend, std::move(manager), std::move(factory)));
}

ToastNotifier::ToastNotifier(WindowsBackend& backend, ComPointer<winrt::IToastNotificationManagerStatics> manager,
    ComPointer<winrt::IToastNotificationFactory> factory)
    : m_backend(backend)
    , m_manager(std::move(manager))
    , m_factory(std::move(factory))
{
}

ToastNotifier::~ToastNotifier()
{
    // Work already posted by a handler finds its weak pointer expired after this, so the remaining
    // responses never run.
    for (auto& open : m_open)
        stop_watching(open);
}

// The document is filled through one interface and returned through another of the same object.
// XML that does not parse gives an empty pointer, which makes show() return false.
ComPointer<winrt::IXmlDocument> ToastNotifier::load(std::string const& xml) const
{
    ComPointer<IInspectable> instance;
    if (FAILED(RoActivateInstance(WinrtString(winrt::xml_document_class).get(), instance.out())))
        return {};
    auto loader = query<winrt::IXmlDocumentIO>(instance.get(), winrt::IID_IXmlDocumentIO);
    if (!loader || FAILED(loader->LoadXml(WinrtString(widen(xml)).get())))
        return {};
    return query<winrt::IXmlDocument>(instance.get(), winrt::IID_IXmlDocument);
}

bool ToastNotifier::show(std::wstring const& app_id, std::string const& xml, Response response)
{
    ComPointer<winrt::IToastNotifier> notifier;
    if (FAILED(m_manager->CreateToastNotifierWithId(WinrtString(app_id).get(), notifier.out())) || !notifier)
        return false;
    auto document = load(xml);
    ComPointer<winrt::IToastNotification> toast;
    if (!document || FAILED(m_factory->CreateToastNotification(document.get(), toast.out())) || !toast)
        return false;
    // New toasts join at the back, so the front is the oldest: with 32 watched, the 33rd pushes
    // out the first.
    if (m_open.size() >= open_toast_limit) {
        stop_watching(m_open.front());
        m_open.pop_front();
    }
    m_open.push_back(OpenToast { m_next_id++, std::move(toast), {}, {}, {}, std::move(response) });
    // Watching starts before Show so that an early event is not missed, and after the push because
    // the registration tokens are written into the stored entry.
    watch(m_open.back());
    if (FAILED(notifier->Show(m_open.back().toast.get()))) {
        // The entry goes away together with its response, which keeps the promise that a failed
        // show never calls it.
        stop_watching(m_open.back());
        m_open.pop_back();
        return false;
    }
    return true;
}

// The handlers run on the system's threads: they only post the response to the main thread,
// where it finds the toast still watched, or not.
void ToastNotifier::watch(OpenToast& open)
{
    // A strong pointer here would make the toast's handlers keep the notifier alive, and the
    // notifier holds the toasts.
    std::weak_ptr<ToastNotifier> weak = weak_from_this();
    WindowsBackend* backend = &m_backend;
    // The id is captured instead of a reference to the entry, which may be erased before the
    // posted work runs.
    auto post_response = [weak, backend, id = open.id](std::optional<std::string> activation) {
        backend->post([weak, id, activation = std::move(activation)] {
            if (auto notifier = weak.lock())
                notifier->respond(id, activation);
        });
    };
    auto* activated = make_handler<winrt::ToastActivatedHandler>(winrt::IID_ToastActivatedHandler,
        [post_response](winrt::IToastNotification*, IInspectable* arguments) {
            // The arguments are only lent for the duration of the event, so they are turned into
            // text before anything is posted.
            post_response(activation_arguments(arguments));
            return S_OK;
        },
        HandlerThreads::Any);
    auto* dismissed = make_handler<winrt::ToastDismissedHandler>(winrt::IID_ToastDismissedHandler,
        [post_response](winrt::IToastNotification*, winrt::IToastDismissedEventArgs*) {
            post_response(std::nullopt);
            return S_OK;
        },
        HandlerThreads::Any);
    auto* failed = make_handler<winrt::ToastFailedHandler>(winrt::IID_ToastFailedHandler,
        [post_response](winrt::IToastNotification*, winrt::IToastFailedEventArgs*) {
            post_response(std::nullopt);
            return S_OK;
        },
        HandlerThreads::Any);
    open.toast->add_Activated(activated, &open.activated);
    open.toast->add_Dismissed(dismissed, &open.dismissed);
    open.toast->add_Failed(failed, &open.failed);
    // The toast holds its own references to the handlers once they are added; these calls give up
    // the ones from creation.
    activated->Release();
    dismissed->Release();
    failed->Release();
}

void ToastNotifier::stop_watching(OpenToast& open)
{
    open.toast->remove_Activated(open.activated);
    open.toast->remove_Dismissed(open.dismissed);
    open.toast->remove_Failed(open.failed);
}

// The first response decides; whatever the toast reports later is not heard.
void ToastNotifier::respond(std::uint64_t id, std::optional<std::string> activation)
{
    auto found = std::find_if(m_open.begin(), m_open.end(), [id](OpenToast const& open) { return open.id == id; });
    // This is the normal end for a second event: if a click and a dismissal are both posted for id
    // 7, the first erases the entry and the second finds nothing.
    if (found == m_open.end())
        return;
    // The response is moved out and the entry erased before the call, since a response that shows
    // another toast changes m_open and would invalidate the iterator.
    Response response = std::move(found->response);
    stop_watching(*found);
    m_open.erase(found);
    if (response)
        response(std::move(activation));
}

}
