#include "backend_fixture.h"
#include "platform/app_badge.h"
#include "platform/windows/taskbar_badge.h"

#include <cstdint>

namespace velka::platform::windows_backend {
namespace {

using Kind = Badge::Kind;

// What the taskbar received for one button, read from its own copy of the icon at once, as the
// taskbar copies it: the program destroys its icon after the call.
struct Overlay {
    HWND window { nullptr };
    bool icon { false };
    int width { 0 };
    int opaque { 0 };
    int white { 0 };
    std::wstring description;
};

class RecordingOverlay final : public TaskbarOverlay {
public:
    void set_overlay(HWND window, HICON icon, std::wstring const& description) override
    {
        Overlay overlay { .window = window, .icon = icon != nullptr, .description = description };
        ICONINFO info {};
        if (icon && GetIconInfo(icon, &info)) {
            BITMAP bitmap {};
            GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
            overlay.width = bitmap.bmWidth;
            BITMAPINFO format {};
            format.bmiHeader = { .biSize = sizeof(BITMAPINFOHEADER), .biWidth = bitmap.bmWidth, .biHeight = -bitmap.bmHeight,
                .biPlanes = 1, .biBitCount = 32, .biCompression = BI_RGB };
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight * 4);
            HDC screen = GetDC(nullptr);
            GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS);
            ReleaseDC(nullptr, screen);
            for (std::size_t i = 0; i < pixels.size(); i += 4) {
                overlay.opaque += pixels[i + 3] == 255;
                overlay.white += pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200;
            }
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
        received.push_back(overlay);
    }

    std::vector<Overlay> received;
};

TEST(TaskbarBadge, TheOverlayWaitsForTheButtonThenFollowsTheBadgeAndGoesAtTheEnd)
{
    auto overlay = std::make_shared<RecordingOverlay>();
    auto options = fake_web_view();
    options.taskbar_overlay = overlay;
    auto backend = WindowsBackend::create("velka-test", options).value();
    auto window = backend->create_window(main_window_attributes(), app_scheme_setup()).value();
    HWND const handle = static_cast<WindowsWindow&>(*window).handle();
    AppBadge& badge = *backend->app_badge();

    badge.show({ Kind::Count, 3 });
    EXPECT_TRUE(overlay->received.empty()) << "an overlay before the shell made the button";

    // The test plays the shell, which tells each top-level window once its button exists.
    SendMessageW(handle, RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    badge.show({ Kind::Count, 12 });
    badge.show({ Kind::Flag, 0 });
    badge.clear_before_exit();
    badge.clear_before_exit();

    auto const& received = overlay->received;
    ASSERT_EQ(received.size(), 4u);
    int const size = std::max(GetSystemMetrics(SM_CXSMICON), 16);
    for (auto const& each : received)
        EXPECT_EQ(each.window, handle);
    EXPECT_EQ(received[0].description, L"3 mensajes sin leer");
    EXPECT_EQ(received[1].description, L"12 mensajes sin leer");
    EXPECT_EQ(received[2].description, L"Mensajes sin leer");
    EXPECT_EQ(received[3].description, L"");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(received[i].icon);
        EXPECT_EQ(received[i].width, size);
    }
    EXPECT_FALSE(received[3].icon);
    // A number is white on the disc; the flag's dot carries none and is smaller than the disc.
    EXPECT_GT(received[0].white, 3);
    EXPECT_GT(received[1].white, received[0].white) << "\"9+\" has more strokes than \"3\"";
    EXPECT_EQ(received[2].white, 0);
    EXPECT_GT(received[0].opaque, received[2].opaque);
    EXPECT_GT(received[2].opaque, 0);

    // A window that is gone has no button to draw on.
    window.reset();
    badge.show({ Kind::Count, 1 });
    EXPECT_EQ(received.size(), 4u);
}

}
}
