/*
 * Two modal error dialogs about the web view, each shown as a task dialog where the system offers
 * one and as a plain message box otherwise. TaskDialogIndirect is looked up at run time, since a
 * program that imports it does not start where the loaded comctl32 lacks it. The first dialog only
 * informs and passes clicks on its link to the default browser; the second turns the answer into
 * retry or quit, and whatever is not a clear retry counts as quit.
 */
#include "platform/windows/missing_runtime_dialog.h"
#include "platform/windows/shell_execute.h"
#include "platform/windows/wide_text.h"

#include <commctrl.h>

namespace velka::platform::windows_backend {

static constexpr wchar_t const download_page[] = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The address stands here twice, as link target and as visible text, and once more in
// download_page for the message box, which would show the tags as they are: change all three
// together.
static constexpr wchar_t const dialog_text[] =
    L"Could not find the WebView2 Runtime.\n\n"
    L"Make sure it is installed, or download it from "
    L"<A HREF=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
    L"It may be installed for another user account, but it is not available for this one.";

// The buttons of the failed start's dialog.
static constexpr int retry_button = 100;
static constexpr int quit_button = 101;

static HRESULT CALLBACK follow_link(HWND, UINT notification, WPARAM, LPARAM link, LONG_PTR)
{
    // For this notification the LPARAM points to the HREF of the clicked link, as wide text.
    if (notification == TDN_HYPERLINK_CLICKED && link)
        (void)open_address(narrow(reinterpret_cast<wchar_t const*>(link)), std::nullopt);
    // S_OK also answers the button notification, where it lets the dialog close; S_FALSE would
    // keep it open.
    return S_OK;
}

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(TASKDIALOGCONFIG const*, int*, int*, BOOL*);

// The task dialog lives in version 6 of the common controls, which the application manifest asks
// for; without it the plain message box says the same.
static TaskDialogIndirectFunction task_dialog_function()
{
    // The library is not freed, because the pointer is good only while it stays loaded.
    return reinterpret_cast<TaskDialogIndirectFunction>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"comctl32.dll"), "TaskDialogIndirect")));
}

void show_missing_runtime_dialog()
{
    auto const task_dialog = task_dialog_function();
    if (!task_dialog) {
        std::wstring text = L"Could not find the WebView2 Runtime.\n\nMake sure it is installed, or download it from ";
        text += download_page;
        text += L"\n\nIt may be installed for another user account, but it is not available for this one.";
        MessageBoxW(nullptr, text.c_str(), L"Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        return;
    }
    TASKDIALOGCONFIG config { .cbSize = sizeof(TASKDIALOGCONFIG) };
    config.dwFlags = TDF_ENABLE_HYPERLINKS;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = dialog_text;
    config.pfCallback = follow_link;
    task_dialog(&config, nullptr, nullptr, nullptr);
}

AfterFailedStart ask_after_failed_start(HWND owner, std::wstring const& program_name)
{
    std::wstring const instruction = program_name + L" no pudo abrir su ventana.";
    std::wstring const content = L"El componente que muestra su contenido no llegó a arrancar. Puede intentarlo de nuevo, "
                                 L"o salir y volver a abrir "
        + program_name + L" más tarde.";
    auto const task_dialog = task_dialog_function();
    if (!task_dialog) {
        std::wstring const text = instruction + L"\n\n" + content;
        int const answer = MessageBoxW(owner, text.c_str(), program_name.c_str(), MB_RETRYCANCEL | MB_ICONERROR);
        return answer == IDRETRY ? AfterFailedStart::Retry : AfterFailedStart::Quit;
    }
    TASKDIALOG_BUTTON const buttons[] = { { retry_button, L"Reintentar" }, { quit_button, L"Salir" } };
    TASKDIALOGCONFIG config { .cbSize = sizeof(TASKDIALOGCONFIG) };
    config.hwndParent = owner;
    // Without this flag Escape and the close box do nothing, as there is no Cancel button; with it
    // they report IDCANCEL, which is not retry_button and so quits.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = program_name.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszMainInstruction = instruction.c_str();
    config.pszContent = content.c_str();
    config.pButtons = buttons;
    config.cButtons = 2;
    config.nDefaultButton = retry_button;
    int chosen = 0;
    // A dialog that could not be shown quits: a retry nobody asked for could repeat without end.
    if (FAILED(task_dialog(&config, &chosen, nullptr, nullptr)))
        return AfterFailedStart::Quit;
    return chosen == retry_button ? AfterFailedStart::Retry : AfterFailedStart::Quit;
}

}
