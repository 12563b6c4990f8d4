/*
 * Shows an error box with a link to the download page and waits for it to be closed. The task
 * dialog function is looked up at run time and called only when the library exports it; otherwise
 * a message box with the same wording takes its place. A click on the link comes back through the
 * callback, which hands the address to the shell while the dialog stays open.
 */
#include "platform/windows/missing_runtime_dialog.h"
#include "platform/windows/shell_execute.h"
#include "platform/windows/wide_text.h"

#include <commctrl.h>

namespace velka::platform::windows_backend {

static constexpr wchar_t const download_page[] = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

static constexpr wchar_t const dialog_text[] =
    L"Could not find the WebView2 Runtime.\n\n"
    L"Make sure it is installed, or download it from "
    L"<A HREF=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
    L"It may be installed for another user account, but it is not available for this one.";

// For a link click the LPARAM carries the anchor's HREF as wide text. S_OK also lets a click on OK
// close the dialog.
static HRESULT CALLBACK follow_link(HWND, UINT notification, WPARAM, LPARAM link, LONG_PTR)
{
    if (notification == TDN_HYPERLINK_CLICKED && link)
        (void)open_address(narrow(reinterpret_cast<wchar_t const*>(link)), std::nullopt);
    return S_OK;
}

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(TASKDIALOGCONFIG const*, int*, int*, BOOL*);

void show_missing_runtime_dialog(HWND owner)
{
    // The task dialog lives in version 6 of the common controls, which the application manifest
    // asks for; without it the plain message box says the same.
    auto const task_dialog = reinterpret_cast<TaskDialogIndirectFunction>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"comctl32.dll"), "TaskDialogIndirect")));
    if (!task_dialog) {
        // A message box renders no anchors, so the address is spelled out.
        std::wstring text = L"Could not find the WebView2 Runtime.\n\nMake sure it is installed, or download it from ";
        text += download_page;
        text += L"\n\nIt may be installed for another user account, but it is not available for this one.";
        MessageBoxW(owner, text.c_str(), L"Error", MB_OK | MB_ICONERROR);
        return;
    }
    TASKDIALOGCONFIG config { .cbSize = sizeof(TASKDIALOGCONFIG) };
    config.hwndParent = owner;
    // Without this flag the anchor markup would show as plain text and no click would be reported.
    config.dwFlags = TDF_ENABLE_HYPERLINKS;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = dialog_text;
    config.pfCallback = follow_link;
    task_dialog(&config, nullptr, nullptr, nullptr);
}

}
