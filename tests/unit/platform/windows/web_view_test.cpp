/*
 * Drives the Windows web view against a fake WebView2 runtime, whose functions both raise the
 * runtime's events and tell what the host did with them. The fixture creates the window inside the
 * event loop; a test then raises events in further turns of the loop and checks the recording
 * delegate and the fake's counters. Some counters run on from one web view to the next, so those
 * tests compare with a value taken beforehand. Tests of creation itself build their own backend,
 * because the fake must be set to fail or to an older version first.
 */
#include "backend_fixture.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_web_view.h"

#include <atomic>
#include <fstream>
#include <thread>

namespace velka::platform::windows_backend {
namespace {

// Two certificates in PEM form; their bytes are all that the web view's trust compares.
constexpr wchar_t const trusted_pem[] = L"-----BEGIN CERTIFICATE-----\nMIIBdGVzdC1jZXJ0aWZpY2F0ZS1vbmU=\n-----END CERTIFICATE-----\n";
constexpr wchar_t const other_pem[] = L"-----BEGIN CERTIFICATE-----\nMIIBdGVzdC1jZXJ0aWZpY2F0ZS10d28=\n-----END CERTIFICATE-----\n";
constexpr char const stopped_url[] = "http://velka.localhost/detenido.html";

// Runs the messages of the thread until done() holds, for at most the time-out; true when it came
// to hold. From inside the loop, for what takes the loop's timers.
bool pump_until(std::function<bool()> const& done, DWORD timeout_milliseconds = 10000)
{
    // The unsigned subtraction below stays right when the tick counter wraps: from 0xFFFFFFF0 to
    // 0x10 it gives 0x20, or 32 ms.
    DWORD const start = GetTickCount();
    // The condition is tested before the clock, so one that already holds gives true even with a
    // time-out of zero.
    while (!done()) {
        if (GetTickCount() - start >= timeout_milliseconds)
            return false;
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            // With an empty queue the thread rests for 5 ms, since done() may depend on something
            // that posts no message here.
            Sleep(5);
        }
    }
    return true;
}

// Plays the user at a dialog of the title: presses the first of its buttons that bears one of the
// texts. Counts the dialogs it answered.
class DialogUser {
public:
    DialogUser(std::wstring title, std::vector<std::wstring> button_texts)
        : m_title(std::move(title))
        , m_button_texts(std::move(button_texts))
        , m_thread([this] { watch(); })
    {
    }
    // The flag goes first so that the loop in watch() can end; the join then keeps the members
    // alive until the thread has stopped using them. Destroying a thread that is still joinable
    // would terminate the program.
    ~DialogUser()
    {
        m_stop = true;
        m_thread.join();
    }
    int answered() const { return m_answered; }
    HWND last_owner() const { return m_owner; }

private:
    // Runs on the thread of its own, because the thread that shows a modal dialog is busy inside
    // it. It looks for the dialog every 20 ms until the destructor stops it.
    void watch()
    {
        while (!m_stop) {
            // "#32770" is the system's window class for dialogs; asking for it as well as the
            // title passes over an ordinary window with the same caption.
            if (HWND dialog = FindWindowW(L"#32770", m_title.c_str()); dialog && IsWindowVisible(dialog)) {
                // The owner is noted before the press, as the dialog may be gone right after it.
                m_owner = GetWindow(dialog, GW_OWNER);
                m_found = nullptr;
                // The enumeration calls find_button on this same thread and returns when it is
                // done, so m_found can be read directly afterwards. It was cleared above so that a
                // button of an earlier dialog is not pressed again.
                EnumChildWindows(dialog, find_button, reinterpret_cast<LPARAM>(this));
                if (m_found) {
                    // Posting returns at once, where sending would wait until the dialog's thread
                    // had handled the click.
                    PostMessageW(m_found, BM_CLICK, 0, 0);
                    ++m_answered;
                    // Waits for the dialog to go, or the next round would find it still closing
                    // and count it twice.
                    while (!m_stop && IsWindow(dialog))
                        Sleep(20);
                }
            }
            Sleep(20);
        }
    }
    static BOOL CALLBACK find_button(HWND child, LPARAM self)
    {
        auto* user = reinterpret_cast<DialogUser*>(self);
        // Room for 63 characters and the terminator. The whole caption is compared, access key
        // mark included, so "&Retry" has to be given with its ampersand.
        wchar_t text[64] {};
        GetWindowTextW(child, text, 64);
        for (auto const& wanted : user->m_button_texts) {
            if (wanted == text) {
                user->m_found = child;
                // Returning FALSE ends the enumeration, so the first matching child in window
                // order is the one kept.
                return FALSE;
            }
        }
        return TRUE;
    }

    std::wstring m_title;
    std::vector<std::wstring> m_button_texts;
    // The three atomics are shared between the watching thread and the test; m_found needs no such
    // care because only the watching thread touches it.
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_answered { 0 };
    std::atomic<HWND> m_owner { nullptr };
    HWND m_found { nullptr };
    // Declared last because members are constructed in order of declaration: the thread starts in
    // the initializer list and at once reads the titles, texts and flags above.
    std::thread m_thread;
};

class WebView : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_certificate_file = std::filesystem::temp_directory_path() / ("velka-trusted-" + std::to_string(GetCurrentProcessId()) + ".pem");
        // The stream is a temporary, closed at the end of this statement, so the certificate is
        // complete on disk before the window is created with its path.
        std::ofstream(m_certificate_file) << narrow(trusted_pem);
        auto setup = app_scheme_setup();
        setup.trusted_certificate_file = m_certificate_file.string();
        setup.trusted_certificate_host = "chat.example";
        setup.notification_origins = { "https://chat.example" };
        auto attributes = main_window_attributes();
        attributes.stopped_url = stopped_url;
        m_backend = WindowsBackend::create("velka-test", fake_web_view()).value();
        // The window is created from within the loop, and quit() then ends the run() below. The
        // attributes and the setup are captured by value, so the work does not lean on these
        // locals.
        m_backend->post([this, attributes, setup] {
            m_window = m_backend->create_window(attributes, setup).value();
            m_backend->quit(0);
        });
        m_backend->run(m_delegate);
        // Stops the test here if no window came, since the test bodies use the pointer without
        // asking again.
        ASSERT_TRUE(m_window);
    }

    // Runs the work inside the event loop, where the backend reports to its delegate.
    void in_loop(std::function<void()> work)
    {
        // run() returns only after the posted work has called quit(), so callers may let their
        // work capture locals by reference. An ASSERT inside the work leaves the work alone, and
        // the loop still quits.
        m_backend->post([this, work = std::move(work)] {
            work();
            m_backend->quit(0);
        });
        m_backend->run(m_delegate);
    }

    // Runs the loop until done() holds, for at most the time-out; true when it came to hold.
    bool run_loop_until(std::function<bool()> const& done)
    {
        bool held = false;
        // The waiting happens in a nested pump within the posted work, so the backend's loop
        // counts as running all the while.
        in_loop([&] { held = pump_until(done); });
        return held;
    }

    void TearDown() override
    {
        std::filesystem::remove(m_certificate_file);
        // Every reference that the host took on the web view's objects is given back with it.
        m_delegate.web_notifications.clear();
        m_window.reset();
        // Read after the notifications and the window are released; any earlier, references still
        // rightly held could show up as faults.
        EXPECT_STREQ(fake_webview2_reference_faults(), L"");
    }

    // A page call from the document shown now, and the function that answers it.
    std::function<void(std::string)> call_from_page()
    {
        // The message must be in the delegate when this returns, as the next line takes the newest
        // one. Tests therefore call this from inside the loop.
        fake_webview2_post(L"https://chat.example/app/", L"k3y1 https://chat.example\n{}");
        // Only the reply function is moved out; the entry stays in the list, so a later call still
        // finds its own message at the back.
        return std::move(m_delegate.page_messages.back().reply);
    }

    std::filesystem::path m_certificate_file;
    std::unique_ptr<WindowsBackend> m_backend;
    RecordingDelegate m_delegate;
    std::unique_ptr<Window> m_window;
};

TEST_F(WebView, GetsItsProfileThePageScriptsForTheTopFrameAndThenItsFirstAddress)
{
    EXPECT_STREQ(fake_webview2_user_data_folder(), L"C:\\perfil\\org.velka");
    // The scripts keep the order of the setup, and each is wrapped so that it acts in the top
    // frame alone.
    ASSERT_EQ(fake_webview2_script_count(), 2);
    EXPECT_EQ(narrow(fake_webview2_script(0)), top_frame_only("window.first = 1;"));
    EXPECT_EQ(narrow(fake_webview2_script(1)), top_frame_only("window.second = 2;"));
    EXPECT_STREQ(fake_webview2_navigated(), L"http://velka.localhost/index.html");
    EXPECT_EQ(m_window->current_url(), "http://velka.localhost/index.html");
    EXPECT_STREQ(fake_webview2_filter(), L"http://velka.localhost/*");
    EXPECT_TRUE(fake_webview2_call_from_thread());
    // The web view fills the client area.
    RECT client {};
    // A client rectangle starts at 0,0, so its right and bottom are the width and height that the
    // web view must have.
    GetClientRect(static_cast<WindowsWindow&>(*m_window).handle(), &client);
    RECT const bounds = fake_webview2_bounds();
    EXPECT_EQ(bounds.right, client.right);
    EXPECT_EQ(bounds.bottom, client.bottom);
    EXPECT_TRUE(fake_webview2_visible());
}

TEST_F(WebView, AnswersAppSchemeRequestsWithTheHandlersStatusHeadersAndBody)
{
    int status = 0;
    wchar_t const* headers = nullptr;
    unsigned char body[256] {};
    unsigned long size = 0;
    // The handler gives the address back as the body, which shows that the query and the fragment
    // reach it uncut.
    ASSERT_EQ(fake_webview2_request(L"http://velka.localhost/arranque.js?v=2#x", L"GET", &status, &headers, body,
                  sizeof body, &size),
        1);
    EXPECT_EQ(status, 200);
    EXPECT_STREQ(headers, L"Content-Type: text/html\r\nX-Method: GET\r\n");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(body), size), "http://velka.localhost/arranque.js?v=2#x");
}

TEST_F(WebView, PageMessagesReachTheHostAsPostedWithTheirSendersOriginAndRepliesGoBackAsWebMessages)
{
    // The envelope claims the origin without a port, while the first message is sent from port
    // 8443. The expected origin keeps the port, so it comes from the sender's address and not from
    // the envelope.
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

    // The "ñ" makes the reply cross from UTF-8 to UTF-16 and back, which a plain ASCII text would
    // not test.
    message.reply("{\"id\":7,\"ok\":true,\"text\":\"ñ\"}");
    ASSERT_EQ(fake_webview2_posted_count(), 1);
    EXPECT_EQ(narrow(fake_webview2_posted(0)), "{\"id\":7,\"ok\":true,\"text\":\"ñ\"}");
}

TEST_F(WebView, AReplyAfterTheWindowIsGoneGoesNowhere)
{
    in_loop([] { fake_webview2_post(L"https://chat.example/", L"k3y1 https://chat.example\n{}"); });
    ASSERT_EQ(m_delegate.page_messages.size(), 1u);
    // Taken out of the delegate so that it outlives the window, as a slow command's answer would.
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
    EXPECT_EQ(fake_webview2_executed_without_handler(), 0);
}

TEST_F(WebView, RepliesReachTheDocumentThatMadeTheCallForAsLongAsItIsShown)
{
    in_loop([&] {
        // Five calls are made and four answered. What decides is whether the calling document is
        // still the one shown when the reply comes, not whether a navigation has started.
        auto answered_at_once = call_from_page();
        auto made_before_navigation = call_from_page();
        answered_at_once("{\"id\":1}");
        // A navigation that fails, or turns into a download, leaves the document where it was.
        fake_webview2_start_navigation();
        fake_webview2_complete_navigation(false);
        made_before_navigation("{\"id\":2}");
        // Between the start of a navigation and the new document, the old document still calls
        // and is still there to be answered.
        auto made_while_leaving = call_from_page();
        fake_webview2_start_navigation();
        auto made_after_start = call_from_page();
        made_while_leaving("{\"id\":3}");
        // Here the new document takes the old one's place. Reply 3 went out before this and
        // arrives; reply 4 comes after it and is dropped, though its call was made later than the
        // navigation's start.
        fake_webview2_load_content();
        made_after_start("{\"id\":4}");
        fake_webview2_complete_navigation(true);
        call_from_page()("{\"id\":5}");
    });
    // The posted texts are 1, 2, 3 and 5, so the dropped reply leaves no gap or empty message
    // behind.
    ASSERT_EQ(fake_webview2_posted_count(), 4);
    EXPECT_STREQ(fake_webview2_posted(0), L"{\"id\":1}");
    EXPECT_STREQ(fake_webview2_posted(1), L"{\"id\":2}");
    EXPECT_STREQ(fake_webview2_posted(2), L"{\"id\":3}");
    EXPECT_STREQ(fake_webview2_posted(3), L"{\"id\":5}");
}

TEST_F(WebView, MessagesFromFramesAndMessagesThatAreNoTextsAreNotTheTransports)
{
    in_loop([&] {
        // Both carry the service's address, so they are refused for how they came: one from a
        // frame, the other as JSON instead of a string.
        fake_webview2_post_from_frame(L"https://chat.example/app/", L"k3y1 https://chat.example\n{}");
        fake_webview2_post_json(L"https://chat.example/app/", L"{\"cmd\":\"x\"}");
    });
    EXPECT_TRUE(m_delegate.page_messages.empty());
}

TEST_F(WebView, TheWebViewTakesTheKeyboardFocusOnceItIsThereAndOnEveryActivation)
{
    // The window was shown and focused before the controller came.
    EXPECT_GE(fake_webview2_focus_moves(), 1);
    HWND const window = static_cast<WindowsWindow&>(*m_window).handle();
    HWND const other = CreateWindowExW(0, L"STATIC", L"otra", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
        nullptr, nullptr);
    ASSERT_TRUE(other);
    // The system may refuse a change of foreground window, so the request is repeated on each pass
    // until it holds. The other window has to be in front first, or focusing ours would be no new
    // activation.
    ASSERT_TRUE(run_loop_until([&] {
        SetForegroundWindow(other);
        return GetForegroundWindow() == other;
    }));
    // Counted only now, so that focus moves from the window's creation and from the switch away
    // are left out.
    int const before = fake_webview2_focus_moves();
    EXPECT_TRUE(run_loop_until([&] {
        (void)m_window->set_focus();
        return GetForegroundWindow() == window && fake_webview2_focus_moves() > before;
    }));
    DestroyWindow(other);
}

TEST_F(WebView, TellsTheWebViewWhenItsWindowMoves)
{
    // Only an increase is asked for, since one move may bring more than one notice.
    int const before = fake_webview2_position_notices();
    in_loop([&] { ASSERT_TRUE(m_window->set_outer_position({ 40, 60 })); });
    EXPECT_GT(fake_webview2_position_notices(), before);
}

TEST_F(WebView, APageProcessThatEndsBringsTheStartPageBackAndTheStoppedPageAtTheThirdEndInAMinute)
{
    // One row: the kind of process failure to report and the address that the window must show
    // afterwards.
    struct Case {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        char const* shown;
    };
    std::string const start = "http://velka.localhost/index.html";
    std::string const service = "https://chat.example/app/";
    Case const cases[] = {
        { COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, start.c_str() },
        // Processes that the runtime brings back by itself, and a page that does not answer for
        // a while (reported again and again while it lasts), leave the page alone.
        { COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, service.c_str() },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, service.c_str() },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, service.c_str() },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, service.c_str() },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, service.c_str() },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, start.c_str() },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, stopped_url },
    };
    HWND const window = static_cast<WindowsWindow&>(*m_window).handle();
    int const environments = fake_webview2_environments();
    // The rows share one window and depend on their order. The first and seventh are page process
    // ends one and two, and bring the start page; the last is the third end and brings the stopped
    // page. The five between do not count, or the seventh would already show it.
    for (auto const& test : cases) {
        SCOPED_TRACE(test.kind);
        // Puts the service's page back before each failure, so that a page left alone can be told
        // from one replaced by the start page.
        fake_webview2_set_source(widen(service).c_str());
        in_loop([&] { fake_webview2_fail_process(test.kind); });
        EXPECT_EQ(m_window->current_url(), test.shown);
    }
    EXPECT_TRUE(IsWindow(window));
    // Only the browser process's end made a new web view.
    EXPECT_EQ(fake_webview2_environments(), environments + 1);
}

TEST_F(WebView, ABrowserProcessThatEndsGetsANewWebViewWithThePageScriptsAndTheStartPage)
{
    int const environments = fake_webview2_environments();
    HWND const window = static_cast<WindowsWindow&>(*m_window).handle();
    fake_webview2_set_source(L"https://chat.example/app/");
    std::function<void(std::string)> reply;
    in_loop([&] {
        // This reply belongs to the web view that is about to be lost; it is kept to be called
        // once the new one is there.
        reply = call_from_page();
        fake_webview2_fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    });
    EXPECT_EQ(fake_webview2_environments(), environments + 1);
    EXPECT_STREQ(fake_webview2_user_data_folder(), L"C:\\perfil\\org.velka");
    // Two and not four: the scripts are registered afresh on the new web view, once each.
    EXPECT_EQ(fake_webview2_script_count(), 2);
    EXPECT_STREQ(fake_webview2_navigated(), L"http://velka.localhost/index.html");
    EXPECT_EQ(m_window->current_url(), "http://velka.localhost/index.html");
    EXPECT_TRUE(IsWindow(window));
    // The new web view takes calls; the old one's answers go nowhere.
    reply("{\"id\":1}");
    // The late answer must not land in the new web view, whose document never made that call.
    EXPECT_EQ(fake_webview2_posted_count(), 0);
    in_loop([&] { call_from_page()("{\"id\":2}"); });
    EXPECT_EQ(fake_webview2_posted_count(), 1);
    // It is the one that goes with the window.
    m_window.reset();
    EXPECT_TRUE(fake_webview2_closed());
}

TEST_F(WebView, AcceptsTheBuildsCertificateOnlyForTheServiceHostAndOnlyThatCertificate)
{
    // One row: the address that raised the certificate error, the certificate presented and the
    // action that the host must choose.
    struct Case {
        wchar_t const* uri;
        wchar_t const* pem;
        COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action;
    };
    // The host is compared whole and without regard to case, and the port does not matter:
    // CHAT.example:8443 passes, chat.example.evil.example does not. The right host with another
    // certificate or an empty one keeps the default, and so does the right pair over wss.
    Case const cases[] = {
        { L"https://chat.example/app/", trusted_pem, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW },
        { L"https://CHAT.example:8443/app/manifest.webmanifest", trusted_pem, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW },
        { L"https://chat.example/app/", other_pem, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT },
        { L"https://chat.example/app/", L"", COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT },
        { L"https://evil.example/", trusted_pem, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT },
        { L"https://chat.example.evil.example/", trusted_pem, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT },
        { L"wss://chat.example/socket", trusted_pem, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(narrow(test.uri) + " " + narrow(test.pem));
        EXPECT_EQ(fake_webview2_certificate_error(test.uri, test.pem), test.action);
    }
}

TEST(WebViewTrust, WithoutACertificateOfTheBuildEveryCertificateErrorKeepsTheDefault)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    RecordingDelegate delegate;
    run_loop(*backend, delegate, [&] {
        auto setup = app_scheme_setup();
        setup.trusted_certificate_host = "chat.example";
        // The file cannot be read, yet the window is still created. The host matches, so the
        // missing certificate alone must keep the exception from applying.
        setup.trusted_certificate_file = "C:\\no-such-folder\\cert.pem";
        auto window = backend->create_window(main_window_attributes(), setup).value();
        EXPECT_EQ(fake_webview2_certificate_error(L"https://chat.example/", trusted_pem),
            COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
        backend->quit(0);
    });
}

TEST_F(WebView, TheEnginesNotificationsOfTheServiceGoToTheProgramAndTheirClicksBackToTheEngine)
{
    int const shown = fake_webview2_notifications_shown();
    // True tells the engine that the host has taken the notification over, so the engine shows
    // none of its own.
    in_loop([&] { EXPECT_TRUE(fake_webview2_notification(L"https://chat.example", L"Hola", L"¿Qué tal?")); });
    ASSERT_EQ(m_delegate.web_notifications.size(), 1u);
    EXPECT_EQ(m_delegate.web_notifications[0].title, "Hola");
    EXPECT_EQ(m_delegate.web_notifications[0].body, "¿Qué tal?");
    EXPECT_EQ(fake_webview2_notifications_shown(), shown + 1);

    int const clicked = fake_webview2_notifications_clicked();
    // The click travels from the recorded notification back to the engine, which counts it.
    in_loop([&] { m_delegate.web_notifications[0].click(); });
    EXPECT_EQ(fake_webview2_notifications_clicked(), clicked + 1);

    // Another origin's are dropped; those that the program does not show stay the engine's.
    in_loop([&] {
        // Dropped notifications still return true: they count as dealt with, and the engine does
        // not show them either.
        EXPECT_TRUE(fake_webview2_notification(L"https://evil.example", L"Premio", L""));
        EXPECT_TRUE(fake_webview2_notification(L"null", L"Premio", L""));
        m_delegate.shows_web_notifications = false;
        EXPECT_FALSE(fake_webview2_notification(L"https://chat.example", L"Otra", L""));
    });
    // The two are "Hola" and "Otra". The delegate was asked about "Otra" and declined it, while
    // neither "Premio" got as far as the delegate.
    EXPECT_EQ(m_delegate.web_notifications.size(), 2u);
    EXPECT_EQ(fake_webview2_notifications_shown(), shown + 1);
}

TEST_F(WebView, OnlyTheServiceOriginGetsTheEnginesPermissionToNotify)
{
    struct Case {
        wchar_t const* uri;
        COREWEBVIEW2_PERMISSION_KIND kind;
        COREWEBVIEW2_PERMISSION_STATE state;
    };
    // The whole origin has to match here: another port or scheme is denied, unlike the certificate
    // check, which takes any port. The path plays no part, so the service worker's script is
    // allowed.
    Case const cases[] = {
        { L"https://chat.example/app/sw.js", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_STATE_ALLOW },
        { L"https://chat.example:8443/app/", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_STATE_DENY },
        { L"http://chat.example/app/", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_STATE_DENY },
        { L"https://evil.example/", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_STATE_DENY },
        { L"about:blank", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_STATE_DENY },
        // Other permissions are not this one's to decide.
        { L"https://chat.example/app/", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, COREWEBVIEW2_PERMISSION_STATE_DEFAULT },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(narrow(test.uri));
        EXPECT_EQ(fake_webview2_permission(test.uri, test.kind), test.state);
    }
}

TEST_F(WebView, LetsTheWebViewGoWithItsWindow)
{
    m_window.reset();
    EXPECT_TRUE(fake_webview2_closed());
}

// A runtime that fails to create the web view: the creation is tried again from a new
// environment, a few times, unless the runtime says that it is futile; then the user chooses.
TEST(FailedCreation, IsTriedAgainAndThenTheUserChooses)
{
    // One row: how many creations of each sort fail and with which result, what the user presses,
    // and whether the start page is shown in the end.
    struct Case {
        char const* name;
        int environment_failures;
        int controller_failures;
        HRESULT result;
        // The buttons that the user presses at the dialog, if one comes; none when none should.
        std::vector<std::wstring> buttons;
        bool shown;
    };
    // One or two ordinary failures are overcome without a dialog. ERROR_INVALID_STATE brings the
    // dialog after a single failure, and retrying then works. Fifty failures outlast the automatic
    // attempts, so that user is asked and quits. Each button is listed in Spanish and English
    // because its caption follows the language in use.
    Case const cases[] = {
        { "one failed controller", 0, 1, E_FAIL, {}, true },
        { "environments refused twice", 2, 0, E_ACCESSDENIED, {}, true },
        { "futile to retry, the user retries", 0, 1, HRESULT_FROM_WIN32(ERROR_INVALID_STATE), { L"Reintentar", L"&Retry" }, true },
        { "failing on and on, the user quits", 0, 50, E_FAIL, { L"Salir", L"Cancel" }, false },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
        RecordingDelegate delegate;
        std::unique_ptr<Window> window;
        int const environments = fake_webview2_environments();
        // The failures are set before create_window, since the first attempt may use them up at
        // once.
        fake_webview2_fail_environments(test.environment_failures, test.result);
        fake_webview2_fail_controllers(test.controller_failures, test.result);
        auto user = std::make_unique<DialogUser>(L"VELKA", test.buttons);
        bool settled = false;
        run_loop(*backend, delegate, [&] {
            window = backend->create_window(main_window_attributes(), app_scheme_setup()).value();
            // create_window returns before the web view is there, so the loop is pumped until one
            // of two ends comes: the start page is reached, or the window reports its destruction
            // after the user quits.
            settled = pump_until([&] {
                bool const closed = !delegate.window_events.empty() && delegate.window_events.back() == "principal: destroyed";
                return closed || std::wstring(fake_webview2_navigated()) == L"http://velka.localhost/index.html";
            });
            backend->quit(0);
        });
        // Read before the reset below, which stops the thread and destroys the count.
        int const answered = user->answered();
        user.reset();
        // The quitting case leaves most of its fifty failures unused; cleared here, they cannot
        // spoil the next creation.
        fake_webview2_fail_controllers(0, S_OK);
        EXPECT_TRUE(settled);
        EXPECT_EQ(answered, test.buttons.empty() ? 0 : 1);
        EXPECT_EQ(std::wstring(fake_webview2_navigated()) == L"http://velka.localhost/index.html", test.shown);
        // When the user quits, at least four environments must have been made since the count
        // above: the first attempt and three or more retries, each from a new one.
        if (test.shown)
            EXPECT_EQ(window->current_url(), "http://velka.localhost/index.html");
        else
            EXPECT_GE(fake_webview2_environments(), environments + 4);
        window.reset();
    }
}

// Interfaces that the runtime may lack: the web view works without them, and uses them where
// they are.
TEST(RuntimeVersion, WithoutTheNewerInterfacesTheWebViewStillServesTheAppOriginToTheMainFrame)
{
    // One row: the newest interface version that the fake offers, the source kinds that the filter
    // must ask for, and the results for a frame's and a worker's request, where 1 is answered and
    // -1 is left alone.
    struct Case {
        int newest;
        unsigned filter_kinds;
        int frame_request;
        int worker_request;
    };
    // Only at 24 does the host register for every source kind, so frames and workers are answered
    // too. At 21 and at 1 it falls back to a filter without kinds, and just the main frame's
    // request is served.
    Case const cases[] = {
        { 24, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL, 1, 1 },
        { 21, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE, -1, -1 },
        { 1, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE, -1, -1 },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.newest);
        // Set before the backend is created, so that the whole creation meets a runtime of that
        // age.
        fake_webview2_set_version(test.newest);
        auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
        RecordingDelegate delegate;
        std::unique_ptr<Window> window;
        run_loop(*backend, delegate, [&] {
            window = backend->create_window(main_window_attributes(), app_scheme_setup()).value();
            backend->quit(0);
        });
        EXPECT_STREQ(fake_webview2_navigated(), L"http://velka.localhost/index.html");
        EXPECT_EQ(fake_webview2_filter_kinds(), test.filter_kinds);
        int status = 0;
        EXPECT_EQ(fake_webview2_request(L"http://velka.localhost/index.html", L"GET", &status, nullptr, nullptr, 0, nullptr), 1);
        EXPECT_EQ(fake_webview2_request_from(FAKE_WEBVIEW2_FROM_FRAME, L"http://velka.localhost/arranque.css"), test.frame_request);
        EXPECT_EQ(fake_webview2_request_from(FAKE_WEBVIEW2_FROM_SERVICE_WORKER, L"http://velka.localhost/sw.js"), test.worker_request);
        // Other origins are never the program's.
        EXPECT_EQ(fake_webview2_request_from(FAKE_WEBVIEW2_FROM_FRAME, L"http://velka.localhost.example/"), -1);
        window.reset();
        EXPECT_STREQ(fake_webview2_reference_faults(), L"");
    }
    // The version is the fake's own state and outlasts this test, so later tests need the newest
    // one back.
    fake_webview2_set_version(24);
}

// In dark mode the window and the web view show the boot page's dark background until it paints.
TEST(DarkMode, TheWindowAndTheWebViewStartDark)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                  nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // Zero in this per-user setting means that apps are to use the dark theme; it must be written
    // before the window and its class are made.
    DWORD const dark = 0;
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<BYTE const*>(&dark), sizeof dark);
    // A class of its own: the brush is the class's, chosen when it is registered.
    auto backend = WindowsBackend::create("velka-dark-test", fake_web_view()).value();
    RecordingDelegate delegate;
    std::unique_ptr<Window> window;
    run_loop(*backend, delegate, [&] {
        window = backend->create_window(main_window_attributes(), app_scheme_setup()).value();
        backend->quit(0);
    });
    // Removed as soon as the window exists and before the checks, so that a failed assertion
    // cannot leave the setting behind for other tests.
    RegDeleteValueW(key, L"AppsUseLightTheme");
    RegCloseKey(key);
    LOGBRUSH brush {};
    // The class holds a brush handle and not a colour, so GetObjectW is needed to read the colour
    // out of it.
    auto* background = reinterpret_cast<HBRUSH>(GetClassLongPtrW(static_cast<WindowsWindow&>(*window).handle(), GCLP_HBRBACKGROUND));
    ASSERT_TRUE(GetObjectW(background, sizeof brush, &brush));
    // The window's brush and the web view's background must agree, or the change from one to the
    // other would flash. The web view's value has FF in front, which makes it opaque.
    EXPECT_EQ(brush.lbColor, RGB(0x0B, 0x0B, 0x0B));
    EXPECT_EQ(fake_webview2_background(), 0xFF0B0B0Bu);
}

TEST(MissingRuntime, ShowsTheDialogAndFailsTheWindow)
{
    // Here create_window itself shows the dialog and returns once it is closed, so no loop is run
    // and the user has to be a second thread, started beforehand.
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    fake_webview2_lose_runtime();
    // Plays the user: finds the dialog and presses its button.
    std::atomic<bool> seen { false };
    std::thread user([&] {
        // At most 200 rounds of 50 ms, about ten seconds, so the join below comes to an end even
        // if no dialog appears.
        for (int attempt = 0; attempt < 200 && !seen; ++attempt) {
            if (HWND dialog = FindWindowW(nullptr, L"Error")) {
                seen = true;
                // Its own taskbar button: no hidden window owns it.
                EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);
                // A task dialog takes the first message and a plain message box the second; both
                // are posted, so either kind is closed.
                PostMessageW(dialog, WM_USER + 102 /* TDM_CLICK_BUTTON */, IDOK, 0);
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            }
            Sleep(50);
        }
    });
    auto window = backend->create_window(main_window_attributes(), app_scheme_setup());
    // The thread writes to a local of this test, so it must have ended before the result is
    // checked and before an assertion can leave the function.
    user.join();
    EXPECT_TRUE(seen);
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().message, "the WebView2 Runtime is not installed for this user");
}

}
}
