/* The fake loader seen from outside the process: a test that runs the real program cannot call
 * the fake's functions, so with FAKE_WEBVIEW2_LOG=<file> the fake writes what the host does to
 * the page into that file, one JSON object a line:
 *   {"kind":"script","text":...}     a script added with AddScriptToExecuteOnDocumentCreated
 *   {"kind":"navigate","text":...}   the address of a Navigate call
 *   {"kind":"execute","text":...}    a script run with ExecuteScript
 *   {"kind":"posted","text":...}     a text posted to the page with PostWebMessageAsString
 *   {"kind":"menu","menu":...,"text":...,"grayed":0|1,"separator":0|1,"rect":[l,t,r,b]}
 *                                    an item of the main window's menu bar (answer to "menu")
 *   {"kind":"popup","menu":"",...}   an item of the open popup menu (answer to "popup"), the
 *                                    same members, the rect of every item
 *   {"kind":"focus","text":n}        the host moved the focus into the web view, the nth time
 *   {"kind":"moved","text":n}        the host told the web view that its window moved, the nth time
 *   {"kind":"controller","text":n}   a controller creation completed, the nth (failed ones too)
 *   {"kind":"done","text":...}       a control line was carried out
 * and with FAKE_WEBVIEW2_CONTROL=<file> it reads the lines that the test appends there, UTF-8,
 * fields separated by tabs:
 *   post <TAB> source <TAB> hex      the page at address source posts the message whose UTF-8
 *                                    bytes are written in hexadecimal (a message may hold any
 *                                    character, line breaks and tabs too)
 *   source <TAB> address             the page's document changes to address
 *   menu                             write the main window's menu bar into the log
 *   popup                            write the open popup menu (the tray's, or one of the bar's)
 *   request <TAB> address            the page asks for the address: the answer is logged as
 *                                    {"kind":"request","text":status}, the status of the host's
 *                                    response, "none" without one, "network" when no filter of
 *                                    the host caught the request
 *   move <TAB> x <TAB> y             move the web view's window to the screen position, as the
 *                                    user's drag does
 *   tray <TAB> message <TAB> event   post to the tray icon's window what the shell posts for a
 *                                    version-4 icon: the callback message (decimal) with the
 *                                    event (decimal) in the low word of lparam; for what a
 *                                    shell reports and Wine's does not (a click on a balloon)
 * With FAKE_WEBVIEW2_NEWEST=<n> the runtime has the interfaces up to ICoreWebView2_n, and with
 * FAKE_WEBVIEW2_FAIL_CONTROLLERS=<n> its first n controller creations fail with E_FAIL.
 * Both run on a timer of the thread that loaded the fake, the program's main thread, the thread
 * on which the host uses the web view: the fake's state needs no lock. */
#include "fake_webview2.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* How often the fake looks at its state and at the control file. */
#define POLL_MILLISECONDS 20
/* The longest control line, line break included; a longer one would stop the reading there. */
#define MAX_LINE 65536

static struct {
    wchar_t log_path[MAX_PATH];
    wchar_t control_path[MAX_PATH];
    int scripts_logged;
    int posted_logged;
    int executed_logged;
    int focus_logged;
    int moved_logged;
    int controllers_logged;
    wchar_t* navigated_logged;
    LONGLONG control_offset;
} remote;

static char* utf8_of(wchar_t const* text)
{
    int const size = WideCharToMultiByte(CP_UTF8, 0, text ? text : L"", -1, NULL, 0, NULL, NULL);
    char* bytes = malloc(size > 0 ? size : 1);
    bytes[0] = '\0';
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text ? text : L"", -1, bytes, size, NULL, NULL);
    return bytes;
}

static wchar_t* wide_of(char const* bytes)
{
    int const size = MultiByteToWideChar(CP_UTF8, 0, bytes, -1, NULL, 0);
    wchar_t* text = malloc((size > 0 ? size : 1) * sizeof(wchar_t));
    text[0] = L'\0';
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes, -1, text, size);
    return text;
}

/* A growing text for one log line. */
struct line {
    char* bytes;
    size_t size;
    size_t capacity;
};

static void line_append(struct line* line, char const* bytes, size_t size)
{
    if (line->size + size + 1 > line->capacity) {
        line->capacity = (line->size + size + 1) * 2;
        line->bytes = realloc(line->bytes, line->capacity);
    }
    memcpy(line->bytes + line->size, bytes, size);
    line->size += size;
    line->bytes[line->size] = '\0';
}

static void line_text(struct line* line, char const* text) { line_append(line, text, strlen(text)); }

static void line_json_string(struct line* line, wchar_t const* text)
{
    char* bytes = utf8_of(text);
    line_text(line, "\"");
    for (unsigned char const* c = (unsigned char const*)bytes; *c; ++c) {
        char escaped[8];
        if (*c == '"' || *c == '\\') {
            escaped[0] = '\\';
            escaped[1] = (char)*c;
            line_append(line, escaped, 2);
        } else if (*c < 0x20) {
            snprintf(escaped, sizeof escaped, "\\u%04x", *c);
            line_text(line, escaped);
        } else {
            line_append(line, (char const*)c, 1);
        }
    }
    line_text(line, "\"");
    free(bytes);
}

static void line_start(struct line* line, char const* kind)
{
    line_text(line, "{\"kind\":\"");
    line_text(line, kind);
    line_text(line, "\"");
}

static void line_member(struct line* line, char const* name, wchar_t const* value)
{
    line_text(line, ",\"");
    line_text(line, name);
    line_text(line, "\":");
    line_json_string(line, value);
}

/* Appends the finished line to the log in one write, so that a reader sees whole lines. */
static void line_write(struct line* line)
{
    line_text(line, "}\n");
    HANDLE file = CreateFileW(remote.log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line->bytes, (DWORD)line->size, &written, NULL);
        CloseHandle(file);
    }
    free(line->bytes);
    *line = (struct line) { 0 };
}

static void log_text(char const* kind, wchar_t const* text)
{
    struct line line = { 0 };
    line_start(&line, kind);
    line_member(&line, "text", text);
    line_write(&line);
}

static void log_new_texts(char const* kind, int* logged, int (*count)(void), wchar_t const* (*get)(int))
{
    /* A new environment starts the fake's lists again. */
    if (count() < *logged)
        *logged = 0;
    for (; *logged < count(); ++*logged)
        log_text(kind, get(*logged));
}

static void log_count(char const* kind, int* logged, int now)
{
    while (*logged < now) {
        wchar_t text[16];
        swprintf(text, 16, L"%d", ++*logged);
        log_text(kind, text);
    }
}

static void log_navigation(void)
{
    wchar_t const* navigated = fake_webview2_navigated();
    if (!*navigated || (remote.navigated_logged && wcscmp(navigated, remote.navigated_logged) == 0))
        return;
    free(remote.navigated_logged);
    remote.navigated_logged = _wcsdup(navigated);
    log_text("navigate", navigated);
}

static BOOL CALLBACK find_menu_window(HWND window, LPARAM found)
{
    if (!GetMenu(window))
        return TRUE;
    *(HWND*)found = window;
    return FALSE;
}

/* An item of a menu; with_rect: where it is on the screen (a bar's item, or an open popup's). */
static void log_menu_item(char const* kind, HWND window, HMENU menu, int index, wchar_t const* menu_name, int with_rect)
{
    wchar_t text[256] = L"";
    MENUITEMINFOW info = { .cbSize = sizeof info, .fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING,
        .dwTypeData = text, .cch = 255 };
    if (!GetMenuItemInfoW(menu, (UINT)index, TRUE, &info))
        return;
    struct line line = { 0 };
    line_start(&line, kind);
    line_member(&line, "menu", menu_name);
    line_member(&line, "text", text);
    char numbers[128];
    snprintf(numbers, sizeof numbers, ",\"grayed\":%d,\"separator\":%d", (info.fState & MFS_GRAYED) ? 1 : 0,
        (info.fType & MFT_SEPARATOR) ? 1 : 0);
    line_text(&line, numbers);
    RECT rect = { 0 };
    if (with_rect && GetMenuItemRect(window, menu, (UINT)index, &rect)) {
        snprintf(numbers, sizeof numbers, ",\"rect\":[%ld,%ld,%ld,%ld]", rect.left, rect.top, rect.right, rect.bottom);
        line_text(&line, numbers);
    }
    line_write(&line);
}

/* Every menu of the bar, then its items; the bar's own items carry their place on the screen. */
static void log_menu_bar(void)
{
    HWND window = NULL;
    EnumThreadWindows(GetCurrentThreadId(), find_menu_window, (LPARAM)&window);
    HMENU bar = window ? GetMenu(window) : NULL;
    int const menus = bar ? GetMenuItemCount(bar) : 0;
    for (int i = 0; i < menus; ++i) {
        wchar_t name[256] = L"";
        GetMenuStringW(bar, (UINT)i, name, 255, MF_BYPOSITION);
        log_menu_item("menu", window, bar, i, L"", 1);
        HMENU submenu = GetSubMenu(bar, i);
        int const items = submenu ? GetMenuItemCount(submenu) : 0;
        for (int j = 0; j < items; ++j)
            log_menu_item("menu", window, submenu, j, name, 0);
    }
}

static BOOL CALLBACK find_popup_window(HWND window, LPARAM found)
{
    wchar_t name[16] = L"";
    if (!IsWindowVisible(window) || !GetClassNameW(window, name, 16) || wcscmp(name, L"#32768") != 0)
        return TRUE;
    *(HWND*)found = window;
    return FALSE;
}

/* The popup menu that the thread shows now: the menu loop runs on this thread and lets its
 * timers through. */
static void log_popup_menu(void)
{
    HWND window = NULL;
    EnumThreadWindows(GetCurrentThreadId(), find_popup_window, (LPARAM)&window);
    HMENU menu = window ? (HMENU)SendMessageW(window, MN_GETHMENU, 0, 0) : NULL;
    int const items = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < items; ++i)
        log_menu_item("popup", NULL, menu, i, L"", 1);
}

/* Decodes hexadecimal digits in place; a malformed pair ends the text there. */
static void decode_hex(char* text)
{
    char* out = text;
    for (char const* in = text; in[0] && in[1]; in += 2) {
        char pair[3] = { in[0], in[1], '\0' };
        char* end = NULL;
        unsigned long const byte = strtoul(pair, &end, 16);
        if (end != pair + 2)
            break;
        *out++ = (char)byte;
    }
    *out = '\0';
}

static BOOL CALLBACK find_tray_window(HWND window, LPARAM found)
{
    wchar_t name[256] = L"";
    int const length = GetClassNameW(window, name, 256);
    if (length < 5 || wcscmp(name + length - 5, L"-tray") != 0)
        return TRUE;
    *(HWND*)found = window;
    return FALSE;
}

static void post_tray_event(wchar_t const* message, wchar_t const* event)
{
    HWND window = NULL;
    EnumThreadWindows(GetCurrentThreadId(), find_tray_window, (LPARAM)&window);
    /* The icon's number is in the high word: the backend gives each window one icon, number 1. */
    if (window)
        PostMessageW(window, (UINT)wcstoul(message, NULL, 10), 0, MAKELPARAM(wcstoul(event, NULL, 10), 1));
}

static void log_request(wchar_t const* address)
{
    int status = 0;
    wchar_t const* headers = NULL;
    unsigned long size = 0;
    int const answered = fake_webview2_request(address, L"GET", &status, &headers, NULL, 0, &size);
    wchar_t text[16];
    if (answered > 0)
        swprintf(text, 16, L"%d", status);
    else
        wcscpy(text, answered == 0 ? L"none" : L"network");
    log_text("request", text);
}

static void run_control_line(char* text)
{
    char* fields[3] = { text, NULL, NULL };
    for (int i = 1; i < 3; ++i) {
        char* tab = fields[i - 1] ? strchr(fields[i - 1], '\t') : NULL;
        if (tab) {
            *tab = '\0';
            fields[i] = tab + 1;
        }
    }
    if (strcmp(fields[0], "post") == 0 && fields[2])
        decode_hex(fields[2]);
    wchar_t* command = wide_of(fields[0]);
    wchar_t* first = wide_of(fields[1] ? fields[1] : "");
    wchar_t* second = wide_of(fields[2] ? fields[2] : "");
    if (wcscmp(command, L"post") == 0)
        fake_webview2_post(first, second);
    else if (wcscmp(command, L"source") == 0)
        fake_webview2_set_source(first);
    else if (wcscmp(command, L"menu") == 0)
        log_menu_bar();
    else if (wcscmp(command, L"popup") == 0)
        log_popup_menu();
    else if (wcscmp(command, L"request") == 0)
        log_request(first);
    else if (wcscmp(command, L"move") == 0 && fake_webview2_parent())
        SetWindowPos(fake_webview2_parent(), NULL, (int)wcstol(first, NULL, 10), (int)wcstol(second, NULL, 10), 0, 0,
            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    else if (wcscmp(command, L"tray") == 0)
        post_tray_event(first, second);
    log_text("done", command);
    free(command);
    free(first);
    free(second);
}

/* Carries out the whole lines that were appended to the control file since the last look. */
static void run_control_lines(void)
{
    HANDLE file = CreateFileW(remote.control_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    static char buffer[MAX_LINE];
    LARGE_INTEGER offset = { .QuadPart = remote.control_offset };
    DWORD read = 0;
    if (SetFilePointerEx(file, offset, NULL, FILE_BEGIN) && ReadFile(file, buffer, sizeof buffer - 1, &read, NULL)) {
        DWORD start = 0;
        for (DWORD i = 0; i < read; ++i) {
            if (buffer[i] != '\n')
                continue;
            buffer[i] = '\0';
            if (i > start && buffer[i - 1] == '\r')
                buffer[i - 1] = '\0';
            run_control_line(buffer + start);
            start = i + 1;
        }
        remote.control_offset += start;
    }
    CloseHandle(file);
}

static void CALLBACK poll(HWND window, UINT message, UINT_PTR timer, DWORD time)
{
    (void)window;
    (void)message;
    (void)timer;
    (void)time;
    log_new_texts("script", &remote.scripts_logged, fake_webview2_script_count, fake_webview2_script);
    log_navigation();
    log_new_texts("execute", &remote.executed_logged, fake_webview2_executed_count, fake_webview2_executed);
    log_new_texts("posted", &remote.posted_logged, fake_webview2_posted_count, fake_webview2_posted);
    log_count("focus", &remote.focus_logged, fake_webview2_focus_moves());
    log_count("moved", &remote.moved_logged, fake_webview2_position_notices());
    log_count("controller", &remote.controllers_logged, fake_webview2_controllers() + fake_webview2_failed_controllers());
    if (remote.control_path[0])
        run_control_lines();
}

static int environment_path(wchar_t const* name, wchar_t* path)
{
    DWORD const length = GetEnvironmentVariableW(name, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        path[0] = L'\0';
        return 0;
    }
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    (void)module;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    /* The host loads the fake on its main thread, which runs the message loop: the thread timer
     * fires there. */
    wchar_t number[16];
    DWORD const newest = GetEnvironmentVariableW(L"FAKE_WEBVIEW2_NEWEST", number, 16);
    if (newest > 0 && newest < 16)
        fake_webview2_set_version((int)wcstol(number, NULL, 10));
    DWORD const failures = GetEnvironmentVariableW(L"FAKE_WEBVIEW2_FAIL_CONTROLLERS", number, 16);
    if (failures > 0 && failures < 16)
        fake_webview2_fail_controllers((int)wcstol(number, NULL, 10), E_FAIL);
    if (environment_path(L"FAKE_WEBVIEW2_LOG", remote.log_path)) {
        environment_path(L"FAKE_WEBVIEW2_CONTROL", remote.control_path);
        SetTimer(NULL, 0, POLL_MILLISECONDS, poll);
    }
    return TRUE;
}
