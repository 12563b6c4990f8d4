#include "platform/windows/taskbar_badge.h"
#include "platform/shared/badge_text.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_backend.h"
#include "platform/windows/windows_window.h"

#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace velka::platform::windows_backend {

namespace {

class SystemTaskbarOverlay final : public TaskbarOverlay {
public:
    ~SystemTaskbarOverlay() override
    {
        if (m_list)
            m_list->Release();
    }

    void set_overlay(HWND window, HICON icon, std::wstring const& description) override
    {
        if (!m_list && !m_unavailable) {
            HRESULT const created = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                reinterpret_cast<void**>(&m_list));
            if (FAILED(created) || FAILED(m_list->HrInit())) {
                if (m_list)
                    m_list->Release();
                m_list = nullptr;
                m_unavailable = true;
            }
        }
        if (m_list)
            (void)m_list->SetOverlayIcon(window, icon, description.empty() ? nullptr : description.c_str());
    }

private:
    ITaskbarList3* m_list { nullptr };
    // A shell without a taskbar (or one that refuses the list) is asked once.
    bool m_unavailable { false };
};

// Colours of the disc and the text, straight (not premultiplied).
constexpr std::uint8_t disc_red = 0xC4, disc_green = 0x2B, disc_blue = 0x1C;

// How much of a pixel lies inside a disc, with one pixel of soft edge.
double disc_coverage(int x, int y, double centre, double radius)
{
    double const distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
    return std::clamp(radius - distance + 0.5, 0.0, 1.0);
}

struct DeleteGdiObject {
    void operator()(void* object) const { DeleteObject(object); }
};
using GdiObject = std::unique_ptr<void, DeleteGdiObject>;

// A square of 32-bit pixels, top row first, that the program writes directly.
HBITMAP square_bitmap(int size, void** bits)
{
    BITMAPINFO info {};
    info.bmiHeader = { .biSize = sizeof(BITMAPINFOHEADER), .biWidth = size, .biHeight = -size, .biPlanes = 1, .biBitCount = 32,
        .biCompression = BI_RGB };
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The label's coverage per pixel: drawn white on black by GDI, whose text has no alpha of its own.
std::vector<double> label_coverage(std::wstring const& label, int size)
{
    std::vector<double> coverage(static_cast<std::size_t>(size) * size, 0.0);
    if (label.empty())
        return coverage;
    void* bits = nullptr;
    std::unique_ptr<HDC__, decltype(&DeleteDC)> context(CreateCompatibleDC(nullptr), DeleteDC);
    GdiObject bitmap(square_bitmap(size, &bits));
    if (!context || !bitmap)
        return coverage;
    HGDIOBJ old_bitmap = SelectObject(context.get(), bitmap.get());
    // Two characters ("9+") must fit the disc: the font shrinks for them.
    int const height = label.size() > 1 ? size * 9 / 16 : size * 12 / 16;
    GdiObject font(CreateFontW(-height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
    HGDIOBJ old_font = SelectObject(context.get(), font.get());
    SetBkMode(context.get(), TRANSPARENT);
    SetTextColor(context.get(), RGB(255, 255, 255));
    RECT area { 0, 0, size, size };
    DrawTextW(context.get(), label.c_str(), static_cast<int>(label.size()), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    GdiFlush();
    auto const* pixels = static_cast<std::uint8_t const*>(bits);
    for (std::size_t i = 0; i < coverage.size(); ++i)
        coverage[i] = pixels[i * 4 + 1] / 255.0;
    SelectObject(context.get(), old_font);
    SelectObject(context.get(), old_bitmap);
    return coverage;
}

}

std::shared_ptr<TaskbarOverlay> system_taskbar_overlay()
{
    return std::make_shared<SystemTaskbarOverlay>();
}

HICON draw_badge_icon(Badge const& badge)
{
    if (badge.kind == Badge::Kind::Nothing)
        return nullptr;
    int const size = std::max(GetSystemMetrics(SM_CXSMICON), 16);
    double const centre = size / 2.0;
    // A flag is a dot, smaller than the disc that carries a number.
    double const radius = badge.kind == Badge::Kind::Flag ? size * 0.3 : size / 2.0 - 0.5;
    auto const text = label_coverage(widen(badge_label(badge)), size);

    void* bits = nullptr;
    GdiObject colour(square_bitmap(size, &bits));
    // The alpha channel decides; the mask only has to be there.
    GdiObject mask(CreateBitmap(size, size, 1, 1, nullptr));
    if (!colour || !mask)
        return nullptr;
    auto* pixels = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::size_t const index = static_cast<std::size_t>(y) * size + x;
            double const alpha = disc_coverage(x, y, centre, radius);
            double const white = std::min(text[index], alpha);
            auto channel = [&](std::uint8_t disc) {
                return static_cast<std::uint8_t>(std::lround((disc / 255.0 * (alpha - white) + white) * 255.0));
            };
            // Premultiplied, as 32-bit icons are drawn.
            pixels[index * 4 + 0] = channel(disc_blue);
            pixels[index * 4 + 1] = channel(disc_green);
            pixels[index * 4 + 2] = channel(disc_red);
            pixels[index * 4 + 3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
        }
    }
    ICONINFO icon_info { .fIcon = TRUE, .xHotspot = 0, .yHotspot = 0, .hbmMask = static_cast<HBITMAP>(mask.get()),
        .hbmColor = static_cast<HBITMAP>(colour.get()) };
    // The icon takes copies of both bitmaps.
    return CreateIconIndirect(&icon_info);
}

TaskbarBadge::TaskbarBadge(std::shared_ptr<TaskbarOverlay> overlay)
    : m_overlay(std::move(overlay))
{
}

void TaskbarBadge::show(Badge const& badge)
{
    m_badge = badge;
    for (HWND button : m_buttons)
        apply(button);
}

void TaskbarBadge::clear_before_exit()
{
    if (m_badge.kind != Badge::Kind::Nothing)
        show(Badge {});
}

void TaskbarBadge::button_created(HWND window)
{
    if (std::find(m_buttons.begin(), m_buttons.end(), window) == m_buttons.end())
        m_buttons.push_back(window);
    if (m_badge.kind != Badge::Kind::Nothing)
        apply(window);
}

void TaskbarBadge::forget(HWND window)
{
    std::erase(m_buttons, window);
}

void TaskbarBadge::apply(HWND window) const
{
    HICON icon = draw_badge_icon(m_badge);
    m_overlay->set_overlay(window, icon, widen(badge_description(m_badge)));
    if (icon)
        DestroyIcon(icon);
}

}

namespace velka::platform::windows_backend {

// The button flashes until the window comes to the foreground; one that is there already has
// the user's eye.
void WindowsWindow::request_attention()
{
    if (GetForegroundWindow() == m_window)
        return;
    FLASHWINFO flash { .cbSize = sizeof(FLASHWINFO), .hwnd = m_window, .dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG, .uCount = 0,
        .dwTimeout = 0 };
    FlashWindowEx(&flash);
}

}
