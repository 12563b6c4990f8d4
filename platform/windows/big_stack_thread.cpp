/*
 * Runs a function on a new thread with a stack of the given size and blocks until it has ended.
 */
#include "platform/big_stack_thread.h"
#include "platform/windows/system_error.h"

#include <windows.h>
#include <process.h>

namespace velka::platform {

Result<> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work)
{
    // _beginthreadex, not CreateThread, so that the C runtime is set up for the thread.
    auto const handle = _beginthreadex(
        nullptr, static_cast<unsigned>(stack_bytes),
        [](void* data) -> unsigned {
            (*static_cast<std::function<void()>*>(data))();
            return 0;
        },
        &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0)
        return failure(windows_backend::system_error_text(GetLastError()));
    auto* thread = reinterpret_cast<HANDLE>(handle);
    // The thread works on the address of this call's parameter, so returning earlier would leave
    // it a dangling pointer.
    WaitForSingleObject(thread, INFINITE);
    // A thread from _beginthreadex does not close its own handle when it ends.
    CloseHandle(thread);
    return {};
}

}
