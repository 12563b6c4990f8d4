/*
 * Decides which launch in a logon session is the first and carries a later launch's hand-off to
 * it. claim() must come first, as it fills the names that listen() and find_first_instance() use.
 * A first instance then listens, and its window procedure gives the accepted WM_COPYDATA messages
 * to the receiver. A later launch finds that window and sends to it, and the receiver's return
 * value travels back as the result of send(). release() undoes both the claim and the listening.
 */
#include "platform/windows/windows_instance_channel.h"
#include "platform/instance_names.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

#include <limits>

namespace velka::platform::windows_backend {

// What the message window holds from its creation to its destruction.
struct ReceiverRecord {
    HandoffReceiver receiver;
};

WindowsInstanceChannel::WindowsInstanceChannel(HINSTANCE module)
    : m_module(module)
{
}

WindowsInstanceChannel::~WindowsInstanceChannel()
{
    release();
    // release() has closed and cleared an owned mutex, so a handle left here belongs to a launch
    // that was not the first.
    if (m_mutex)
        CloseHandle(m_mutex);
}

Result<InstanceRole> WindowsInstanceChannel::claim(std::string const& app_id)
{
    auto const names = instance_names(app_id);
    m_mutex_name = widen(names.mutex);
    m_class_name = widen(names.window_class);
    m_title = widen(names.window_title);
    // No "Global\" or "Local\" prefix: the session's own namespace.
    m_mutex = CreateMutexW(nullptr, TRUE, m_mutex_name.c_str());
    // Read before any other call can change it: CreateMutexW returns a handle also when the name
    // already exists, and the last error tells the two cases apart.
    DWORD const error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS)
        return InstanceRole::Later;
    // A mutex that cannot be made leaves this launch the first, without a working guard.
    m_owns_mutex = m_mutex != nullptr;
    return InstanceRole::First;
}

LRESULT CALLBACK WindowsInstanceChannel::receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE:
        // The window owns the record from here on; WM_DESTROY takes it out of the window and
        // deletes it.
        SetWindowLongPtrW(window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
        return 0;
    case WM_DESTROY:
        delete reinterpret_cast<ReceiverRecord*>(SetWindowLongPtrW(window, GWLP_USERDATA, 0));
        return 0;
    case WM_COPYDATA: {
        auto* record = reinterpret_cast<ReceiverRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        auto const* data = reinterpret_cast<COPYDATASTRUCT const*>(lparam);
        // A message that is ignored is answered with 1, which the sender receives as an ordinary
        // answer and not as a failure.
        if (!record || !data || !record->receiver)
            return 1;
        // The kind is the whole of dwData: 0x100000607 is no 1543, and is ignored as any other.
        if (data->dwData > std::numeric_limits<std::uint32_t>::max())
            return 1;
        // Stays empty for a null lpData. The bytes are valid only while this message is handled,
        // so the receiver has to copy what it keeps.
        std::span<std::uint8_t const> payload;
        if (data->lpData)
            payload = { static_cast<std::uint8_t const*>(data->lpData), data->cbData };
        return static_cast<LRESULT>(record->receiver(static_cast<std::uint32_t>(data->dwData), payload));
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

Result<> WindowsInstanceChannel::listen(HandoffReceiver receiver)
{
    WNDCLASSEXW window_class { .cbSize = sizeof(WNDCLASSEXW) };
    window_class.lpfnWndProc = receive;
    window_class.hInstance = m_module;
    window_class.lpszClassName = m_class_name.c_str();
    RegisterClassExW(&window_class);
    auto* record = new ReceiverRecord { std::move(receiver) };
    m_window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
        m_class_name.c_str(), m_title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, m_module, record);
    if (!m_window) {
        DWORD const error = GetLastError();
        delete record;
        return system_failure("cannot create the single-instance window", error);
    }
    // Zero-sized, transparent and never activated: "visible" only so that it can be found.
    SetWindowLongPtrW(m_window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    return {};
}

void WindowsInstanceChannel::release()
{
    // The mutex goes before the window: the other way round, a launch in between would be told it
    // is a later one and find no window. ReleaseMutex and DestroyWindow work only on the thread
    // that made the claim and the window. A second call finds both cleared and does nothing.
    if (m_owns_mutex) {
        m_owns_mutex = false;
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
        m_mutex = nullptr;
    }
    if (m_window)
        DestroyWindow(std::exchange(m_window, nullptr));
}

bool WindowsInstanceChannel::find_first_instance()
{
    m_first_instance = FindWindowW(m_class_name.c_str(), m_title.c_str());
    return m_first_instance != nullptr;
}

Result<std::uint32_t> WindowsInstanceChannel::send(std::uint32_t kind, std::span<std::uint8_t const> payload,
    std::chrono::milliseconds timeout)
{
    if (!m_first_instance)
        return failure("no first instance was found");
    if (payload.size() > std::numeric_limits<DWORD>::max())
        return failure("the hand-off is too large");
    // Only the foreground process may hand the foreground on: the first instance may take it.
    DWORD process = 0;
    GetWindowThreadProcessId(m_first_instance, &process);
    if (process != 0)
        AllowSetForegroundWindow(process);
    COPYDATASTRUCT data {};
    data.dwData = kind;
    data.cbData = static_cast<DWORD>(payload.size());
    // WM_COPYDATA takes a non-const pointer but its receiver may only read. The system carries the
    // bytes across, so the payload need not outlive this call.
    data.lpData = const_cast<std::uint8_t*>(payload.data());
    DWORD_PTR answer = 0;
    // Zero means a failure or a timeout. The receiver's own value comes in answer, so a receiver
    // that returns 0 still counts as having answered.
    if (!SendMessageTimeoutW(m_first_instance, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
            static_cast<UINT>(timeout.count()), &answer))
        return system_failure("the first instance did not answer", GetLastError());
    return static_cast<std::uint32_t>(answer);
}

std::vector<std::string> WindowsInstanceChannel::launch_arguments() const
{
    return split_command_line(GetCommandLineW());
}

}
