#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace velka::platform::windows_backend {

// notificationactivationcallback.h, which mingw-w64 lacks, from Microsoft's documentation.
struct NOTIFICATION_USER_INPUT_DATA {
    LPCWSTR Key;
    LPCWSTR Value;
};

struct INotificationActivationCallback : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Activate(LPCWSTR app_user_model_id, LPCWSTR invoked_arguments,
        NOTIFICATION_USER_INPUT_DATA const* data, ULONG count) = 0;
};

inline constexpr GUID IID_INotificationActivationCallback { 0x53E31837, 0x6600, 0x4A81,
    { 0x93, 0x95, 0x75, 0xCF, 0xFE, 0x74, 0x6F, 0x94 } };

// The class under which the program is its toasts' activator (the Start-menu shortcut's
// System.AppUserModel.ToastActivatorCLSID, and LocalServer32 the program itself): a name-based
// UUID (RFC 4122 version 5, SHA-1, URL namespace) of the application identifier followed by
// ".toast-activator", which the installers compute the same way from the build's identifier.
GUID toast_activator_clsid(std::string const& app_id);

// The program's INotificationActivationCallback class object, registered for the life of this
// object. A click on a toast that the running program no longer watches (one of an earlier run,
// left in the notification centre) reaches it; so does one clicked after the program has ended:
// the system then starts the program as the class's local server, and it shows its window as at
// any start. Each activation runs the handler on the main thread.
class ToastActivator {
public:
    static std::unique_ptr<ToastActivator> register_class(GUID const& clsid, std::function<void()> on_activate);
    ~ToastActivator();
    ToastActivator(ToastActivator const&) = delete;
    ToastActivator& operator=(ToastActivator const&) = delete;

private:
    explicit ToastActivator(DWORD cookie);

    DWORD m_cookie;
};

}
