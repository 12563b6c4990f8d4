/*
 * Forgets ends that are 60 seconds old or more, then counts the rest with the new one: ends at 0,
 * 20 and 59 seconds stop the page, while 0, 20 and 60 do not.
 */
#include "platform/shared/web_process_restarts.h"

namespace velka::platform {

AfterWebProcessEnd WebProcessRestarts::on_process_ended(Clock::time_point now)
{
    while (!m_recent_ends.empty() && now - m_recent_ends.front() >= web_process_ends_period)
        m_recent_ends.pop_front();
    m_recent_ends.push_back(now);
    return m_recent_ends.size() >= web_process_ends_before_stopping ? AfterWebProcessEnd::StoppedPage : AfterWebProcessEnd::StartPage;
}

}
