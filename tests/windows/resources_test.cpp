// The resources of the program that the installers carry, read back from its exe under Wine
// with the system's own resource and version functions.
#include "config/build_settings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace {

// The length is passed explicitly, so no terminator is read or written. One wide character per
// input byte is always enough room, since UTF-8 never needs fewer bytes than UTF-16 needs units;
// the resize then cuts the surplus. An empty text converts to nothing and gives an empty result.
std::wstring wide(std::string_view text)
{
    std::wstring result(text.size(), L'\0');
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), static_cast<int>(result.size()));
    result.resize(length);
    return result;
}

// The module is loaded once for the whole suite and shared by its tests. Views returned by
// resource() point into it, so they must not outlive TearDownTestSuite.
class ProgramResources : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Loaded as data only: none of the program's code runs, but its resources can be found
        // through the handle.
        s_module = LoadLibraryExW(program_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(s_module, nullptr) << "cannot load " << VELKA_PROGRAM_UNDER_TEST;
    }
    static void TearDownTestSuite() { FreeLibrary(s_module); }
    static std::wstring program_path() { return wide(VELKA_PROGRAM_UNDER_TEST); }

    // Returns a view of the mapped bytes without copying them, or an empty view when the resource
    // is missing. The size comes from the module, because resource data carries no terminator.
    static std::string_view resource(wchar_t const* type, wchar_t const* name)
    {
        HRSRC found = FindResourceW(s_module, name, type);
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(s_module, found);
        return { static_cast<char const*>(LockResource(loaded)), SizeofResource(s_module, found) };
    }

    // Reads the version block from the file by path, not through s_module. A failure returns a
    // marker text, so the caller's comparison fails and shows the reason.
    static std::wstring version_string(std::wstring const& block, wchar_t const* name)
    {
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(program_path().c_str(), &ignored);
        std::string data(size, '\0');
        if (size == 0 || !GetFileVersionInfoW(program_path().c_str(), 0, size, data.data()))
            return L"<no version information>";
        wchar_t* value = nullptr;
        UINT length = 0;
        std::wstring path = L"\\StringFileInfo\\" + block + L"\\" + name;
        if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0)
            return L"<missing>";
        // The length counts the terminator: "0.2.1" is reported as 6 and gives 5 characters. The
        // value points into data, so it is copied out before data is destroyed.
        return { value, length - 1 };
    }

    static inline HMODULE s_module = nullptr;
};

#pragma pack(push, 2)
// Packing to 2 bytes keeps the entry at its stored 14 bytes; default alignment would pad it to 16
// and shift every entry after the first.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits_per_pixel;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(ProgramResources, IconGroup32512HasSixImagesOf32BitsFrom16To256)
{
    auto group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
    ASSERT_GE(group.size(), 6u);
    WORD count = 0;
    // The count is the third WORD of the 6-byte header. Copying bytes avoids relying on the data's
    // alignment.
    std::copy_n(group.data() + 4, sizeof count, reinterpret_cast<char*>(&count));
    ASSERT_EQ(count, 6);
    // For six images this is 6 + 6 * 14 = 90 bytes.
    ASSERT_EQ(group.size(), 6 + count * sizeof(GroupIconEntry));
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        GroupIconEntry entry;
        std::copy_n(group.data() + 6 + i * sizeof entry, sizeof entry, reinterpret_cast<char*>(&entry));
        EXPECT_EQ(entry.bits_per_pixel, 32) << "image " << i;
        EXPECT_EQ(entry.width, entry.height) << "image " << i;
        // A width of 256 does not fit in a BYTE and is stored as 0.
        sizes.insert(entry.width == 0 ? 256 : entry.width);
    }
    EXPECT_EQ(sizes, (std::set<int> { 16, 24, 32, 48, 64, 256 }));
}

TEST_F(ProgramResources, IconLoadsAtTheSystemSizesWithItsOwnAlpha)
{
    for (int size : { 16, 32, 48 }) {
        auto icon = static_cast<HICON>(LoadImageW(s_module, MAKEINTRESOURCEW(32512), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        ASSERT_NE(info.hbmColor, nullptr) << "a monochrome icon at " << size;
        BITMAP bitmap {};
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        EXPECT_EQ(bitmap.bmHeight, size);
        EXPECT_EQ(bitmap.bmBitsPixel, 32);
        // GetIconInfo hands over new bitmaps, which the caller must delete besides the icon
        // itself.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

TEST_F(ProgramResources, VersionInformationIsLanguageNeutralUnicodeFromTheBuildSettings)
{
    // Language 0000 is neutral, and 04B0 is code page 1200, Unicode.
    std::wstring const block = L"000004B0";
    EXPECT_EQ(version_string(block, L"CompanyName"), wide(velka::build::maker));
    EXPECT_EQ(version_string(block, L"FileDescription"), wide(velka::build::product_name));
    EXPECT_EQ(version_string(block, L"FileVersion"), wide(velka::build::version));
    EXPECT_EQ(version_string(block, L"LegalCopyright"), wide(velka::build::copyright));
    EXPECT_EQ(version_string(block, L"ProductName"), wide(velka::build::product_name));
    EXPECT_EQ(version_string(block, L"ProductVersion"), wide(velka::build::version));
    // The literal also pins the build setting itself, so it has to change together with the
    // version.
    EXPECT_EQ(version_string(block, L"FileVersion"), L"0.2.1");
}

TEST_F(ProgramResources, ManifestAsksForCommonControls6PerMonitorV2AndUtf8)
{
    std::string manifest(resource(RT_MANIFEST, MAKEINTRESOURCEW(1)));
    for (std::string_view part : {
             R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
             R"(processorArchitecture="*")",
             ">PerMonitorV2<",
             ">UTF-8<",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
             R"(level="asInvoker")",
         })
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

}
