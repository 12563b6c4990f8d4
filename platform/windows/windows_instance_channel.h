#pragma once

#include "platform/instance_channel.h"

#include <windows.h>

#include <string>

namespace velka::platform::windows_backend {

// The instance channel of a Windows logon session, its objects named by
// platform/instance_names.h: a named mutex in the session's namespace
// that the first instance creates and owns, a zero-size, never-activated message window found
// by its class and title, and WM_COPYDATA carrying the hand-off's kind (dwData) and payload.
class WindowsInstanceChannel final : public InstanceChannel {
public:
    explicit WindowsInstanceChannel(HINSTANCE module);
    ~WindowsInstanceChannel() override;

    Result<InstanceRole> claim(std::string const& app_id) override;
    Result<> listen(HandoffReceiver) override;
    void release() override;
    bool find_first_instance() override;
    Result<std::uint32_t> send(std::uint32_t kind, std::span<std::uint8_t const> payload,
        std::chrono::milliseconds timeout) override;
    std::vector<std::string> launch_arguments() const override;

private:
    static LRESULT CALLBACK receive(HWND, UINT, WPARAM, LPARAM);

    HINSTANCE m_module;
    // The objects' names (platform/instance_names.h) in the system's text form.
    std::wstring m_mutex_name;
    std::wstring m_class_name;
    std::wstring m_title;
    HANDLE m_mutex { nullptr };
    bool m_owns_mutex { false };
    HWND m_window { nullptr };
    HWND m_first_instance { nullptr };
};

}
