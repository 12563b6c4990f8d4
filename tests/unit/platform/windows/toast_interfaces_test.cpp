/*
 * Recomputes the interface ids of the three toast event handlers and compares them with the
 * declared constants. Each handler is an instance of a generic interface, so its id is a hash of a
 * text signature naming the sender and the argument type. The runtime_class() and braced() helpers
 * build that text, and parameterized_iid() hashes it through sha1() and shapes the result into an
 * IID.
 */
#include "platform/windows/winrt_toast_interfaces.h"

#include <bcrypt.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace velka::platform::windows_backend::winrt {
namespace {

// The text goes into the hash, so its form matters: lower-case digits, padded with zeros, inside
// braces. That makes 38 characters and the ending zero, which fit in 40.
std::string braced(IID const& id)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", static_cast<unsigned long>(id.Data1),
        id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
        id.Data4[7]);
    return text;
}

std::array<unsigned char, 20> sha1(std::string const& bytes)
{
    std::array<unsigned char, 20> digest {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0);
    BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
    // The function takes a non-const pointer but only reads the input, hence the const_cast.
    BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), static_cast<ULONG>(bytes.size()), 0);
    BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return digest;
}

// The IID of an instance of a parameterized interface: the name-based UUID (version 5, SHA-1)
// of its type signature in WinRT's namespace for them.
IID parameterized_iid(std::string const& signature)
{
    // Kept as bytes in the order they are hashed. An IID in memory would not do, as its first
    // three fields are stored low byte first.
    static constexpr unsigned char winrt_namespace[] = { 0x11, 0xf4, 0x7a, 0xd5, 0x7b, 0x73, 0x42, 0xc0, 0xab, 0xae, 0x87, 0x8b,
        0x1e, 0x16, 0xad, 0xee };
    auto digest = sha1(std::string(std::begin(winrt_namespace), std::end(winrt_namespace)) + signature);
    // Puts the version, 5, in the upper half of the byte and keeps the lower half: 0xA7 becomes
    // 0x57.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x50);
    // Sets the top two bits to 10, the UUID variant: 0xFF becomes 0xBF.
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
    IID id {};
    // The digest has the high byte first, so the numbers are built by shifting: 12 34 56 78
    // becomes 0x12345678. Data4 is a byte array and is copied as it is. The last four of the 20
    // bytes are dropped.
    id.Data1 = (ULONG(digest[0]) << 24) | (ULONG(digest[1]) << 16) | (ULONG(digest[2]) << 8) | digest[3];
    id.Data2 = static_cast<USHORT>((digest[4] << 8) | digest[5]);
    id.Data3 = static_cast<USHORT>((digest[6] << 8) | digest[7]);
    std::copy(digest.begin() + 8, digest.begin() + 16, id.Data4);
    return id;
}

std::string runtime_class(char const* name, IID const& default_interface)
{
    return std::string("rc(") + name + ";" + braced(default_interface) + ")";
}

// The handlers' IIDs follow from the type signatures, which name the toast's own interfaces: a
// slip in any of the hand-written IIDs shows here.
TEST(ToastInterfaces, TheEventHandlersIidsAreThoseOfTheirTypeSignatures)
{
    std::string const typed_event_handler = "{9de1c534-6ae1-11e0-84e1-18a905bcc53f}";
    std::string const sender = runtime_class("Windows.UI.Notifications.ToastNotification", IID_IToastNotification);
    // The sender is the same for the three handlers; only the argument type differs.
    auto handler = [&](std::string const& arguments) {
        return braced(parameterized_iid("pinterface(" + typed_event_handler + ";" + sender + ";" + arguments + ")"));
    };
    // Activation passes a plain IInspectable, which has no runtime class to name, so its signature
    // takes another form.
    EXPECT_EQ(handler("cinterface(IInspectable)"), braced(IID_ToastActivatedHandler));
    EXPECT_EQ(handler(runtime_class("Windows.UI.Notifications.ToastDismissedEventArgs", IID_IToastDismissedEventArgs)),
        braced(IID_ToastDismissedHandler));
    EXPECT_EQ(handler(runtime_class("Windows.UI.Notifications.ToastFailedEventArgs", IID_IToastFailedEventArgs)),
        braced(IID_ToastFailedHandler));
}

}
}
