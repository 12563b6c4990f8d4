/*
 * Runs a piece of work on a new POSIX thread with a stack of the requested size and blocks the
 * caller until it ends.
 */
#include "platform/big_stack_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace velka::platform {

Result<> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0)
        return failure(std::strerror(error));
    if (int error = pthread_attr_setstacksize(&attributes, stack_bytes); error != 0) {
        pthread_attr_destroy(&attributes);
        return failure(std::strerror(error));
    }
    pthread_t thread;
    // The pthread functions return their error number instead of setting errno, so the return
    // value goes to strerror.
    int error = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            (*static_cast<std::function<void()>*>(data))();
            return nullptr;
        },
        &work);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return failure(std::strerror(error));
    // The thread holds a pointer to work, a parameter of this call; returning before the join
    // would leave it dangling.
    pthread_join(thread, nullptr);
    return {};
}

}
