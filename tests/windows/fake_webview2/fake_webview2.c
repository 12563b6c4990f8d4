/* A fake WebView2 loader for the backend's tests: see fake_webview2.h for what it models. */
#define COBJMACROS
#include "fake_webview2.h"

#include <WebView2.h>
#include <shlwapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* Caps each list of texts. Once a list holds 64 entries, texts_add drops further ones without a
   sign, so a count read back stops at 64 however many calls the host made. */
#define MAX_TEXTS 64

/* A fixed-size list that owns copies of its texts. The entries from 0 to count - 1 are heap
   strings; those beyond are left over and must not be read. */
struct texts {
    int count;
    wchar_t* items[MAX_TEXTS];
};

/* Copies the text, so the caller's string may go away after the call. A null text is stored as an
   empty string, which keeps the entry in the count. */
static void texts_add(struct texts* list, wchar_t const* text)
{
    if (list->count < MAX_TEXTS)
        list->items[list->count++] = _wcsdup(text ? text : L"");
}

/* Gives null for an index outside the list. The pointer belongs to the list and is valid until
   texts_clear runs on it. */
static wchar_t const* texts_get(struct texts const* list, int index)
{
    return index >= 0 && index < list->count ? list->items[index] : NULL;
}

/* Frees the copies but leaves the old pointers in place: resetting the count is what keeps
   texts_get and a second clear away from them. */
static void texts_clear(struct texts* list)
{
    for (int i = 0; i < list->count; ++i)
        free(list->items[i]);
    list->count = 0;
}

/* Returns the new value for the caller to store in place of the old one. The old string is freed
   first, so the new text must not point into it. A null old value is fine, because free ignores
   it, and a null text becomes an empty string. */
static wchar_t* replace_text(wchar_t* old, wchar_t const* text)
{
    free(old);
    return _wcsdup(text ? text : L"");
}

/* Copies a text for an out parameter of a COM getter. By COM's convention the receiver frees such
   a string with CoTaskMemFree, so it has to come from CoTaskMemAlloc and not from malloc. The text
   must not be null; a failed allocation gives null. */
static LPWSTR task_memory_copy(wchar_t const* text)
{
    /* Counts the terminator too: with the two-byte wchar_t of Windows, a text of two characters
       takes (2 + 1) * 2 = 6 bytes. */
    size_t const size = (wcslen(text) + 1) * sizeof(wchar_t);
    LPWSTR copy = CoTaskMemAlloc(size);
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

/* Every fake object is one of these: a table pointer, the interface it answers for, and the
 * references that the host holds on it. */
struct object {
    /* Must stay the first member. A COM interface pointer points at a pointer to the method table,
       so the address of this struct serves as the interface pointer, and the methods cast it back. */
    void* table;
    /* Besides IUnknown, the one interface that query_interface accepts for this object. */
    IID const* interface_id;
    char const* name;
    /* Starts at 0, not at 1: the fake itself holds no reference, so whatever is counted here
       belongs to the host, or to request arguments that keep a response. */
    LONG references;
    /* Nonzero while the object is in references.items, so that it is listed there once at most. */
    int tracked;
};

/* The objects handed out so far, and what went wrong with their counts. */
#define MAX_TRACKED 256
/* Faults are noted at the moment they happen, while objects still held are looked up only when the
   report is asked for. The items are borrowed pointers, so an object on the stack has to leave the
   list before its function returns. */
static struct {
    struct object* items[MAX_TRACKED];
    int count;
    struct texts faults;
    /* The last report built by fake_webview2_reference_faults, kept here because its caller
       receives a bare pointer and does not free it. */
    wchar_t* report;
} references;

/* Adds a line made of the object's name and the fault, such as "view released too often". The
   names are narrow strings, hence %hs in a wide format. */
static void reference_fault(char const* name, char const* what)
{
    wchar_t text[160];
    swprintf(text, 160, L"%hs %hs", name, what);
    texts_add(&references.faults, text);
}

/* Follows an object's count from now on: one that a completion handler is given, which its
 * receiver must add a reference to if it keeps it. */
static void track(struct object* object)
{
    /* With 256 objects in the list, a further one is still counted, and releasing it too often is
       still noted, but it cannot show up among those held at the end. */
    if (!object->tracked && references.count < MAX_TRACKED) {
        object->tracked = 1;
        references.items[references.count++] = object;
    }
}

/* Hands an object out with one reference for its receiver. */
static void* hand_out(struct object* object)
{
    track(object);
    ++object->references;
    return object;
}

/* An object that lives only while an event is raised: the host must have let it go by then. */
static void check_let_go(struct object* object)
{
    /* Adds one fault however many references are left over: an object still held three times gives
       a single line. */
    if (object->references > 0)
        reference_fault(object->name, "never released");
    /* The arguments of some events are static objects used again for the next event. Starting over
       from 0 keeps one leak from being reported at each later event. */
    object->references = 0;
    /* Takes the object out by moving the last entry into its place: removing A from A, B, C leaves
       C, B. The moved entry is not looked at again, which is fine since an object is listed once
       at most. Without this, the list would keep pointers to arguments that lived on a stack
       frame. */
    for (int i = 0; i < references.count; ++i) {
        if (references.items[i] == object)
            references.items[i] = references.items[--references.count];
    }
    /* Lets a static object be tracked afresh when the next event hands it out. */
    object->tracked = 0;
}

/* The QueryInterface shared by the fake's objects. It knows IUnknown and the object's own
   interface. Success counts a reference that the host must release; failure sets the out pointer
   to null, as COM requires. */
static HRESULT STDMETHODCALLTYPE query_interface(struct object* self, REFIID requested, void** out)
{
    if (IsEqualIID(requested, &IID_IUnknown) || IsEqualIID(requested, self->interface_id)) {
        *out = hand_out(self);
        return S_OK;
    }
    *out = NULL;
    return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE add_reference(struct object* self)
{
    return (ULONG)++self->references;
}

/* Only counts. Reaching 0 frees nothing, because the objects are static, live on the stack of the
   function that raises an event, or are meant to stay readable. That also lets a release too many
   be noted instead of touching freed memory. */
static ULONG STDMETHODCALLTYPE release(struct object* self)
{
    if (self->references <= 0) {
        /* The count stays at 0 here, so each surplus release adds a fault of its own and a later
           AddRef still counts up from 0. */
        reference_fault(self->name, "released too often");
        return 0;
    }
    return (ULONG)--self->references;
}

/* Fills the three IUnknown slots that begin each method table. The casts work because the
   interface pointers given out by this fake are addresses of a struct object. A table may name
   .QueryInterface again after this macro: in C the later initializer for the same member wins. */
#define UNKNOWN_SLOTS(type)                                                                           \
    .QueryInterface = (HRESULT(STDMETHODCALLTYPE*)(type*, REFIID, void**))query_interface,            \
    .AddRef = (ULONG(STDMETHODCALLTYPE*)(type*))add_reference,                                        \
    .Release = (ULONG(STDMETHODCALLTYPE*)(type*))release

/* Initializer for an object that nobody holds and that is not tracked yet. Structs built around an
   object use it for their first member. */
#define OBJECT(table, iid, name) { (table), (iid), (name), 0, 0 }

/* The state of the one fake web view. */
static struct {
    /* Set at each creation of an environment, and compared by ON_CREATING_THREAD. Before the first
       creation it is 0, which is no thread's id, so the checked methods refuse every caller. */
    DWORD creating_thread;
    wchar_t* user_data_folder;
    /* There is room for one filter: a newly added one replaces the one before it. */
    wchar_t* filter;
    unsigned filter_kinds;
    /* The address last passed to Navigate, set at once. The source below follows only when the
       navigation commits. */
    wchar_t* navigated;
    /* Null until a navigation commits or a test sets it; get_Source then answers about:blank. */
    wchar_t* source;
    /* These three lists start empty again with each new environment, so their indexes count from
       the latest creation. */
    struct texts scripts;
    struct texts posted;
    struct texts executed;
    /* Scripts run without a completion handler. Unlike the list of executed scripts, this count
       goes on across environments. */
    int executed_without_handler;
    /* The slots for handlers hold one reference each, and one handler each: adding a second
       handler for an event replaces the first. */
    ICoreWebView2WebResourceRequestedEventHandler* resource_handler;
    ICoreWebView2WebMessageReceivedEventHandler* message_handler;
    ICoreWebView2SourceChangedEventHandler* source_handler;
    ICoreWebView2AcceleratorKeyPressedEventHandler* key_handler;
    HWND parent;
    RECT bounds;
    int visible;
    int focus_moves;
    int position_notices;
    /* Packed as 0xAARRGGBB; the starting value is opaque white. */
    unsigned background;
    int closed;
    /* Works once: the next creation fails and resets it. */
    int runtime_lost;
    /* The highest interface version that the view and the controller admit to. At 14, a query for
       ICoreWebView2_14 succeeds and one for ICoreWebView2_22 gets E_NOINTERFACE. */
    int newest;
    /* How many of the coming creations are still to fail, with the result stored next to it. It
       counts down, so creations succeed again by themselves once it reaches 0. */
    int environment_failures;
    HRESULT environment_failure;
    int controller_failures;
    HRESULT controller_failure;
    /* Counts the creations that were accepted, including those whose completion handler is later
       given a failure. */
    int environments;
    int controllers;
    int failed_controllers;
    /* Raised by one as each navigation starts. The content loading and completed arguments read it
       from here when asked, so they report the id of the navigation that started last. */
    UINT64 navigation_id;
} fake = { .newest = 24, .background = 0xFFFFFFFF };

/* Returns from the method that uses it, so it must come before any change to the state: a call
   from another thread leaves no trace but its error code. */
#define ON_CREATING_THREAD()                                                                          \
    do {                                                                                              \
        if (GetCurrentThreadId() != fake.creating_thread)                                             \
            return RPC_E_WRONG_THREAD;                                                                \
    } while (0)

/* Work that the runtime does later, from the creating thread's message loop: one posted message
 * to the fake's message window for each piece, run in posting order. */
enum task_kind {
    TASK_ENVIRONMENT_CREATED,
    TASK_CONTROLLER_CREATED,
    TASK_SCRIPT_ADDED,
    TASK_SCRIPT_RUN,
    TASK_NAVIGATION_STARTING,
    TASK_NAVIGATION_COMMITTED,
    TASK_CONTENT_LOADING,
    TASK_DOM_CONTENT_LOADED,
    TASK_NAVIGATION_COMPLETED,
};

/* One piece of pending work. It holds a reference on its handler and owns its text. For a
   completed navigation the result field carries a web error status, not an HRESULT, and the
   navigation tasks have no handler of their own: they use whichever is registered when they run. */
struct task {
    enum task_kind kind;
    IUnknown* handler;
    HRESULT result;
    wchar_t* text;
    struct task* next;
};

/* A singly linked queue: taken from at first, added to at last. Both are null when it is empty. */
static struct {
    HWND window;
    struct task* first;
    struct task* last;
} tasks;

#define TASK_MESSAGE (WM_APP + 1)

static void run_task(struct task*);

/* Each message stands for one task but carries no pointer to it: the procedure takes whatever is
   first in the queue, which gives the posting order. */
static LRESULT CALLBACK task_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message != TASK_MESSAGE)
        return DefWindowProcW(window, message, wparam, lparam);
    struct task* task = tasks.first;
    if (!task)
        return 0;
    /* The task leaves the queue before it runs. Its handler may call the fake and queue more work,
       or pump messages and enter this procedure again, and must then find a consistent queue
       without the running task in it. */
    tasks.first = task->next;
    if (!tasks.first)
        tasks.last = NULL;
    run_task(task);
    /* Balances the reference taken in later, once the handler's call has returned. */
    if (task->handler)
        IUnknown_Release(task->handler);
    free(task->text);
    free(task);
    return 0;
}

/* Queues a task and posts a message for it, so that the host's completion handler runs from a
   message loop after the current call has returned, not inside it. The text is copied. */
static void later(enum task_kind kind, IUnknown* handler, HRESULT result, wchar_t const* text)
{
    /* The window is made at first use and kept. Windows delivers its messages to the thread that
       made it, so that thread has to run the message loop or call fake_webview2_settle. */
    if (!tasks.window) {
        WNDCLASSW window_class = { .lpfnWndProc = task_window_procedure, .hInstance = GetModuleHandleW(NULL),
            .lpszClassName = L"fake_webview2_tasks" };
        RegisterClassW(&window_class);
        tasks.window = CreateWindowExW(0, L"fake_webview2_tasks", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
            GetModuleHandleW(NULL), NULL);
    }
    struct task* task = calloc(1, sizeof *task);
    task->kind = kind;
    task->handler = handler;
    /* The host may let go of its handler as soon as its call returns, so the task needs a
       reference that lasts until it has run. */
    if (handler)
        IUnknown_AddRef(handler);
    task->result = result;
    task->text = text ? _wcsdup(text) : NULL;
    if (tasks.last)
        tasks.last->next = task;
    else
        tasks.first = task;
    tasks.last = task;
    PostMessageW(tasks.window, TASK_MESSAGE, 0, 0);
}

/* Runs the pending work without a real message loop. Tasks that a handler queues meanwhile are run
   too, since the loop ends only when no task message is left. The range given to PeekMessageW
   leaves other messages alone. Before the first task there is no window and nothing to do. */
void fake_webview2_settle(void)
{
    MSG message;
    while (tasks.window && PeekMessageW(&message, tasks.window, TASK_MESSAGE, TASK_MESSAGE, PM_REMOVE))
        DispatchMessageW(&message);
}

/* Adds the new reference before releasing the old one: if the host registers the same handler
   again, its count does not fall to 0 in between. A null handler simply empties the slot. */
static void keep_handler(IUnknown** slot, IUnknown* handler, EventRegistrationToken* token)
{
    if (handler)
        IUnknown_AddRef(handler);
    if (*slot)
        IUnknown_Release(*slot);
    *slot = handler;
    /* One token value does for every event, because the remove methods ignore the token and empty
       the slot of their event. */
    token->value = 1;
}

/* Does nothing for an empty slot, so removing a handler twice is harmless. */
static void drop_handler(IUnknown** slot)
{
    if (*slot)
        IUnknown_Release(*slot);
    *slot = NULL;
}

/* Settings: only the developer tools switch is asked for. */
static HRESULT STDMETHODCALLTYPE settings_put_dev_tools(ICoreWebView2Settings* self, BOOL enabled)
{
    (void)self;
    (void)enabled;
    return S_OK;
}

static ICoreWebView2SettingsVtbl settings_table = {
    UNKNOWN_SLOTS(ICoreWebView2Settings),
    .put_AreDevToolsEnabled = settings_put_dev_tools,
};
static struct object settings = OBJECT(&settings_table, &IID_ICoreWebView2Settings, "settings");

/* The web view. */
static struct object view;
/* A tentative definition, like the one for the view: the code above the method tables needs the
   addresses, and the full definitions with initializers follow once the tables are declared. */
static struct object later_view;

/* Each call hands out one more reference on the same settings object, so the host must release as
   often as it asks. */
static HRESULT STDMETHODCALLTYPE view_get_settings(ICoreWebView2* self, ICoreWebView2Settings** out)
{
    (void)self;
    ON_CREATING_THREAD();
    *out = hand_out(&settings);
    return S_OK;
}

/* Records the script but runs nothing. The handler, if there is one, later gets S_OK and the fixed
   id "script", the same for every script added. */
static HRESULT STDMETHODCALLTYPE view_add_script(ICoreWebView2* self, LPCWSTR script,
    ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
{
    (void)self;
    ON_CREATING_THREAD();
    texts_add(&fake.scripts, script);
    if (handler)
        later(TASK_SCRIPT_ADDED, (IUnknown*)handler, S_OK, L"script");
    return S_OK;
}

static ICoreWebView2SourceChangedEventArgsVtbl source_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2SourceChangedEventArgs),
};
static struct object source_arguments = OBJECT(&source_arguments_table, &IID_ICoreWebView2SourceChangedEventArgs,
    "source changed arguments");

/* Raises the event at once, on the caller's thread. The source is stored first, so a handler that
   calls get_Source sees the new address. Tests may call it directly, and the commit step of a
   navigation uses it too. */
void fake_webview2_set_source(wchar_t const* address)
{
    fake.source = replace_text(fake.source, address);
    if (fake.source_handler)
        ICoreWebView2SourceChangedEventHandler_Invoke(fake.source_handler, (ICoreWebView2*)&view,
            (ICoreWebView2SourceChangedEventArgs*)&source_arguments);
    check_let_go(&source_arguments);
}

/* Navigate: the navigation's events come later, one by one. */
static HRESULT STDMETHODCALLTYPE view_navigate(ICoreWebView2* self, LPCWSTR uri)
{
    (void)self;
    ON_CREATING_THREAD();
    fake.navigated = replace_text(fake.navigated, uri);
    later(TASK_NAVIGATION_STARTING, NULL, S_OK, uri);
    later(TASK_NAVIGATION_COMMITTED, NULL, S_OK, uri);
    later(TASK_CONTENT_LOADING, NULL, S_OK, NULL);
    later(TASK_DOM_CONTENT_LOADED, NULL, S_OK, NULL);
    /* The status "unknown" is how a success is told here: navigation_completed_is_success compares
       with it. It travels in the task's result field and is cast back when the task runs. */
    later(TASK_NAVIGATION_COMPLETED, NULL, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, NULL);
    return S_OK;
}

/* Between Navigate and the commit task this still gives the previous address. The host frees the
   returned string. */
static HRESULT STDMETHODCALLTYPE view_get_source(ICoreWebView2* self, LPWSTR* out)
{
    (void)self;
    ON_CREATING_THREAD();
    *out = task_memory_copy(fake.source ? fake.source : L"about:blank");
    return S_OK;
}

/* No script is run: the text is recorded, and a handler later receives the JSON text null as its
   result. A call without a handler is only counted. */
static HRESULT STDMETHODCALLTYPE view_execute_script(ICoreWebView2* self, LPCWSTR script,
    ICoreWebView2ExecuteScriptCompletedHandler* handler)
{
    (void)self;
    ON_CREATING_THREAD();
    texts_add(&fake.executed, script);
    if (handler)
        later(TASK_SCRIPT_RUN, (IUnknown*)handler, S_OK, L"null");
    else
        ++fake.executed_without_handler;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE view_post_string(ICoreWebView2* self, LPCWSTR text)
{
    (void)self;
    ON_CREATING_THREAD();
    texts_add(&fake.posted, text);
    return S_OK;
}

/* Generates the add and remove methods of one event whose handler sits in a slot of `fake`. The
   cast to IUnknown** lets keep_handler and drop_handler serve handlers of different types, since
   they need only AddRef and Release. */
#define VIEW_EVENT(add, remove, handler_type, slot)                                                        \
    static HRESULT STDMETHODCALLTYPE add(ICoreWebView2* self, handler_type* handler, EventRegistrationToken* token) \
    {                                                                                                       \
        (void)self;                                                                                         \
        ON_CREATING_THREAD();                                                                               \
        keep_handler((IUnknown**)&fake.slot, (IUnknown*)handler, token);                                    \
        return S_OK;                                                                                        \
    }                                                                                                       \
    static HRESULT STDMETHODCALLTYPE remove(ICoreWebView2* self, EventRegistrationToken token)              \
    {                                                                                                       \
        (void)self;                                                                                         \
        (void)token;                                                                                        \
        ON_CREATING_THREAD();                                                                               \
        drop_handler((IUnknown**)&fake.slot);                                                               \
        return S_OK;                                                                                        \
    }

VIEW_EVENT(view_add_message, view_remove_message, ICoreWebView2WebMessageReceivedEventHandler, message_handler)
VIEW_EVENT(view_add_resource, view_remove_resource, ICoreWebView2WebResourceRequestedEventHandler, resource_handler)
VIEW_EVENT(view_add_source, view_remove_source, ICoreWebView2SourceChangedEventHandler, source_handler)

static void set_filter(LPCWSTR uri, unsigned kinds)
{
    fake.filter = replace_text(fake.filter, uri);
    fake.filter_kinds = kinds;
}

/* A filter added the old way is stored with no source kinds, which filter_matches takes as
   "requests from the page only". The resource context is ignored. */
static HRESULT STDMETHODCALLTYPE view_add_filter(ICoreWebView2* self, LPCWSTR const uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
{
    (void)self;
    (void)context;
    ON_CREATING_THREAD();
    set_filter(uri, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE);
    return S_OK;
}

/* Reached only through the later view's table, so a host sees it only if fake_webview2_set_version
   allows version 22 or higher. */
static HRESULT STDMETHODCALLTYPE view_add_filter_with_kinds(ICoreWebView2_22* self, LPCWSTR const uri,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds)
{
    (void)self;
    (void)context;
    ON_CREATING_THREAD();
    set_filter(uri, (unsigned)kinds);
    return S_OK;
}

/* Declared ahead because the view's table names them, while their bodies need `events` and the
   later view, which are defined further down. */
static HRESULT STDMETHODCALLTYPE view_query_interface(ICoreWebView2* self, REFIID requested, void** out);
static HRESULT STDMETHODCALLTYPE view_add_process_failed(ICoreWebView2* self, ICoreWebView2ProcessFailedEventHandler* handler,
    EventRegistrationToken* token);
static HRESULT STDMETHODCALLTYPE view_remove_process_failed(ICoreWebView2* self, EventRegistrationToken token);
static HRESULT STDMETHODCALLTYPE view_add_navigation_starting(ICoreWebView2* self,
    ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token);
static HRESULT STDMETHODCALLTYPE view_remove_navigation_starting(ICoreWebView2* self, EventRegistrationToken token);
static HRESULT STDMETHODCALLTYPE view_add_content_loading(ICoreWebView2* self, ICoreWebView2ContentLoadingEventHandler* handler,
    EventRegistrationToken* token);
static HRESULT STDMETHODCALLTYPE view_remove_content_loading(ICoreWebView2* self, EventRegistrationToken token);
static HRESULT STDMETHODCALLTYPE view_add_navigation_completed(ICoreWebView2* self,
    ICoreWebView2NavigationCompletedEventHandler* handler, EventRegistrationToken* token);
static HRESULT STDMETHODCALLTYPE view_remove_navigation_completed(ICoreWebView2* self, EventRegistrationToken token);
static HRESULT STDMETHODCALLTYPE view_add_permission(ICoreWebView2* self, ICoreWebView2PermissionRequestedEventHandler* handler,
    EventRegistrationToken* token);
static HRESULT STDMETHODCALLTYPE view_remove_permission(ICoreWebView2* self, EventRegistrationToken token);

static ICoreWebView2Vtbl view_table = {
    UNKNOWN_SLOTS(ICoreWebView2),
    /* The view's own: it answers for the newer interfaces too (further below). */
    .QueryInterface = view_query_interface,
    .add_ProcessFailed = view_add_process_failed,
    .remove_ProcessFailed = view_remove_process_failed,
    .add_NavigationStarting = view_add_navigation_starting,
    .remove_NavigationStarting = view_remove_navigation_starting,
    .add_ContentLoading = view_add_content_loading,
    .remove_ContentLoading = view_remove_content_loading,
    .add_NavigationCompleted = view_add_navigation_completed,
    .remove_NavigationCompleted = view_remove_navigation_completed,
    .add_PermissionRequested = view_add_permission,
    .remove_PermissionRequested = view_remove_permission,
    .get_Settings = view_get_settings,
    .AddScriptToExecuteOnDocumentCreated = view_add_script,
    .Navigate = view_navigate,
    .get_Source = view_get_source,
    .ExecuteScript = view_execute_script,
    .PostWebMessageAsString = view_post_string,
    .add_WebMessageReceived = view_add_message,
    .remove_WebMessageReceived = view_remove_message,
    .add_WebResourceRequested = view_add_resource,
    .remove_WebResourceRequested = view_remove_resource,
    .AddWebResourceRequestedFilter = view_add_filter,
    .add_SourceChanged = view_add_source,
    .remove_SourceChanged = view_remove_source,
};
/* Its interface is the oldest one. Queries for newer ones are caught by view_query_interface
   before the shared query_interface compares with this id. */
static struct object view = OBJECT(&view_table, &IID_ICoreWebView2, "view");

/* The controller. */
static HRESULT STDMETHODCALLTYPE controller_query_interface(ICoreWebView2Controller2* self, REFIID requested, void** out)
{
    if (IsEqualIID(requested, &IID_ICoreWebView2Controller2) && fake.newest >= 2) {
        *out = hand_out((struct object*)self);
        return S_OK;
    }
    return query_interface((struct object*)self, requested, out);
}

static HRESULT STDMETHODCALLTYPE controller_put_bounds(ICoreWebView2Controller2* self, RECT bounds)
{
    (void)self;
    ON_CREATING_THREAD();
    fake.bounds = bounds;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_put_visible(ICoreWebView2Controller2* self, BOOL visible)
{
    (void)self;
    ON_CREATING_THREAD();
    fake.visible = visible != FALSE;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_move_focus(ICoreWebView2Controller2* self, COREWEBVIEW2_MOVE_FOCUS_REASON reason)
{
    (void)self;
    (void)reason;
    ON_CREATING_THREAD();
    ++fake.focus_moves;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_notify_position(ICoreWebView2Controller2* self)
{
    (void)self;
    ON_CREATING_THREAD();
    ++fake.position_notices;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_put_background(ICoreWebView2Controller2* self, COREWEBVIEW2_COLOR colour)
{
    (void)self;
    ON_CREATING_THREAD();
    /* Packs the colour as 0xAARRGGBB: A 255, R 0x12, G 0x34, B 0x56 give 0xFF123456. The casts
       come before the shifts because a byte would be promoted to int, where 255 << 24 does not
       fit. */
    fake.background = ((unsigned)colour.A << 24) | ((unsigned)colour.R << 16) | ((unsigned)colour.G << 8) | colour.B;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_add_key(ICoreWebView2Controller2* self,
    ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token)
{
    (void)self;
    ON_CREATING_THREAD();
    keep_handler((IUnknown**)&fake.key_handler, (IUnknown*)handler, token);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_remove_key(ICoreWebView2Controller2* self, EventRegistrationToken token)
{
    (void)self;
    (void)token;
    ON_CREATING_THREAD();
    drop_handler((IUnknown**)&fake.key_handler);
    return S_OK;
}

/* Only notes the call. Handlers stay registered and keep their references until the host removes
   them, so a host that forgets to can be noticed. */
static HRESULT STDMETHODCALLTYPE controller_close(ICoreWebView2Controller2* self)
{
    (void)self;
    ON_CREATING_THREAD();
    fake.closed = 1;
    return S_OK;
}

/* A reference for the host with every call, on the one view there is. */
static HRESULT STDMETHODCALLTYPE controller_get_view(ICoreWebView2Controller2* self, ICoreWebView2** out)
{
    (void)self;
    ON_CREATING_THREAD();
    *out = hand_out(&view);
    return S_OK;
}

static ICoreWebView2Controller2Vtbl controller_table = {
    UNKNOWN_SLOTS(ICoreWebView2Controller2),
    .QueryInterface = controller_query_interface,
    .put_Bounds = controller_put_bounds,
    .put_IsVisible = controller_put_visible,
    .MoveFocus = controller_move_focus,
    .NotifyParentWindowPositionChanged = controller_notify_position,
    .put_DefaultBackgroundColor = controller_put_background,
    .add_AcceleratorKeyPressed = controller_add_key,
    .remove_AcceleratorKeyPressed = controller_remove_key,
    .Close = controller_close,
    .get_CoreWebView2 = controller_get_view,
};
/* Its id is that of the first interface, though its table is of the second: a plain
   ICoreWebView2Controller query thus works for every version, and the second depends on
   fake.newest. */
static struct object controller = OBJECT(&controller_table, &IID_ICoreWebView2Controller, "controller");

/* Responses that the host makes. */
struct response {
    /* First, so that the interface pointer given to the host can be cast back to the whole struct.
       The other structs that begin with a base rely on the same thing. */
    struct object base;
    IStream* content;
    int status;
    wchar_t* headers;
};

static ICoreWebView2WebResourceResponseVtbl response_table = {
    UNKNOWN_SLOTS(ICoreWebView2WebResourceResponse),
};

/* The environment. */
static HRESULT STDMETHODCALLTYPE environment_create_controller(ICoreWebView2Environment* self, HWND parent,
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
{
    (void)self;
    ON_CREATING_THREAD();
    if (!handler)
        return E_POINTER;
    /* Stored even when this creation is going to fail. */
    fake.parent = parent;
    HRESULT result = S_OK;
    /* A planned failure is decided now but told later: this call still returns S_OK and the
       handler receives the failure. With a count of 2, the first two calls lead to failures and
       the third succeeds. */
    if (fake.controller_failures > 0) {
        --fake.controller_failures;
        result = fake.controller_failure;
    }
    later(TASK_CONTROLLER_CREATED, (IUnknown*)handler, result, NULL);
    return S_OK;
}

/* Makes a response on the heap, since the host keeps it beyond this call, and takes its own
   reference on the content stream. The headers are copied; the reason phrase is dropped. */
static HRESULT STDMETHODCALLTYPE environment_create_response(ICoreWebView2Environment* self, IStream* content, int status,
    LPCWSTR reason, LPCWSTR headers, ICoreWebView2WebResourceResponse** out)
{
    (void)self;
    (void)reason;
    ON_CREATING_THREAD();
    struct response* response = calloc(1, sizeof *response);
    response->base.table = &response_table;
    response->base.interface_id = &IID_ICoreWebView2WebResourceResponse;
    response->base.name = "response";
    response->content = content;
    if (content)
        IStream_AddRef(content);
    response->status = status;
    response->headers = _wcsdup(headers ? headers : L"");
    *out = hand_out(&response->base);
    return S_OK;
}

static ICoreWebView2EnvironmentVtbl environment_table = {
    UNKNOWN_SLOTS(ICoreWebView2Environment),
    .CreateCoreWebView2Controller = environment_create_controller,
    .CreateWebResourceResponse = environment_create_response,
};
static struct object environment = OBJECT(&environment_table, &IID_ICoreWebView2Environment, "environment");

/* Stands in for the loader's entry point. An accepted call makes the calling thread the one that
   the checked methods insist on, empties the recordings of the previous environment, and leaves
   the answer to a task. Handlers, the filter and the running counts are not reset. */
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder,
    PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
{
    (void)browser_folder;
    (void)options;
    /* A lost runtime is reported by the return value itself: no handler is called, no environment
       is counted, and the recordings of the last environment stay. The flag is cleared, so the
       next attempt gets through. */
    if (fake.runtime_lost) {
        fake.runtime_lost = 0;
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    if (!handler)
        return E_POINTER;
    fake.creating_thread = GetCurrentThreadId();
    fake.user_data_folder = replace_text(fake.user_data_folder, user_data_folder);
    ++fake.environments;
    texts_clear(&fake.scripts);
    texts_clear(&fake.posted);
    texts_clear(&fake.executed);
    fake.navigated = replace_text(fake.navigated, L"");
    fake.closed = 0;
    HRESULT result = S_OK;
    /* Unlike the lost runtime, this failure reaches the host through its completion handler, after
       this function has returned S_OK. */
    if (fake.environment_failures > 0) {
        --fake.environment_failures;
        result = fake.environment_failure;
    }
    later(TASK_ENVIRONMENT_CREATED, (IUnknown*)handler, result, NULL);
    return S_OK;
}

/* The events of the web view's later interfaces and those that tell of navigations and failed
 * processes. The newer interfaces are one more object whose table begins with the view's own. */
static struct {
    /* Each slot holds a reference on at most one handler, under the same rules as those in `fake`.
       Creating an environment does not empty them. */
    ICoreWebView2ProcessFailedEventHandler* process_failed_handler;
    ICoreWebView2NavigationStartingEventHandler* navigation_starting_handler;
    ICoreWebView2ContentLoadingEventHandler* content_loading_handler;
    ICoreWebView2NavigationCompletedEventHandler* navigation_completed_handler;
    ICoreWebView2DOMContentLoadedEventHandler* dom_content_loaded_handler;
    ICoreWebView2ServerCertificateErrorDetectedEventHandler* certificate_handler;
    ICoreWebView2NotificationReceivedEventHandler* notification_handler;
    ICoreWebView2PermissionRequestedEventHandler* permission_handler;
    /* Both counts go on for the life of the process; nothing here sets them back. */
    int notifications_shown;
    int notifications_clicked;
} events;

/* The add_ and remove_ methods of one event: its handler kept in a slot of `events`. */
#define EVENT_METHODS(add, remove, self_type, handler_type, slot)                                          \
    static HRESULT STDMETHODCALLTYPE add(self_type* self, handler_type* handler, EventRegistrationToken* token) \
    {                                                                                                       \
        (void)self;                                                                                         \
        ON_CREATING_THREAD();                                                                               \
        keep_handler((IUnknown**)&events.slot, (IUnknown*)handler, token);                                  \
        return S_OK;                                                                                        \
    }                                                                                                       \
    static HRESULT STDMETHODCALLTYPE remove(self_type* self, EventRegistrationToken token)                  \
    {                                                                                                       \
        (void)self;                                                                                         \
        (void)token;                                                                                        \
        ON_CREATING_THREAD();                                                                               \
        drop_handler((IUnknown**)&events.slot);                                                             \
        return S_OK;                                                                                        \
    }

/* The first five events belong to the view's own table. The last three are of later interfaces,
   and their methods are put in place by view_query_interface. */
EVENT_METHODS(view_add_process_failed, view_remove_process_failed, ICoreWebView2, ICoreWebView2ProcessFailedEventHandler,
    process_failed_handler)
EVENT_METHODS(view_add_navigation_starting, view_remove_navigation_starting, ICoreWebView2,
    ICoreWebView2NavigationStartingEventHandler, navigation_starting_handler)
EVENT_METHODS(view_add_content_loading, view_remove_content_loading, ICoreWebView2, ICoreWebView2ContentLoadingEventHandler,
    content_loading_handler)
EVENT_METHODS(view_add_navigation_completed, view_remove_navigation_completed, ICoreWebView2,
    ICoreWebView2NavigationCompletedEventHandler, navigation_completed_handler)
EVENT_METHODS(view_add_permission, view_remove_permission, ICoreWebView2, ICoreWebView2PermissionRequestedEventHandler,
    permission_handler)
EVENT_METHODS(view_add_dom_content_loaded, view_remove_dom_content_loaded, ICoreWebView2_2,
    ICoreWebView2DOMContentLoadedEventHandler, dom_content_loaded_handler)
EVENT_METHODS(view_add_certificate_error, view_remove_certificate_error, ICoreWebView2_14,
    ICoreWebView2ServerCertificateErrorDetectedEventHandler, certificate_handler)
EVENT_METHODS(view_add_notification, view_remove_notification, ICoreWebView2_24, ICoreWebView2NotificationReceivedEventHandler,
    notification_handler)

static ICoreWebView2_24Vtbl later_view_table;
/* The object for all of the newer interfaces, from 2 to 24. It has a reference count of its own,
   apart from the view's, and appears under its own name in the report. */
static struct object later_view = OBJECT(&later_view_table, &IID_ICoreWebView2_24, "later view");

/* Takes effect at the next QueryInterface, so it has to be called before the host asks. An
   interface that was already handed out keeps working. */
void fake_webview2_set_version(int newest) { fake.newest = newest; }

/* Serves both the view and the later view. A newer interface is refused or granted by its version;
   any other id goes to query_interface, which compares with the id of the object that was asked. */
static HRESULT STDMETHODCALLTYPE view_query_interface(ICoreWebView2* self, REFIID requested, void** out)
{
    struct {
        IID const* id;
        int version;
    } const newer[] = { { &IID_ICoreWebView2_2, 2 }, { &IID_ICoreWebView2_14, 14 }, { &IID_ICoreWebView2_22, 22 },
        { &IID_ICoreWebView2_24, 24 } };
    for (size_t i = 0; i < sizeof newer / sizeof newer[0]; ++i) {
        if (!IsEqualIID(requested, newer[i].id))
            continue;
        /* Plays an older runtime: with newest at 21, ids 2 and 14 are granted and 22 and 24 are
           refused. */
        if (newer[i].version > fake.newest) {
            *out = NULL;
            return E_NOINTERFACE;
        }
        /* The older slots are the view's; only the methods below have bodies of their own. */
        memcpy(&later_view_table, &view_table, sizeof view_table);
        /* Slots past the view's own that are not assigned here stay null, so a further method that
           the host is to call needs an entry in this list. */
        later_view_table.add_DOMContentLoaded = view_add_dom_content_loaded;
        later_view_table.remove_DOMContentLoaded = view_remove_dom_content_loaded;
        later_view_table.add_ServerCertificateErrorDetected = view_add_certificate_error;
        later_view_table.remove_ServerCertificateErrorDetected = view_remove_certificate_error;
        later_view_table.AddWebResourceRequestedFilterWithRequestSourceKinds = view_add_filter_with_kinds;
        later_view_table.add_NotificationReceived = view_add_notification;
        later_view_table.remove_NotificationReceived = view_remove_notification;
        /* The cast is needed because the slot expects a function that takes an ICoreWebView2_24
           pointer; the function itself treats self as a struct object. */
        later_view_table.QueryInterface = (HRESULT(STDMETHODCALLTYPE*)(ICoreWebView2_24*, REFIID, void**))view_query_interface;
        *out = hand_out(&later_view);
        return S_OK;
    }
    return query_interface((struct object*)self, requested, out);
}

/* A failed process. */
struct process_failed_arguments {
    struct object base;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

static HRESULT STDMETHODCALLTYPE process_failed_get_kind(ICoreWebView2ProcessFailedEventArgs* self,
    COREWEBVIEW2_PROCESS_FAILED_KIND* out)
{
    *out = ((struct process_failed_arguments*)self)->kind;
    return S_OK;
}

static ICoreWebView2ProcessFailedEventArgsVtbl process_failed_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2ProcessFailedEventArgs),
    .get_ProcessFailedKind = process_failed_get_kind,
};

/* Tells the host of a failed process at once. The arguments live on this stack frame, so
   check_let_go must run before the return: it takes them off the tracking list and notes a
   reference that the host kept. */
void fake_webview2_fail_process(int kind)
{
    struct process_failed_arguments arguments = { OBJECT(&process_failed_arguments_table,
                                                      &IID_ICoreWebView2ProcessFailedEventArgs, "process failed arguments"),
        (COREWEBVIEW2_PROCESS_FAILED_KIND)kind };
    if (events.process_failed_handler)
        ICoreWebView2ProcessFailedEventHandler_Invoke(events.process_failed_handler, (ICoreWebView2*)&view,
            (ICoreWebView2ProcessFailedEventArgs*)&arguments);
    check_let_go(&arguments.base);
}

/* The events of a navigation of the top-level document. */
static ICoreWebView2NavigationStartingEventArgsVtbl navigation_starting_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2NavigationStartingEventArgs),
};
static struct object navigation_starting_arguments = OBJECT(&navigation_starting_arguments_table,
    &IID_ICoreWebView2NavigationStartingEventArgs, "navigation starting arguments");

/* An error page is not modelled: even a navigation that a test then completes as failed reports
   FALSE here. */
static HRESULT STDMETHODCALLTYPE content_loading_is_error_page(ICoreWebView2ContentLoadingEventArgs* self, BOOL* out)
{
    (void)self;
    *out = FALSE;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE content_loading_navigation_id(ICoreWebView2ContentLoadingEventArgs* self, UINT64* out)
{
    (void)self;
    *out = fake.navigation_id;
    return S_OK;
}

static ICoreWebView2ContentLoadingEventArgsVtbl content_loading_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2ContentLoadingEventArgs),
    .get_IsErrorPage = content_loading_is_error_page,
    .get_NavigationId = content_loading_navigation_id,
};
static struct object content_loading_arguments = OBJECT(&content_loading_arguments_table,
    &IID_ICoreWebView2ContentLoadingEventArgs, "content loading arguments");

struct navigation_completed_arguments {
    struct object base;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
};

/* Success is derived from the status rather than stored, so the two getters cannot disagree. */
static HRESULT STDMETHODCALLTYPE navigation_completed_is_success(ICoreWebView2NavigationCompletedEventArgs* self, BOOL* out)
{
    *out = ((struct navigation_completed_arguments*)self)->status == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE navigation_completed_status(ICoreWebView2NavigationCompletedEventArgs* self,
    COREWEBVIEW2_WEB_ERROR_STATUS* out)
{
    *out = ((struct navigation_completed_arguments*)self)->status;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE navigation_completed_id(ICoreWebView2NavigationCompletedEventArgs* self, UINT64* out)
{
    (void)self;
    *out = fake.navigation_id;
    return S_OK;
}

static ICoreWebView2NavigationCompletedEventArgsVtbl navigation_completed_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2NavigationCompletedEventArgs),
    .get_IsSuccess = navigation_completed_is_success,
    .get_WebErrorStatus = navigation_completed_status,
    .get_NavigationId = navigation_completed_id,
};

static ICoreWebView2DOMContentLoadedEventArgsVtbl dom_content_loaded_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2DOMContentLoadedEventArgs),
};
static struct object dom_content_loaded_arguments = OBJECT(&dom_content_loaded_arguments_table,
    &IID_ICoreWebView2DOMContentLoadedEventArgs, "DOM content loaded arguments");

/* Opens a navigation: the id goes up before the event, so whatever the host is told from here on
   carries the new one. A test that plays a navigation by hand calls this before loading content
   and completing. */
void fake_webview2_start_navigation(void)
{
    ++fake.navigation_id;
    if (events.navigation_starting_handler)
        ICoreWebView2NavigationStartingEventHandler_Invoke(events.navigation_starting_handler, (ICoreWebView2*)&view,
            (ICoreWebView2NavigationStartingEventArgs*)&navigation_starting_arguments);
    check_let_go(&navigation_starting_arguments);
}

/* Leaves the id alone, so it belongs to the navigation last started. */
void fake_webview2_load_content(void)
{
    if (events.content_loading_handler)
        ICoreWebView2ContentLoadingEventHandler_Invoke(events.content_loading_handler, (ICoreWebView2*)&view,
            (ICoreWebView2ContentLoadingEventArgs*)&content_loading_arguments);
    check_let_go(&content_loading_arguments);
}

/* Shared by the queued completion, which passes the status kept in its task, and by the function
   for tests, which passes one of two. */
static void complete_navigation(COREWEBVIEW2_WEB_ERROR_STATUS status)
{
    struct navigation_completed_arguments arguments = { OBJECT(&navigation_completed_arguments_table,
                                                            &IID_ICoreWebView2NavigationCompletedEventArgs,
                                                            "navigation completed arguments"),
        status };
    if (events.navigation_completed_handler)
        ICoreWebView2NavigationCompletedEventHandler_Invoke(events.navigation_completed_handler, (ICoreWebView2*)&view,
            (ICoreWebView2NavigationCompletedEventArgs*)&arguments);
    check_let_go(&arguments.base);
}

void fake_webview2_complete_navigation(int success)
{
    complete_navigation(success ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED);
}

/* Does the work of one task. The caller has already unlinked the task and afterwards releases its
   handler and text, so nothing here may free them. */
static void run_task(struct task* task)
{
    switch (task->kind) {
    case TASK_ENVIRONMENT_CREATED:
        /* Tracked without adding a reference: the handler only borrows the environment. If the
           host keeps it without AddRef, its later Release finds a count of 0 and is noted as one
           too many. */
        track(&environment);
        /* A failed creation passes null in place of the object, next to the failing result. */
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Invoke(
            (ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)task->handler, task->result,
            SUCCEEDED(task->result) ? (ICoreWebView2Environment*)&environment : NULL);
        break;
    case TASK_CONTROLLER_CREATED:
        /* Counted when the outcome is delivered, not when the controller is asked for, and before
           the call, so the handler already sees the new count. */
        if (SUCCEEDED(task->result)) {
            ++fake.controllers;
            track(&controller);
        } else {
            ++fake.failed_controllers;
        }
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Invoke(
            (ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*)task->handler, task->result,
            SUCCEEDED(task->result) ? (ICoreWebView2Controller*)&controller : NULL);
        break;
    case TASK_SCRIPT_ADDED:
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler_Invoke(
            (ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*)task->handler, task->result, task->text);
        break;
    case TASK_SCRIPT_RUN:
        ICoreWebView2ExecuteScriptCompletedHandler_Invoke((ICoreWebView2ExecuteScriptCompletedHandler*)task->handler,
            task->result, task->text);
        break;
    case TASK_NAVIGATION_STARTING:
        fake_webview2_start_navigation();
        break;
    case TASK_NAVIGATION_COMMITTED:
        /* The address is stored and the source event raised in one step, after the starting event
           and before the content loads. */
        fake_webview2_set_source(task->text);
        break;
    case TASK_CONTENT_LOADING:
        fake_webview2_load_content();
        break;
    case TASK_DOM_CONTENT_LOADED:
        if (events.dom_content_loaded_handler)
            ICoreWebView2DOMContentLoadedEventHandler_Invoke(events.dom_content_loaded_handler, (ICoreWebView2*)&view,
                (ICoreWebView2DOMContentLoadedEventArgs*)&dom_content_loaded_arguments);
        check_let_go(&dom_content_loaded_arguments);
        break;
    case TASK_NAVIGATION_COMPLETED:
        complete_navigation((COREWEBVIEW2_WEB_ERROR_STATUS)task->result);
        break;
    }
}

/* A server certificate that did not verify. */
struct certificate {
    /* The certificate and its arguments are two objects with separate counts, so a host has to
       release both if it asked for both. */
    struct object base;
    /* Borrowed from the caller of fake_webview2_certificate_error; it needs to last only as long
       as the event. */
    wchar_t const* pem;
};

static HRESULT STDMETHODCALLTYPE certificate_to_pem(ICoreWebView2Certificate* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct certificate*)self)->pem);
    return S_OK;
}

static ICoreWebView2CertificateVtbl certificate_table = {
    UNKNOWN_SLOTS(ICoreWebView2Certificate),
    .ToPemEncoding = certificate_to_pem,
};

struct certificate_arguments {
    struct object base;
    wchar_t const* uri;
    struct certificate* certificate;
    COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action;
};

static HRESULT STDMETHODCALLTYPE certificate_get_uri(ICoreWebView2ServerCertificateErrorDetectedEventArgs* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct certificate_arguments*)self)->uri);
    return S_OK;
}

/* The same status for every certificate error; tests cannot choose another. */
static HRESULT STDMETHODCALLTYPE certificate_get_status(ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
    COREWEBVIEW2_WEB_ERROR_STATUS* out)
{
    (void)self;
    *out = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE certificate_get_certificate(ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
    ICoreWebView2Certificate** out)
{
    *out = hand_out(&((struct certificate_arguments*)self)->certificate->base);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE certificate_get_action(ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
    COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* out)
{
    *out = ((struct certificate_arguments*)self)->action;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE certificate_put_action(ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
    COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action)
{
    ((struct certificate_arguments*)self)->action = action;
    return S_OK;
}

static ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl certificate_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2ServerCertificateErrorDetectedEventArgs),
    .get_ErrorStatus = certificate_get_status,
    .get_RequestUri = certificate_get_uri,
    .get_ServerCertificate = certificate_get_certificate,
    .get_Action = certificate_get_action,
    .put_Action = certificate_put_action,
};

/* Raises the event and returns the action that the host chose, or the default action if it chose
   none or has no handler. Both objects are on this stack frame, so the host must have dropped them
   by the time its handler returns. */
int fake_webview2_certificate_error(wchar_t const* uri, wchar_t const* pem)
{
    struct certificate certificate = { OBJECT(&certificate_table, &IID_ICoreWebView2Certificate, "certificate"), pem };
    struct certificate_arguments arguments = { OBJECT(&certificate_arguments_table,
                                                   &IID_ICoreWebView2ServerCertificateErrorDetectedEventArgs,
                                                   "certificate error arguments"),
        uri, &certificate, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT };
    /* The sender is the later view, whose table is filled in by then: a handler can be registered
       only through the interface that view_query_interface hands out. */
    if (events.certificate_handler)
        ICoreWebView2ServerCertificateErrorDetectedEventHandler_Invoke(events.certificate_handler, (ICoreWebView2*)&later_view,
            (ICoreWebView2ServerCertificateErrorDetectedEventArgs*)&arguments);
    check_let_go(&certificate.base);
    check_let_go(&arguments.base);
    return arguments.action;
}

/* A notification that the engine shows for a page. It outlives the event: the host may report
 * the click later. */
struct notification {
    struct object base;
    wchar_t* title;
    wchar_t* body;
};

static HRESULT STDMETHODCALLTYPE notification_get_title(ICoreWebView2Notification* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct notification*)self)->title);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE notification_get_body(ICoreWebView2Notification* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct notification*)self)->body);
    return S_OK;
}

/* The two report methods do not check the thread; they only count, over all notifications
   together. */
static HRESULT STDMETHODCALLTYPE notification_report_shown(ICoreWebView2Notification* self)
{
    (void)self;
    ++events.notifications_shown;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE notification_report_clicked(ICoreWebView2Notification* self)
{
    (void)self;
    ++events.notifications_clicked;
    return S_OK;
}

static ICoreWebView2NotificationVtbl notification_table = {
    UNKNOWN_SLOTS(ICoreWebView2Notification),
    .ReportShown = notification_report_shown,
    .ReportClicked = notification_report_clicked,
    .get_Body = notification_get_body,
    .get_Title = notification_get_title,
};

struct notification_arguments {
    struct object base;
    wchar_t const* origin;
    /* The arguments live for the event only, but the notification they point to is on the heap and
       stays. */
    struct notification* notification;
    BOOL handled;
};

static HRESULT STDMETHODCALLTYPE notification_get_origin(ICoreWebView2NotificationReceivedEventArgs* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct notification_arguments*)self)->origin);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE notification_get_notification(ICoreWebView2NotificationReceivedEventArgs* self,
    ICoreWebView2Notification** out)
{
    *out = hand_out(&((struct notification_arguments*)self)->notification->base);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE notification_put_handled(ICoreWebView2NotificationReceivedEventArgs* self, BOOL handled)
{
    ((struct notification_arguments*)self)->handled = handled;
    return S_OK;
}

static ICoreWebView2NotificationReceivedEventArgsVtbl notification_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2NotificationReceivedEventArgs),
    .get_SenderOrigin = notification_get_origin,
    .get_Notification = notification_get_notification,
    .put_Handled = notification_put_handled,
};

/* Returns whether the host marked the notification as handled, FALSE without a handler. Title and
   body are copied because the host may read them after this function has returned and the caller's
   strings are gone. */
int fake_webview2_notification(wchar_t const* origin, wchar_t const* title, wchar_t const* body)
{
    struct notification* notification = calloc(1, sizeof *notification);
    notification->base.table = &notification_table;
    notification->base.interface_id = &IID_ICoreWebView2Notification;
    notification->base.name = "notification";
    notification->title = _wcsdup(title);
    notification->body = _wcsdup(body);
    struct notification_arguments arguments = { OBJECT(&notification_arguments_table,
                                                    &IID_ICoreWebView2NotificationReceivedEventArgs,
                                                    "notification arguments"),
        origin, notification, FALSE };
    if (events.notification_handler)
        ICoreWebView2NotificationReceivedEventHandler_Invoke(events.notification_handler, (ICoreWebView2*)&later_view,
            (ICoreWebView2NotificationReceivedEventArgs*)&arguments);
    /* Only the arguments are checked here. The host may keep the notification, which stays
       tracked, so it appears as held in the reference report until it is released. */
    check_let_go(&arguments.base);
    return arguments.handled;
}

int fake_webview2_notifications_shown(void) { return events.notifications_shown; }
int fake_webview2_notifications_clicked(void) { return events.notifications_clicked; }

/* A document asks for a permission. */
struct permission_arguments {
    struct object base;
    wchar_t const* uri;
    COREWEBVIEW2_PERMISSION_KIND kind;
    COREWEBVIEW2_PERMISSION_STATE state;
};

static HRESULT STDMETHODCALLTYPE permission_get_uri(ICoreWebView2PermissionRequestedEventArgs* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct permission_arguments*)self)->uri);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE permission_get_kind(ICoreWebView2PermissionRequestedEventArgs* self,
    COREWEBVIEW2_PERMISSION_KIND* out)
{
    *out = ((struct permission_arguments*)self)->kind;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE permission_put_state(ICoreWebView2PermissionRequestedEventArgs* self,
    COREWEBVIEW2_PERMISSION_STATE state)
{
    ((struct permission_arguments*)self)->state = state;
    return S_OK;
}

static ICoreWebView2PermissionRequestedEventArgsVtbl permission_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2PermissionRequestedEventArgs),
    .get_Uri = permission_get_uri,
    .get_PermissionKind = permission_get_kind,
    .put_State = permission_put_state,
};

/* Returns the state that the host set. The default state means that it has no handler or left the
   decision to the engine. */
int fake_webview2_permission(wchar_t const* uri, int kind)
{
    struct permission_arguments arguments = { OBJECT(&permission_arguments_table,
                                                  &IID_ICoreWebView2PermissionRequestedEventArgs, "permission arguments"),
        uri, (COREWEBVIEW2_PERMISSION_KIND)kind, COREWEBVIEW2_PERMISSION_STATE_DEFAULT };
    if (events.permission_handler)
        ICoreWebView2PermissionRequestedEventHandler_Invoke(events.permission_handler, (ICoreWebView2*)&view,
            (ICoreWebView2PermissionRequestedEventArgs*)&arguments);
    check_let_go(&arguments.base);
    return arguments.state;
}

/* Event arguments of a resource request. */
struct request {
    struct object base;
    wchar_t const* uri;
    wchar_t const* method;
};

static HRESULT STDMETHODCALLTYPE request_get_uri(ICoreWebView2WebResourceRequest* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct request*)self)->uri);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE request_get_method(ICoreWebView2WebResourceRequest* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct request*)self)->method);
    return S_OK;
}

static ICoreWebView2WebResourceRequestVtbl request_table = {
    UNKNOWN_SLOTS(ICoreWebView2WebResourceRequest),
    .get_Uri = request_get_uri,
    .get_Method = request_get_method,
};

struct request_arguments {
    struct object base;
    struct request* request;
    /* Null until the host answers; then a reference that the arguments own. */
    struct response* response;
};

static HRESULT STDMETHODCALLTYPE request_arguments_get_request(ICoreWebView2WebResourceRequestedEventArgs* self,
    ICoreWebView2WebResourceRequest** out)
{
    *out = hand_out(&((struct request_arguments*)self)->request->base);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE request_arguments_put_response(ICoreWebView2WebResourceRequestedEventArgs* self,
    ICoreWebView2WebResourceResponse* response)
{
    struct request_arguments* arguments = (struct request_arguments*)self;
    /* The arguments keep the response: a reference of their own. */
    if (response)
        IUnknown_AddRef(response);
    /* The previous response is let go only after the new one has its reference, so setting the
       same response twice leaves its count right. Null takes an answer back. */
    if (arguments->response)
        IUnknown_Release((IUnknown*)arguments->response);
    arguments->response = (struct response*)response;
    return S_OK;
}

static ICoreWebView2WebResourceRequestedEventArgsVtbl request_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2WebResourceRequestedEventArgs),
    .get_Request = request_arguments_get_request,
    .put_Response = request_arguments_put_response,
};

/* The wildcard of a filter: * any run of characters, ? one character. */
static int wildcard_matches(wchar_t const* pattern, wchar_t const* text)
{
    /* An exhausted pattern matches only an exhausted text, so the whole address has to match and
       not just its beginning. */
    if (!*pattern)
        return !*text;
    /* A star either stands for nothing more, or swallows one character and is tried again. With
       a*c and abc: a matches, c against bc fails, the star takes b, and c against c succeeds. */
    if (*pattern == L'*')
        return wildcard_matches(pattern + 1, text) || (*text && wildcard_matches(pattern, text + 1));
    return *text && (*pattern == L'?' || *pattern == *text) && wildcard_matches(pattern + 1, text + 1);
}

/* Decides whether the engine would ask the host about a request: the address has to match the
   filter, and the filter has to cover where the request comes from. No filter, or an empty one,
   matches nothing. */
static int filter_matches(int source, wchar_t const* uri)
{
    if (!fake.filter || !*fake.filter)
        return 0;
    /* The fragment is cut off before matching, so page#top is compared as page. It works on a copy
       because the caller's string is const. */
    wchar_t* without_fragment = _wcsdup(uri);
    wchar_t* hash = wcschr(without_fragment, L'#');
    if (hash)
        *hash = L'\0';
    int const uri_matches = wildcard_matches(fake.filter, without_fragment);
    free(without_fragment);
    if (!uri_matches)
        return 0;
    if (fake.filter_kinds == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE)
        return source == FAKE_WEBVIEW2_FROM_PAGE;
    int const kind = source == FAKE_WEBVIEW2_FROM_SHARED_WORKER    ? COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER
        : source == FAKE_WEBVIEW2_FROM_SERVICE_WORKER ? COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER
                                                      : COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
    /* The kinds are bit flags. A filter for shared workers alone gives 0 for a request from the
       page, and one for documents and shared workers together accepts both. */
    return (fake.filter_kinds & kind) != 0;
}

/* Plays one resource request from the filter to the body. It gives -1 if the filter does not match
   and the host is not asked, 0 if the host gave no response, and 1 with the requested details
   filled in. The out pointers may each be null. */
static int raise_request(int source, wchar_t const* uri, wchar_t const* method, int* status, wchar_t const** headers,
    unsigned char* body, unsigned long body_capacity, unsigned long* body_size)
{
    if (!filter_matches(source, uri))
        return -1;
    struct request request = { OBJECT(&request_table, &IID_ICoreWebView2WebResourceRequest, "request"), uri, method };
    struct request_arguments arguments = { OBJECT(&request_arguments_table,
                                               &IID_ICoreWebView2WebResourceRequestedEventArgs, "request arguments"),
        &request, NULL };
    if (fake.resource_handler)
        ICoreWebView2WebResourceRequestedEventHandler_Invoke(fake.resource_handler, (ICoreWebView2*)&view,
            (ICoreWebView2WebResourceRequestedEventArgs*)&arguments);
    /* The request and the arguments end with the event, but a response outlives them: it is held
       by the reference that put_Response took. */
    check_let_go(&request.base);
    check_let_go(&arguments.base);
    struct response* response = arguments.response;
    if (!response)
        return 0;
    if (status)
        *status = response->status;
    /* Points into the response and is not a copy. It stays readable because releasing a response
       only lowers its count. */
    if (headers)
        *headers = response->headers;
    /* STATFLAG_NONAME leaves out the stream's name, which would otherwise be allocated and have to
       be freed here. */
    STATSTG stat;
    IStream_Stat(response->content, &stat, STATFLAG_NONAME);
    /* The full size of the content, even when the buffer is smaller: 10 bytes of content and a
       capacity of 4 give a size of 10 and 4 bytes in the buffer. */
    if (body_size)
        *body_size = (unsigned long)stat.cbSize.QuadPart;
    if (body) {
        LARGE_INTEGER start = { .QuadPart = 0 };
        /* The host may have left the position at the end after writing the content, so reading
           starts with a seek to the beginning. */
        IStream_Seek(response->content, start, STREAM_SEEK_SET, NULL);
        ULONG read = 0;
        IStream_Read(response->content, body, body_capacity, &read);
    }
    /* The engine is done with the response: the last reference is the arguments'. */
    IUnknown_Release((IUnknown*)response);
    return 1;
}

int fake_webview2_request(wchar_t const* uri, wchar_t const* method, int* status, wchar_t const** headers,
    unsigned char* body, unsigned long body_capacity, unsigned long* body_size)
{
    return raise_request(FAKE_WEBVIEW2_FROM_PAGE, uri, method, status, headers, body, body_capacity, body_size);
}

/* For tests that care only whether the host is asked and answers: the method is GET and the
   response's details are left out. The result is that of raise_request. */
int fake_webview2_request_from(int source, wchar_t const* uri)
{
    return raise_request(source, uri, L"GET", NULL, NULL, NULL, 0, NULL);
}

/* Event arguments of a page message. */
struct message_arguments {
    struct object base;
    wchar_t const* source;
    wchar_t const* text;
    /* Tells a message posted as a string from one posted as another JavaScript value. Only the
       first kind can be read with TryGetWebMessageAsString. */
    int is_string;
};

static HRESULT STDMETHODCALLTYPE message_get_source(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct message_arguments*)self)->source);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE message_get_string(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out)
{
    struct message_arguments* arguments = (struct message_arguments*)self;
    /* A host that expects strings has to cope with this failure. It gets null and E_INVALIDARG and
       nothing to free. */
    if (!arguments->is_string) {
        *out = NULL;
        return E_INVALIDARG;
    }
    *out = task_memory_copy(arguments->text);
    return S_OK;
}

/* Gives the text as the test passed it, without any conversion, so a test of JSON messages has to
   pass valid JSON. */
static HRESULT STDMETHODCALLTYPE message_get_json(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct message_arguments*)self)->text);
    return S_OK;
}

static ICoreWebView2WebMessageReceivedEventArgsVtbl message_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2WebMessageReceivedEventArgs),
    .get_Source = message_get_source,
    .TryGetWebMessageAsString = message_get_string,
    .get_WebMessageAsJson = message_get_json,
};

/* Delivers a message at once to the registered handler; without one it is lost, as nothing queues
   it. */
static void raise_message(wchar_t const* source, wchar_t const* text, int is_string)
{
    struct message_arguments arguments = { OBJECT(&message_arguments_table, &IID_ICoreWebView2WebMessageReceivedEventArgs,
                                               "message arguments"),
        source, text, is_string };
    if (fake.message_handler)
        ICoreWebView2WebMessageReceivedEventHandler_Invoke(fake.message_handler, (ICoreWebView2*)&view,
            (ICoreWebView2WebMessageReceivedEventArgs*)&arguments);
    check_let_go(&arguments.base);
}

void fake_webview2_post(wchar_t const* source, wchar_t const* text) { raise_message(source, text, 1); }
void fake_webview2_post_json(wchar_t const* source, wchar_t const* json) { raise_message(source, json, 0); }

/* A frame's message goes to the frame's own WebMessageReceived, which the host does not watch. */
void fake_webview2_post_from_frame(wchar_t const* source, wchar_t const* text)
{
    (void)source;
    (void)text;
}

/* Event arguments of a key. */
struct key_arguments {
    struct object base;
    COREWEBVIEW2_KEY_EVENT_KIND kind;
    UINT virtual_key;
    /* Nonzero for a key-down that comes from holding the key; it affects only the status bits, not
       the kind of event. */
    int repeat;
    BOOL handled;
};

static HRESULT STDMETHODCALLTYPE key_get_kind(ICoreWebView2AcceleratorKeyPressedEventArgs* self, COREWEBVIEW2_KEY_EVENT_KIND* out)
{
    *out = ((struct key_arguments*)self)->kind;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE key_get_virtual_key(ICoreWebView2AcceleratorKeyPressedEventArgs* self, UINT* out)
{
    *out = ((struct key_arguments*)self)->virtual_key;
    return S_OK;
}

/* Both kinds of key-up count, with and without Alt. The LPARAM and the physical status share this
   test, so they agree about the same key. */
static int key_released(struct key_arguments const* arguments)
{
    return arguments->kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP || arguments->kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
}

/* The window message's LPARAM: repeat count 1, bit 29 for a system key (Alt held), bit 30 when the
 * key was down before (a repeat, and every key-up), bit 31 on key-up. */
static HRESULT STDMETHODCALLTYPE key_get_lparam(ICoreWebView2AcceleratorKeyPressedEventArgs* self, INT* out)
{
    struct key_arguments const* arguments = (struct key_arguments*)self;
    int const released = key_released(arguments);
    int const system = arguments->kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
        || arguments->kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    /* A first plain key-down gives 0x00000001, a repeated one 0x40000001, a plain key-up
       0xC0000001 and a system key-up 0xE0000001. The sum is built unsigned because bit 31 does not
       fit a signed int. */
    unsigned value = 1u | (system ? 1u << 29 : 0) | (arguments->repeat || released ? 1u << 30 : 0) | (released ? 1u << 31 : 0);
    *out = (INT)value;
    return S_OK;
}

/* The same facts as in the LPARAM, but as separate fields. Those not named here, such as the scan
   code, are zero. */
static HRESULT STDMETHODCALLTYPE key_get_physical_status(ICoreWebView2AcceleratorKeyPressedEventArgs* self,
    COREWEBVIEW2_PHYSICAL_KEY_STATUS* out)
{
    struct key_arguments const* arguments = (struct key_arguments*)self;
    int const released = key_released(arguments);
    *out = (COREWEBVIEW2_PHYSICAL_KEY_STATUS) { .RepeatCount = 1,
        .IsMenuKeyDown = arguments->kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
            || arguments->kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP,
        .WasKeyDown = arguments->repeat || released,
        .IsKeyReleased = released };
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE key_put_handled(ICoreWebView2AcceleratorKeyPressedEventArgs* self, BOOL handled)
{
    ((struct key_arguments*)self)->handled = handled;
    return S_OK;
}

static ICoreWebView2AcceleratorKeyPressedEventArgsVtbl key_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2AcceleratorKeyPressedEventArgs),
    .get_KeyEventKind = key_get_kind,
    .get_VirtualKey = key_get_virtual_key,
    .get_KeyEventLParam = key_get_lparam,
    .get_PhysicalKeyStatus = key_get_physical_status,
    .put_Handled = key_put_handled,
};

/* Presses or releases a key in the view and returns whether the host marked it as handled. The
   sender is the controller, since accelerator keys are an event of the controller and not of the
   view. */
int fake_webview2_key(int kind, unsigned virtual_key, int repeat)
{
    struct key_arguments arguments = { OBJECT(&key_arguments_table, &IID_ICoreWebView2AcceleratorKeyPressedEventArgs,
                                           "key arguments"),
        (COREWEBVIEW2_KEY_EVENT_KIND)kind, virtual_key, repeat, FALSE };
    if (fake.key_handler)
        ICoreWebView2AcceleratorKeyPressedEventHandler_Invoke(fake.key_handler, (ICoreWebView2Controller*)&controller,
            (ICoreWebView2AcceleratorKeyPressedEventArgs*)&arguments);
    check_let_go(&arguments.base);
    return arguments.handled;
}

int fake_webview2_key_down(unsigned virtual_key) { return fake_webview2_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, virtual_key, 0); }

/* The body of the second thread. A refused call returns before it writes the out parameter, so
   source stays null, which CoTaskMemFree accepts. */
static DWORD WINAPI call_view(void* result)
{
    LPWSTR source = NULL;
    *(HRESULT*)result = ICoreWebView2_get_Source((ICoreWebView2*)&view, &source);
    CoTaskMemFree(source);
    return 0;
}

/* Checks that the fake enforces its thread rule: gives 1 when a call from a new thread is refused.
   It has to be called after an environment was created. */
int fake_webview2_call_from_thread(void)
{
    HRESULT result = S_OK;
    HANDLE thread = CreateThread(NULL, 0, call_view, &result, 0, NULL);
    /* The new thread writes into a local variable of this function, so the wait must not end
       before the thread does. */
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return result == RPC_E_WRONG_THREAD;
}

/* Builds one text from the faults noted so far and the tracked objects still held, a line for
   each; an empty text means that the counts balance. It changes no counts and clears no faults, so
   it can be asked repeatedly. The result is valid until the next call. */
wchar_t const* fake_webview2_reference_faults(void)
{
    /* Starts at 1 for the terminator; each line then adds its length and a newline. The single
       fault "view released too often" has 23 characters, so the report takes 1 + 23 + 1 = 25. */
    size_t size = 1;
    struct texts held = { 0 };
    for (int i = 0; i < references.count; ++i) {
        /* A permanent object such as the view counts as held until the host has shut down, so the
           report is meaningful only after the host has let everything go. */
        if (references.items[i]->references > 0) {
            wchar_t text[160];
            swprintf(text, 160, L"%hs held %ld times", references.items[i]->name, references.items[i]->references);
            texts_add(&held, text);
        }
    }
    for (int i = 0; i < references.faults.count; ++i)
        size += wcslen(references.faults.items[i]) + 1;
    for (int i = 0; i < held.count; ++i)
        size += wcslen(held.items[i]) + 1;
    free(references.report);
    /* Zeroed memory, so the report begins as an empty string, which the first wcscat needs. */
    references.report = calloc(size, sizeof(wchar_t));
    for (int i = 0; i < references.faults.count; ++i) {
        wcscat(references.report, references.faults.items[i]);
        wcscat(references.report, L"\n");
    }
    for (int i = 0; i < held.count; ++i) {
        wcscat(references.report, held.items[i]);
        wcscat(references.report, L"\n");
    }
    texts_clear(&held);
    return references.report;
}

/* Sets the failures to come and replaces any left from an earlier call; a count of 0 cancels them.
   The result should be a failure code, because run_task decides by SUCCEEDED whether to pass an
   object. */
void fake_webview2_fail_environments(int count, HRESULT result)
{
    fake.environment_failures = count;
    fake.environment_failure = result;
}

void fake_webview2_fail_controllers(int count, HRESULT result)
{
    fake.controller_failures = count;
    fake.controller_failure = result;
}

/* The getters from here on read the recorded state without a thread check. Strings that were not
   set yet come back empty instead of null, and the pointers last only until the recorded value is
   replaced. */
wchar_t const* fake_webview2_user_data_folder(void) { return fake.user_data_folder ? fake.user_data_folder : L""; }
int fake_webview2_script_count(void) { return fake.scripts.count; }
/* Null past the end of the list, which lets a test tell a missing entry from an empty one. */
wchar_t const* fake_webview2_script(int index) { return texts_get(&fake.scripts, index); }
wchar_t const* fake_webview2_filter(void) { return fake.filter ? fake.filter : L""; }
unsigned fake_webview2_filter_kinds(void) { return fake.filter_kinds; }
wchar_t const* fake_webview2_navigated(void) { return fake.navigated ? fake.navigated : L""; }
int fake_webview2_posted_count(void) { return fake.posted.count; }
wchar_t const* fake_webview2_posted(int index) { return texts_get(&fake.posted, index); }
int fake_webview2_executed_count(void) { return fake.executed.count; }
wchar_t const* fake_webview2_executed(int index) { return texts_get(&fake.executed, index); }
int fake_webview2_executed_without_handler(void) { return fake.executed_without_handler; }
RECT fake_webview2_bounds(void) { return fake.bounds; }
int fake_webview2_visible(void) { return fake.visible; }
int fake_webview2_focus_moves(void) { return fake.focus_moves; }
int fake_webview2_position_notices(void) { return fake.position_notices; }
unsigned fake_webview2_background(void) { return fake.background; }
int fake_webview2_closed(void) { return fake.closed; }
void fake_webview2_lose_runtime(void) { fake.runtime_lost = 1; }
int fake_webview2_environments(void) { return fake.environments; }
int fake_webview2_controllers(void) { return fake.controllers; }
int fake_webview2_failed_controllers(void) { return fake.failed_controllers; }
HWND fake_webview2_parent(void) { return fake.parent; }
