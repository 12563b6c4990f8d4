/*
 * Exercises WindowsInstanceChannel, by which a later launch finds the first running instance and
 * hands a payload over to it. The first instance claims and then listens; a later one claims,
 * finds the first and sends. The tests play both sides in one process and look at the real mutex
 * and window through the Windows API.
 */
#include "platform/instance_names.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_instance_channel.h"

#include <gtest/gtest.h>

#include <optional>

namespace velka::platform::windows_backend {
namespace {

// Each test has an identifier of its own: the objects are session-wide.
std::string test_app_id(char const* name)
{
    // The process id keeps two simultaneous runs of the test program from meeting each other's
    // mutex and window.
    return std::string("org.velka.test.") + name + "." + std::to_string(GetCurrentProcessId());
}

TEST(InstanceChannel, NamesItsObjectsAsEveryVersionOfTheProgramLooksForThem)
{
    auto const id = test_app_id("names");
    auto const names = instance_names(id);
    WindowsInstanceChannel first(GetModuleHandleW(nullptr));
    ASSERT_EQ(first.claim(id).value(), InstanceRole::First);
    ASSERT_TRUE(first.listen([](std::uint32_t, std::span<std::uint8_t const>) { return 1u; }));
    // OpenMutexW opens only a mutex that exists, so a handle proves the name; closing it leaves
    // the channel's own handle untouched.
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, widen(names.mutex).c_str());
    EXPECT_NE(mutex, nullptr);
    if (mutex)
        CloseHandle(mutex);
    EXPECT_NE(FindWindowW(widen(names.window_class).c_str(), widen(names.window_title).c_str()), nullptr);
}

TEST(InstanceChannel, TheFirstHoldsTheMutexAndALaterLaunchHandsOverThroughItsWindow)
{
    auto const id = test_app_id("handoff");
    WindowsInstanceChannel first(GetModuleHandleW(nullptr));
    ASSERT_EQ(first.claim(id).value(), InstanceRole::First);
    std::vector<std::pair<std::uint32_t, std::string>> received;
    ASSERT_TRUE(first.listen([&](std::uint32_t kind, std::span<std::uint8_t const> payload) {
        received.emplace_back(kind, std::string(payload.begin(), payload.end()));
        return 1u;
    }));

    // The message window is never seen: transparent, never activated, no taskbar entry, no frame.
    HWND window = FindWindowW((std::wstring(id.begin(), id.end()) + L"-sic").c_str(), nullptr);
    ASSERT_NE(window, nullptr);
    LONG_PTR const style = GetWindowLongPtrW(window, GWL_STYLE);
    // The mask holds two styles that must be set and two that must not, so one comparison checks
    // both.
    EXPECT_EQ(style & (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME), LONG_PTR(WS_POPUP | WS_VISIBLE));
    LONG_PTR const extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    for (LONG_PTR flag : { LONG_PTR(WS_EX_NOACTIVATE), LONG_PTR(WS_EX_LAYERED), LONG_PTR(WS_EX_TOOLWINDOW), LONG_PTR(WS_EX_TRANSPARENT) })
        EXPECT_TRUE(extended & flag);

    // Held in an optional so that the later launch can be destroyed before the next one claims.
    std::optional<WindowsInstanceChannel> later_launch(std::in_place, GetModuleHandleW(nullptr));
    auto& later = *later_launch;
    ASSERT_EQ(later.claim(id).value(), InstanceRole::Later);
    ASSERT_TRUE(later.find_first_instance());
    // The length is given because the text has null bytes inside; without it the string would end
    // after the D. The 20 bytes reach up to the final c.
    std::string const payload("D\0C:\\velka.exe\0A\0B c", 20);
    auto answer = later.send(1543, std::span(reinterpret_cast<std::uint8_t const*>(payload.data()), payload.size()),
        std::chrono::milliseconds(10'000));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, 1u);
    // An empty payload arrives as no bytes.
    ASSERT_TRUE(later.send(7, {}, std::chrono::milliseconds(10'000)));
    // Both ends run on this thread with no message loop, so the listener has already run by the
    // time send returns.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], std::make_pair(1543u, payload));
    EXPECT_EQ(received[1], std::make_pair(7u, std::string()));

    // Released: the lock is free for the next launch, and its window is gone.
    first.release();
    // A second release must do no harm.
    first.release();
    EXPECT_FALSE(later.find_first_instance());
    later_launch.reset();
    WindowsInstanceChannel next(GetModuleHandleW(nullptr));
    EXPECT_EQ(next.claim(id).value(), InstanceRole::First);
}

// dwData is a ULONG_PTR: a value whose low 32 bits are a known kind is still another kind.
TEST(InstanceChannel, TheReceiverComparesTheWholeDwData)
{
    auto const id = test_app_id("dwdata");
    WindowsInstanceChannel first(GetModuleHandleW(nullptr));
    ASSERT_EQ(first.claim(id).value(), InstanceRole::First);
    std::vector<std::uint32_t> kinds;
    ASSERT_TRUE(first.listen([&](std::uint32_t kind, std::span<std::uint8_t const>) {
        kinds.push_back(kind);
        return 1u;
    }));
    auto const names = instance_names(id);
    HWND window = FindWindowW(widen(names.window_class).c_str(), widen(names.window_title).c_str());
    ASSERT_NE(window, nullptr);
    char payload[] = "D";
    // Cut to 32 bits, 0x100000607 would become 0x607, which is 1543, and 0xFFFFFFFF00000606 would
    // become 0x606, which is 1542. All three sends are answered 1, but only the plain 1543 may
    // reach the listener.
    for (ULONG_PTR kind : { ULONG_PTR(0x100000607), ULONG_PTR(0xFFFFFFFF00000606), ULONG_PTR(1543) }) {
        COPYDATASTRUCT data { kind, 1, payload };
        EXPECT_EQ(SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1) << kind;
    }
    EXPECT_EQ(kinds, std::vector<std::uint32_t> { 1543u });
}

}
}
