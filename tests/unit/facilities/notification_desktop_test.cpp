/*
 * Runs the Linux notification client against a small D-Bus server on a private bus and checks
 * which clicks come back as responses. The server answers on a thread of its own, while the test's
 * thread iterates the default main context; atomics and one mutex guard what both touch. A test
 * shows notifications, waits with run_until for the server's counters, plays clicks or tokens, and
 * waits again for the responses. Work that the client posts is only queued by the fixture, and
 * run_until is what executes it.
 */
#include "platform/linux/linux_notifications.h"
#include "tests/unit/private_session_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace velka;
using platform::DesktopNotification;
using platform::linux_backend::LinuxNotifications;
using platform::linux_backend::max_notifications_in_flight;
using platform::linux_backend::max_watched_notifications;

namespace {

constexpr char const service[] = "org.freedesktop.Notifications";
constexpr char const path[] = "/org/freedesktop/Notifications";

// Declares the methods only: GDBus checks incoming calls against this description, while the
// signals are emitted without it.
constexpr char const server_xml[] = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify"><arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/><arg type="as"/>
    <arg type="a{sv}"/><arg type="i"/><arg type="u" direction="out"/></method>
  <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
</interface></node>)";

// A notification server on the private bus, on a main loop of its own thread. It numbers
// notifications from 1 in the order they arrive; stalled, it holds its answers back.
class NotificationServer {
public:
    explicit NotificationServer(unit_tests::PrivateSessionBus const& bus)
        : m_context(g_main_context_new())
        , m_loop(g_main_loop_new(m_context, FALSE))
    {
        // GDBus calls handle_call in the context that is the thread's default at registration.
        // Without this push the calls would land on the default context, which the test's own
        // thread iterates.
        g_main_context_push_thread_default(m_context);
        m_connection = bus.connect();
        m_info = g_dbus_node_info_new_for_xml(server_xml, nullptr);
        static GDBusInterfaceVTable const vtable { handle_call, nullptr, nullptr, { nullptr } };
        // GDBus keeps this as user data, so the server must stay at its address; the fixture
        // builds it in place inside an optional.
        g_dbus_connection_register_object(m_connection, path, m_info->interfaces[0], &vtable, this, nullptr, nullptr);
        // A blocking call, so the name is requested and answered before the constructor returns
        // and before a client is created.
        GVariant* owned = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", service, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        if (owned)
            g_variant_unref(owned);
        // A context belongs to one thread at a time: it is given up here so that the new thread
        // can take it.
        g_main_context_pop_thread_default(m_context);
        m_thread = std::thread([this] {
            g_main_context_push_thread_default(m_context);
            g_main_loop_run(m_loop);
            g_main_context_pop_thread_default(m_context);
        });
    }
    ~NotificationServer()
    {
        // Held calls are answered while the connection still exists. The loop's thread is then
        // joined before anything it uses is released.
        set_stalled(false);
        g_main_loop_quit(m_loop);
        m_thread.join();
        g_object_unref(m_connection);
        g_dbus_node_info_unref(m_info);
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    // Played from the test: the user clicks a notification.
    void invoke(std::uint32_t id, char const* action)
    {
        // The null destination broadcasts the signal, so a client that has changed its connection
        // hears it as well.
        g_dbus_connection_emit_signal(m_connection, nullptr, path, service, "ActionInvoked", g_variant_new("(us)", id, action),
            nullptr);
    }
    // The activation token that a server of version 1.2 sends before ActionInvoked.
    void send_token(std::uint32_t id, char const* token)
    {
        g_dbus_connection_emit_signal(m_connection, nullptr, path, service, "ActivationToken", g_variant_new("(us)", id, token),
            nullptr);
    }
    void set_stalled(bool stalled)
    {
        // The held calls are moved out under the lock and answered outside it, in the order they
        // came. Either value of stalled releases what was held until then.
        std::vector<GDBusMethodInvocation*> held;
        {
            std::scoped_lock guard(m_held_lock);
            m_stalled = stalled;
            held.swap(m_held);
        }
        for (auto* invocation : held)
            answer(invocation);
    }

    std::atomic<int> capability_calls { 0 };
    // Counted once the answer is on its way, so that a click played after it comes later.
    std::atomic<std::uint32_t> notify_calls { 0 };

private:
    static void handle_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant*,
        GDBusMethodInvocation* invocation, gpointer self)
    {
        auto& server = *static_cast<NotificationServer*>(self);
        if (g_str_equal(method, "GetCapabilities"))
            ++server.capability_calls;
        {
            std::scoped_lock guard(server.m_held_lock);
            // GetServerInformation is never held, which lets round_trip finish while the server is
            // stalled.
            if (server.m_stalled && !g_str_equal(method, "GetServerInformation")) {
                // GDBus hands the invocation over to the handler, and returning a value gives it
                // up again. Each one is therefore answered once, either now or from this list.
                server.m_held.push_back(invocation);
                return;
            }
        }
        server.answer(invocation);
    }
    void answer(GDBusMethodInvocation* invocation)
    {
        char const* method = g_dbus_method_invocation_get_method_name(invocation);
        if (g_str_equal(method, "GetCapabilities")) {
            char const* capabilities[] = { "actions", "body", nullptr };
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
        } else if (g_str_equal(method, "Notify")) {
            // The id is given when the answer goes out, so a held Notify gets its number only at
            // its release.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++m_last_id));
            ++notify_calls;
        } else {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "prueba", "velka", "1", "1.2"));
        }
    }

    GMainContext* m_context;
    GMainLoop* m_loop;
    GDBusConnection* m_connection { nullptr };
    GDBusNodeInfo* m_info { nullptr };
    std::thread m_thread;
    std::mutex m_held_lock;
    bool m_stalled { false };
    // Atomic because answers go out from the server's thread and, for released calls, from the
    // thread that calls set_stalled.
    std::atomic<std::uint32_t> m_last_id { 0 };
    std::vector<GDBusMethodInvocation*> m_held;
};

// The program's side: this thread plays the main thread, iterating the default context on
// which the notifications' replies and signals arrive.
class LinuxNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().empty())
            GTEST_SKIP() << "dbus-daemon did not start";
        server.emplace(bus);
        connection = bus.connect();
        // The first function only stores the work, so it runs on the test's thread at the next
        // run_until. The second counts how often the client asks for a new connection.
        notifications = LinuxNotifications::create(
            connection, [this](std::function<void()> work) { posted.push_back(std::move(work)); },
            [this] {
                ++reconnections;
                return bus.connect();
            });
    }
    void TearDown() override
    {
        notifications.reset();
        // TearDown also runs after the skip in SetUp, when no connection was made.
        if (connection)
            g_object_unref(connection);
        server.reset();
    }

    void show(std::string summary)
    {
        // The action with the id "default" is the click on the notification itself. Each response
        // keeps its summary, as in "n2:default", to show whose handler ran.
        notifications->show(DesktopNotification { .summary = summary, .actions = { { "default", "" } } },
            [this, summary](std::string const& action) { responses.push_back(summary + ":" + action); });
    }
    // Runs what was posted, then the main loop until the predicate holds.
    template<typename Predicate>
    bool run_until(Predicate predicate)
    {
        // Runs only what was queued before the call; work posted during the wait stays for the
        // next run_until.
        for (auto& work : posted)
            work();
        posted.clear();
        // The clock counts microseconds, so this allows 20 seconds, after which the caller's
        // assertion fails and the test does not hang.
        auto const deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        while (!predicate()) {
            if (g_get_monotonic_time() > deadline)
                return false;
            // Does not block: the predicate may depend on a counter that the server's thread
            // changes, and that change would not wake this context.
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::yield();
        }
        return true;
    }
    // A call answered after every earlier message of the connection has reached the server.
    void round_trip()
    {
        GVariant* reply = g_dbus_connection_call_sync(connection, service, path, service, "GetServerInformation", nullptr,
            nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }

    unit_tests::PrivateSessionBus bus;
    std::optional<NotificationServer> server;
    GDBusConnection* connection { nullptr };
    std::shared_ptr<LinuxNotifications> notifications;
    std::vector<std::function<void()>> posted;
    std::vector<std::string> responses;
    int reconnections { 0 };
};

}

TEST_F(LinuxNotificationsTest, PastTheWatchLimitTheOldestIsForgottenAndTheNewestStillAnswers)
{
    for (std::size_t i = 1; i <= max_watched_notifications; ++i)
        show("n" + std::to_string(i));
    ASSERT_TRUE(run_until([&] { return server->notify_calls == max_watched_notifications; }));
    // Shown only after the others have their ids, so the newest surely gets
    // max_watched_notifications + 1 and pushes out id 1.
    show("newest");
    ASSERT_TRUE(run_until([&] { return server->notify_calls == max_watched_notifications + 1; }));

    // Signals arrive after the replies sent before them, and in order: once the newest has
    // answered, the click on the oldest has been handled too.
    server->invoke(1, "default");
    server->invoke(2, "default");
    server->invoke(max_watched_notifications + 1, "default");
    ASSERT_TRUE(run_until([&] { return responses.size() == 2; }));
    EXPECT_EQ(responses, (std::vector<std::string> { "n2:default", "newest:default" }));

    // The first response ends the watch.
    server->invoke(2, "default");
    // The click on 3 marks the end of the wait: with n3 as the third response, the second click on
    // 2 has been handled and gave nothing.
    server->invoke(3, "default");
    ASSERT_TRUE(run_until([&] { return responses.size() == 3; }));
    EXPECT_EQ(responses.back(), "n3:default");
}

TEST_F(LinuxNotificationsTest, AStalledServerHoldsNoMoreThanTheBoundAndRecovers)
{
    server->set_stalled(true);
    for (std::size_t i = 1; i <= max_notifications_in_flight + 10; ++i)
        show("n" + std::to_string(i));
    // Each notification in flight appears as one unanswered GetCapabilities call.
    ASSERT_TRUE(run_until([&] { return std::size_t(server->capability_calls) == max_notifications_in_flight; }));
    // A further call sent before this one would have been counted by the time the round trip is
    // answered, so the next check also proves that none of the ten extra notifications asked.
    round_trip();
    EXPECT_EQ(std::size_t(server->capability_calls), max_notifications_in_flight);

    server->set_stalled(false);
    ASSERT_TRUE(run_until([&] { return server->notify_calls == max_notifications_in_flight; }));
    show("after");
    ASSERT_TRUE(run_until([&] { return server->notify_calls == max_notifications_in_flight + 1; }));
    // The ten past the bound were dropped, not queued. Had they been waiting, this id could belong
    // to one of them and the response would not be "after".
    server->invoke(max_notifications_in_flight + 1, "responder");
    ASSERT_TRUE(run_until([&] { return !responses.empty(); }));
    EXPECT_EQ(responses, (std::vector<std::string> { "after:responder" }));
}

// Each click answers inside the click scope with the token that the server sent for that
// notification, if any: never with another's, and an empty token is none.
TEST_F(LinuxNotificationsTest, AClickCarriesTheActivationTokenSentForItsNotification)
{
    std::vector<std::string> scoped;
    // The scope has to call answer, or the response never reaches the handler.
    notifications->set_click_scope([&](std::optional<std::string> const& token, std::function<void()> const& answer) {
        scoped.push_back(token.value_or("(none)"));
        answer();
    });
    for (char const* summary : { "a", "b", "c", "d" })
        show(summary);
    ASSERT_TRUE(run_until([&] { return server->notify_calls == 4; }));
    round_trip();
    server->send_token(1, "token-a");
    // No notification has id 9, so its token must not pass to the next click. The click on 2
    // carries none, which also shows that the token of 1 was not kept for it.
    server->send_token(9, "token-of-nobody");
    server->invoke(1, "default");
    server->invoke(2, "default");
    server->send_token(3, "");
    server->invoke(3, "responder");
    server->send_token(4, "token-d");
    server->invoke(4, "default");
    ASSERT_TRUE(run_until([&] { return responses.size() == 4; }));
    EXPECT_EQ(responses, (std::vector<std::string> { "a:default", "b:default", "c:responder", "d:default" }));
    EXPECT_EQ(scoped, (std::vector<std::string> { "token-a", "(none)", "(none)", "token-d" }));
}

// The bus closed the connection (a message over its limit, a restart): the next notification goes
// out on a new one, and its click comes back; the lost one is not opened again after that.
TEST_F(LinuxNotificationsTest, AConnectionTheBusClosedIsReplacedAtTheNextNotification)
{
    show("before");
    ASSERT_TRUE(run_until([&] { return server->notify_calls == 1; }));
    EXPECT_EQ(reconnections, 0);
    // Closes the very connection that the client was given, so its next show finds it closed.
    ASSERT_TRUE(g_dbus_connection_close_sync(connection, nullptr, nullptr));

    show("after");
    ASSERT_TRUE(run_until([&] { return server->notify_calls == 2; }));
    show("again");
    ASSERT_TRUE(run_until([&] { return server->notify_calls == 3; }));
    // Two notifications went out after the loss, but only the first of them needed a new
    // connection.
    EXPECT_EQ(reconnections, 1);
    // The server still knows id 1, but the click gives no response after the change of connection.
    // It is sent before the click on 3, so it has been handled once "again" answers.
    server->invoke(1, "default");
    server->invoke(3, "default");
    ASSERT_TRUE(run_until([&] { return !responses.empty(); }));
    EXPECT_EQ(responses, (std::vector<std::string> { "again:default" }));
}
