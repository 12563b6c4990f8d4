#include "platform/windows/windows_notifications.h"
#include "platform/backend/notification_sound.h"
#include "platform/process_info.h"
#include "platform/windows/windows_backend.h"
#include "platform/windows/windows_tray.h"

#include <windows.h>

#include <future>
#include <thread>

namespace velka::platform::windows_backend {

void name_this_thread(wchar_t const* name)
{
    using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    auto const set_description = reinterpret_cast<SetThreadDescriptionFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description)
        set_description(GetCurrentThread(), name);
}

WindowsNotifications::WindowsNotifications(WindowsBackend& backend)
    : m_backend(backend)
{
}

std::filesystem::path WindowsNotifications::executable_folder() const
{
    auto path = executable_path();
    return path ? path->parent_path() : std::filesystem::path();
}

void WindowsNotifications::show(DesktopNotification notification, ActionHandler handler)
{
    std::thread([backend = &m_backend, notification = std::move(notification), handler = std::move(handler)] {
        name_this_thread(L"notification");
        auto outcome = std::make_shared<std::promise<WindowsTray::BalloonOutcome>>();
        auto answered = outcome->get_future();
        backend->post([backend, &notification, outcome] {
            WindowsTray* tray = backend->first_tray();
            // An empty text would take the balloon away instead of showing it.
            std::string const body = notification.body.empty() ? std::string(" ") : notification.body;
            auto watcher = [outcome](WindowsTray::BalloonOutcome result) { outcome->set_value(result); };
            if (!tray || !tray->show_balloon(notification.summary, body, toast_audio(notification.sound).silent, watcher))
                outcome->set_value(WindowsTray::BalloonOutcome::Gone);
        });
        // A promise dropped unanswered (the loop ended first) counts as no response.
        bool clicked = false;
        try {
            clicked = answered.get() == WindowsTray::BalloonOutcome::Clicked;
        } catch (std::future_error const&) {
        }
        if (clicked && handler)
            handler("default");
    }).detach();
}

}
