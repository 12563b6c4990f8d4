#include "update/task/update_task.h"

namespace velka::update {

bool is_store_install()
{
    return false;
}

void start_update_task(platform::App)
{
}

void run_exit_hook(platform::App&)
{
}

}
