#include "backend_fixture.h"
#include "platform/windows/toast_activator.h"

namespace velka::platform::windows_backend {
namespace {

// The installers compute the class with CMake's string(UUID … TYPE SHA1) from the same name; the
// build's own identifier is checked against theirs, and a fixed one against an outside reckoning
// (Python's uuid.uuid5(uuid.NAMESPACE_URL, "es.velka.escritorio.toast-activator")).
TEST(ToastActivator, TheClassIsTheInstallersNameBasedUuidOfTheIdentifier)
{
    GUID expected {};
    ASSERT_EQ(CLSIDFromString(L"{C734E74B-E077-5457-A439-BC3C83848BEA}", &expected), S_OK);
    EXPECT_TRUE(IsEqualGUID(toast_activator_clsid("es.velka.escritorio"), expected));
    ASSERT_EQ(CLSIDFromString(VELKA_TEST_TOAST_ACTIVATOR, &expected), S_OK);
    EXPECT_TRUE(IsEqualGUID(toast_activator_clsid(VELKA_TEST_APP_ID), expected));
    EXPECT_FALSE(IsEqualGUID(toast_activator_clsid("es.velka.otro"), expected));
}

// The system reaches the registered class as a local server; from this process the call stays in
// the apartment, as the activation reaches a running program.
TEST(ToastActivator, AnActivationBringsTheMinimizedWindowBack)
{
    GUID const clsid = toast_activator_clsid("es.velka.prueba-activador");
    auto options = fake_web_view();
    options.toast_activator = clsid;
    auto backend = WindowsBackend::create("velka-test", options).value();
    auto window = backend->create_window(main_window_attributes(), app_scheme_setup()).value();
    RecordingDelegate delegate;
    run_loop(*backend, delegate, [&] {
        ASSERT_TRUE(window->minimize());
        ASSERT_TRUE(window->is_minimized().value());
        INotificationActivationCallback* activator = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_INotificationActivationCallback,
                      reinterpret_cast<void**>(&activator)),
            S_OK);
        EXPECT_EQ(activator->Activate(L"es.velka.prueba-activador", nullptr, nullptr, 0), S_OK);
        activator->Release();
        backend->post([&] {
            EXPECT_FALSE(window->is_minimized().value());
            EXPECT_TRUE(window->is_visible().value());
            backend->quit(0);
        });
    });
}

TEST(ToastActivator, WithoutAClassNothingIsRegistered)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    IUnknown* object = nullptr;
    EXPECT_NE(CoCreateInstance(toast_activator_clsid("es.velka.prueba-activador"), nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                  reinterpret_cast<void**>(&object)),
        S_OK);
}

}
}
