/*
 * Takes the page's message by value, so it ends with the call.
 */
#include "platform/page_router.h"
#include "platform/app.h"

namespace velka::platform {

void route_page_message(App&, PageMessage)
{
}

}
