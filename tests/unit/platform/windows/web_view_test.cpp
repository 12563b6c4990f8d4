#include "backend_fixture.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_web_view.h"

#include <atomic>
#include <thread>

namespace velka::platform::windows_backend {
namespace {

class WebView : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_backend = WindowsBackend::create("velka-test", fake_web_view()).value();
        m_backend->post([this] {
            m_window = m_backend->create_window(main_window_attributes(), app_scheme_setup()).value();
            m_backend->quit(0);
        });
        m_backend->run(m_delegate);
        ASSERT_TRUE(m_window);
    }

    // Runs the work inside the event loop, where the backend reports to its delegate.
    void in_loop(std::function<void()> work)
    {
        m_backend->post([this, work = std::move(work)] {
            work();
            m_backend->quit(0);
        });
        m_backend->run(m_delegate);
    }

    std::unique_ptr<WindowsBackend> m_backend;
    RecordingDelegate m_delegate;
    std::unique_ptr<Window> m_window;
};

TEST_F(WebView, GetsItsProfileThePageScriptsForTheTopFrameAndThenItsFirstAddress)
{
    EXPECT_STREQ(fake_webview2_user_data_folder(), L"C:\\perfil\\org.velka");
    ASSERT_EQ(fake_webview2_script_count(), 2);
    EXPECT_EQ(narrow(fake_webview2_script(0)), top_frame_only("window.first = 1;"));
    EXPECT_EQ(narrow(fake_webview2_script(1)), top_frame_only("window.second = 2;"));
    EXPECT_STREQ(fake_webview2_navigated(), L"http://velka.localhost/index.html");
    EXPECT_EQ(m_window->current_url(), "http://velka.localhost/index.html");
    EXPECT_STREQ(fake_webview2_filter(), L"http://velka.localhost/*");
    // The web view fills the client area.
    RECT client {};
    GetClientRect(static_cast<WindowsWindow&>(*m_window).handle(), &client);
    RECT const bounds = fake_webview2_bounds();
    EXPECT_EQ(bounds.right, client.right);
    EXPECT_EQ(bounds.bottom, client.bottom);
}

TEST_F(WebView, AnswersAppSchemeRequestsWithTheHandlersStatusHeadersAndBody)
{
    int status = 0;
    wchar_t const* headers = nullptr;
    unsigned char body[256] {};
    unsigned long size = 0;
    ASSERT_TRUE(fake_webview2_request(L"http://velka.localhost/arranque.js?v=2#x", L"GET", &status, &headers, body,
        sizeof body, &size));
    EXPECT_EQ(status, 200);
    EXPECT_STREQ(headers, L"Content-Type: text/html\r\nX-Method: GET\r\n");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(body), size), "http://velka.localhost/arranque.js?v=2#x");
}

TEST_F(WebView, PageMessagesReachTheHostAsPostedWithTheirSendersOriginAndRepliesGoBackAsWebMessages)
{
    std::wstring const envelope = L"k3y7 https://chat.example\n{\"cmd\":\"plugin:x|y\"}";
    in_loop([&] {
        fake_webview2_post(L"https://chat.example:8443/app/?q=1#x", envelope.c_str());
        // A document without an origin of its own speaks as an opaque one, whatever its envelope says.
        fake_webview2_post(L"about:blank", envelope.c_str());
        fake_webview2_post(L"data:text/html,<p>", envelope.c_str());
    });
    ASSERT_EQ(m_delegate.page_messages.size(), 3u);
    auto& message = m_delegate.page_messages[0];
    EXPECT_EQ(message.window_label, "principal");
    EXPECT_EQ(message.webview_label, "principal");
    EXPECT_EQ(message.source_origin, "https://chat.example:8443");
    // The envelope is the portable core's to open.
    EXPECT_EQ(widen(message.body), envelope);
    EXPECT_EQ(m_delegate.page_messages[1].source_origin, "null");
    EXPECT_EQ(m_delegate.page_messages[2].source_origin, "null");

    message.reply("{\"id\":7,\"ok\":true,\"text\":\"ñ\"}");
    ASSERT_EQ(fake_webview2_posted_count(), 1);
    EXPECT_EQ(narrow(fake_webview2_posted(0)), "{\"id\":7,\"ok\":true,\"text\":\"ñ\"}");
}

TEST_F(WebView, AReplyAfterTheWindowIsGoneGoesNowhere)
{
    in_loop([] { fake_webview2_post(L"https://chat.example/", L"k3y1 https://chat.example\n{}"); });
    ASSERT_EQ(m_delegate.page_messages.size(), 1u);
    auto reply = std::move(m_delegate.page_messages[0].reply);
    m_window.reset();
    reply("{\"id\":1,\"ok\":true,\"json\":null}");
    EXPECT_EQ(fake_webview2_posted_count(), 0);
}

TEST_F(WebView, FollowsNavigationsAndRunsScriptsInThePageShownNow)
{
    fake_webview2_set_source(L"https://chat.example/app/#/chat/1");
    EXPECT_EQ(m_window->current_url(), "https://chat.example/app/#/chat/1");
    m_window->evaluate_script("location.reload()");
    ASSERT_EQ(fake_webview2_executed_count(), 1);
    EXPECT_STREQ(fake_webview2_executed(0), L"location.reload()");
}

TEST_F(WebView, LetsTheWebViewGoWithItsWindow)
{
    m_window.reset();
    EXPECT_TRUE(fake_webview2_closed());
}

TEST(MissingRuntime, ShowsTheDialogAndFailsTheWindow)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    fake_webview2_lose_runtime();
    // Plays the user: finds the dialog and presses its button.
    std::atomic<bool> seen { false };
    std::thread user([&] {
        for (int attempt = 0; attempt < 200 && !seen; ++attempt) {
            if (HWND dialog = FindWindowW(nullptr, L"Error")) {
                seen = true;
                PostMessageW(dialog, WM_USER + 102 /* TDM_CLICK_BUTTON */, IDOK, 0);
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            }
            Sleep(50);
        }
    });
    auto window = backend->create_window(main_window_attributes(), app_scheme_setup());
    user.join();
    EXPECT_TRUE(seen);
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().message, "the WebView2 Runtime is not installed for this user");
}

}
}
