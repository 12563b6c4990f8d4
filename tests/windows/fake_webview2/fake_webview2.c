/* A fake WebView2 loader for the backend's tests: see fake_webview2.h. */
#define COBJMACROS
#include "fake_webview2.h"

#include <WebView2.h>
#include <shlwapi.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* Upper bound for each recorded list. Texts past it are not recorded and the count stays at 64, so
   a test that compares counts has to stay below this bound. */
#define MAX_TEXTS 64

/* An append-only list of strings that it owns. Entries 0 to count - 1 are valid heap copies; slots
   from count on may hold stale pointers and must not be read. */
struct texts {
    int count;
    wchar_t* items[MAX_TEXTS];
};

static void texts_add(struct texts* list, wchar_t const* text)
{
    /* The text is copied because the host may free its string as soon as the call returns. NULL is
       stored as an empty string, so a stored entry can be told apart from the NULL that texts_get
       gives for a bad index. */
    if (list->count < MAX_TEXTS)
        list->items[list->count++] = _wcsdup(text ? text : L"");
}

/* The returned pointer still belongs to the list and dangles after texts_clear. With two entries,
   indexes 0 and 1 give text, while -1 and 2 give NULL. */
static wchar_t const* texts_get(struct texts const* list, int index)
{
    return index >= 0 && index < list->count ? list->items[index] : NULL;
}

static void texts_clear(struct texts* list)
{
    for (int i = 0; i < list->count; ++i)
        free(list->items[i]);
    /* Resetting the count is enough to retire the freed pointers, because both adding and reading
       go by it. */
    list->count = 0;
}

/* Used as slot = replace_text(slot, text), which keeps exactly one owned string in the slot. A
   slot that is still NULL works too, since free accepts NULL. */
static wchar_t* replace_text(wchar_t* old, wchar_t const* text)
{
    /* The old string goes before the new one is copied, so text must not point into old. */
    free(old);
    return _wcsdup(text ? text : L"");
}

/* Strings returned through WebView2 getters are released by the caller with CoTaskMemFree, so they
   must come from the COM task allocator and not from malloc or _wcsdup. The text must not be NULL,
   because its length is measured first. */
static LPWSTR task_memory_copy(wchar_t const* text)
{
    /* The size is in bytes and includes the terminator: "abc" needs (3 + 1) * 2 = 8 bytes with the
       two-byte wchar_t of Windows. */
    size_t const size = (wcslen(text) + 1) * sizeof(wchar_t);
    LPWSTR copy = CoTaskMemAlloc(size);
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

/* The state of the one fake web view. */
static struct {
    /* The strings from here to source are owned copies that are changed through replace_text. They
       are NULL until first set, which the readers below turn into a default text. */
    wchar_t* user_data_folder;
    wchar_t* filter;
    wchar_t* navigated;
    wchar_t* source;
    /* Scripts registered to run at document creation, in order of registration. */
    struct texts scripts;
    /* Strings sent from the host to the page. Messages in the other direction go through
       fake_webview2_post and are not recorded. */
    struct texts posted;
    struct texts executed;
    /* One slot per event, each holding a counted reference or NULL. keep_handler and drop_handler
       maintain these references. */
    ICoreWebView2WebResourceRequestedEventHandler* resource_handler;
    ICoreWebView2WebMessageReceivedEventHandler* message_handler;
    ICoreWebView2SourceChangedEventHandler* source_handler;
    ICoreWebView2AcceleratorKeyPressedEventHandler* key_handler;
    RECT bounds;
    int closed;
    /* A one-shot flag: the next environment creation fails and clears it. */
    int runtime_lost;
} fake;

/* Environments created so far. */
static int fake_environments_created;

/* Every fake object is one of these: a table pointer and the interface it answers for. The
 * objects are never freed; a test process makes few of them. */
struct object {
    /* This must stay the first member. A COM interface pointer is a pointer to something that
       begins with its method table pointer, and that is what makes the casts from struct object to
       the WebView2 interfaces work. */
    void* table;
    IID const* interface_id;
};

/* Shared by the fake objects; each answers for IUnknown and for the one interface named in its
   interface_id. No reference is added for the returned pointer because the objects are not
   counted. A request for a newer version of an interface is refused here, so the view has its own
   method in front of this one. */
static HRESULT STDMETHODCALLTYPE query_interface(struct object* self, REFIID requested, void** out)
{
    if (IsEqualIID(requested, &IID_IUnknown) || IsEqualIID(requested, self->interface_id)) {
        *out = self;
        return S_OK;
    }
    *out = NULL;
    return E_NOINTERFACE;
}

/* Fills both the AddRef and the Release slot. The constant 1 means that Release never reports a
   last reference and destroys nothing, so unbalanced calls by the host have no effect on these
   objects and go unnoticed. */
static ULONG STDMETHODCALLTYPE add_reference(struct object* self)
{
    (void)self;
    return 1;
}

/* The first three slots of any COM method table. The shared functions take a struct object pointer
   where the table type expects its own interface, hence the casts. Methods that a table does not
   name stay NULL, so a host that begins to call another method needs a slot for it in that table
   first. */
#define UNKNOWN_SLOTS(type)                                                                           \
    .QueryInterface = (HRESULT(STDMETHODCALLTYPE*)(type*, REFIID, void**))query_interface,            \
    .AddRef = (ULONG(STDMETHODCALLTYPE*)(type*))add_reference,                                        \
    .Release = (ULONG(STDMETHODCALLTYPE*)(type*))add_reference

/* Registers a handler in its slot. There is room for one handler per event, so a second
   registration replaces the first, and a NULL handler empties the slot. The token is the same for
   every event, because the remove methods find the slot without it. */
static void keep_handler(IUnknown** slot, IUnknown* handler, EventRegistrationToken* token)
{
    /* The new reference is taken before the old one is released. If the same handler is registered
       again and the slot holds its last reference, the other order would destroy it before it is
       stored. */
    if (handler)
        IUnknown_AddRef(handler);
    if (*slot)
        IUnknown_Release(*slot);
    *slot = handler;
    token->value = 1;
}

/* Releases the reference that keep_handler took. Clearing the slot makes a second removal harmless
   and makes the functions that raise events skip the call. */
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
/* Settings hold no state, so one static object serves every request for them. */
static struct object settings = { &settings_table, &IID_ICoreWebView2Settings };

/* The web view. */
static HRESULT STDMETHODCALLTYPE view_get_settings(ICoreWebView2* self, ICoreWebView2Settings** out)
{
    (void)self;
    *out = (ICoreWebView2Settings*)&settings;
    return S_OK;
}

/* Records the script without running it. The completion handler is called before this method
   returns, whereas the real engine completes later from the message loop, so whatever the handler
   uses must be ready before the call. Each script gets the same identifier, "script". */
static HRESULT STDMETHODCALLTYPE view_add_script(ICoreWebView2* self, LPCWSTR script,
    ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
{
    (void)self;
    texts_add(&fake.scripts, script);
    if (handler)
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler_Invoke(handler, S_OK, L"script");
    return S_OK;
}

static ICoreWebView2SourceChangedEventArgsVtbl source_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2SourceChangedEventArgs),
};
/* These arguments carry no data, so a single static object can be passed to every source change. */
static struct object source_arguments = { &source_arguments_table, &IID_ICoreWebView2SourceChangedEventArgs };

/* A tentative definition: the function below needs the address of the view before its method table
   can be written. The initialised definition follows that table. */
static struct object view;

/* Acts as the page changing its address, and is also the second half of view_navigate. The event
   is raised on every call, even if the address is the same as before. */
void fake_webview2_set_source(wchar_t const* address)
{
    /* The new address is stored before the event is raised, because the arguments do not carry it:
       a handler has to ask the view through get_Source and must find the new value there. */
    fake.source = replace_text(fake.source, address);
    if (fake.source_handler)
        ICoreWebView2SourceChangedEventHandler_Invoke(fake.source_handler, (ICoreWebView2*)&view,
            (ICoreWebView2SourceChangedEventArgs*)&source_arguments);
}

/* Records the address and raises the source change before returning. It does not raise the
   navigation starting or content loading events; a test triggers those with
   fake_webview2_start_navigation and fake_webview2_load_content. */
static HRESULT STDMETHODCALLTYPE view_navigate(ICoreWebView2* self, LPCWSTR uri)
{
    (void)self;
    /* fake.navigated holds what the host last asked for, while fake.source may move on when a test
       calls fake_webview2_set_source. After Navigate to A and a source change to B, the two read A
       and B. */
    fake.navigated = replace_text(fake.navigated, uri);
    fake_webview2_set_source(uri);
    return S_OK;
}

/* Before the first navigation the view reports about:blank. The caller owns the returned copy. */
static HRESULT STDMETHODCALLTYPE view_get_source(ICoreWebView2* self, LPWSTR* out)
{
    (void)self;
    *out = task_memory_copy(fake.source ? fake.source : L"about:blank");
    return S_OK;
}

/* Nothing is evaluated: the script is recorded, and a handler, if given, at once receives "null",
   the JSON text of a script without a result. */
static HRESULT STDMETHODCALLTYPE view_execute_script(ICoreWebView2* self, LPCWSTR script,
    ICoreWebView2ExecuteScriptCompletedHandler* handler)
{
    (void)self;
    texts_add(&fake.executed, script);
    if (handler)
        ICoreWebView2ExecuteScriptCompletedHandler_Invoke(handler, S_OK, L"null");
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE view_post_string(ICoreWebView2* self, LPCWSTR text)
{
    (void)self;
    texts_add(&fake.posted, text);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE view_add_message(ICoreWebView2* self, ICoreWebView2WebMessageReceivedEventHandler* handler,
    EventRegistrationToken* token)
{
    (void)self;
    keep_handler((IUnknown**)&fake.message_handler, (IUnknown*)handler, token);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE view_remove_message(ICoreWebView2* self, EventRegistrationToken token)
{
    (void)self;
    (void)token;
    drop_handler((IUnknown**)&fake.message_handler);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE view_add_resource(ICoreWebView2* self, ICoreWebView2WebResourceRequestedEventHandler* handler,
    EventRegistrationToken* token)
{
    (void)self;
    keep_handler((IUnknown**)&fake.resource_handler, (IUnknown*)handler, token);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE view_remove_resource(ICoreWebView2* self, EventRegistrationToken token)
{
    (void)self;
    (void)token;
    drop_handler((IUnknown**)&fake.resource_handler);
    return S_OK;
}

/* Only the latest filter is kept, for the test to inspect. fake_webview2_request does not consult
   it, so a request reaches the handler whether or not its address matches. */
static HRESULT STDMETHODCALLTYPE view_add_filter(ICoreWebView2* self, LPCWSTR const uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
{
    (void)self;
    (void)context;
    fake.filter = replace_text(fake.filter, uri);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE view_add_source(ICoreWebView2* self, ICoreWebView2SourceChangedEventHandler* handler,
    EventRegistrationToken* token)
{
    (void)self;
    keep_handler((IUnknown**)&fake.source_handler, (IUnknown*)handler, token);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE view_remove_source(ICoreWebView2* self, EventRegistrationToken token)
{
    (void)self;
    (void)token;
    drop_handler((IUnknown**)&fake.source_handler);
    return S_OK;
}

/* The methods declared here are defined near the end, after the state that they use, but the table
   below already needs their names. Most of them come from EVENT_METHODS, so their signatures must
   match what that macro produces. */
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
static HRESULT STDMETHODCALLTYPE view_add_permission(ICoreWebView2* self, ICoreWebView2PermissionRequestedEventHandler* handler,
    EventRegistrationToken* token);
static HRESULT STDMETHODCALLTYPE view_remove_permission(ICoreWebView2* self, EventRegistrationToken token);

/* UNKNOWN_SLOTS already sets QueryInterface and the entry after it sets it again. In C the later
   initialiser of a member wins, so the override must stay below the macro. view_query_interface
   also copies this table, so a method added here appears in the newer interfaces as well. */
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
static struct object view = { &view_table, &IID_ICoreWebView2 };

/* The controller. */
static HRESULT STDMETHODCALLTYPE controller_put_bounds(ICoreWebView2Controller* self, RECT bounds)
{
    (void)self;
    fake.bounds = bounds;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_put_visible(ICoreWebView2Controller* self, BOOL visible)
{
    (void)self;
    (void)visible;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_move_focus(ICoreWebView2Controller* self, COREWEBVIEW2_MOVE_FOCUS_REASON reason)
{
    (void)self;
    (void)reason;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_add_key(ICoreWebView2Controller* self,
    ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token)
{
    (void)self;
    keep_handler((IUnknown**)&fake.key_handler, (IUnknown*)handler, token);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_remove_key(ICoreWebView2Controller* self, EventRegistrationToken token)
{
    (void)self;
    (void)token;
    drop_handler((IUnknown**)&fake.key_handler);
    return S_OK;
}

/* Closing only sets a flag for the test to read. Registered handlers stay in their slots until the
   host removes them, and events can still be raised after the close. */
static HRESULT STDMETHODCALLTYPE controller_close(ICoreWebView2Controller* self)
{
    (void)self;
    fake.closed = 1;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_get_view(ICoreWebView2Controller* self, ICoreWebView2** out)
{
    (void)self;
    *out = (ICoreWebView2*)&view;
    return S_OK;
}

static ICoreWebView2ControllerVtbl controller_table = {
    UNKNOWN_SLOTS(ICoreWebView2Controller),
    .put_Bounds = controller_put_bounds,
    .put_IsVisible = controller_put_visible,
    .MoveFocus = controller_move_focus,
    .add_AcceleratorKeyPressed = controller_add_key,
    .remove_AcceleratorKeyPressed = controller_remove_key,
    .Close = controller_close,
    .get_CoreWebView2 = controller_get_view,
};
static struct object controller = { &controller_table, &IID_ICoreWebView2Controller };

/* Responses that the host makes. */
struct response {
    struct object base;
    /* Holds a counted reference to the host's stream. */
    IStream* content;
    int status;
    /* An owned copy, empty if the host gave no headers. */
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
    (void)parent;
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Invoke(handler, S_OK, (ICoreWebView2Controller*)&controller);
    return S_OK;
}

/* Keeps the status, headers and content, and drops the reason phrase, so a test cannot check that
   one. */
static HRESULT STDMETHODCALLTYPE environment_create_response(ICoreWebView2Environment* self, IStream* content, int status,
    LPCWSTR reason, LPCWSTR headers, ICoreWebView2WebResourceResponse** out)
{
    (void)self;
    (void)reason;
    struct response* response = calloc(1, sizeof *response);
    response->base.table = &response_table;
    response->base.interface_id = &IID_ICoreWebView2WebResourceResponse;
    response->content = content;
    /* The host may release its stream right after creating the response, but fake_webview2_request
       reads it only after the host's handler has returned. This reference keeps the stream alive
       until then. */
    if (content)
        IStream_AddRef(content);
    response->status = status;
    response->headers = _wcsdup(headers ? headers : L"");
    *out = (ICoreWebView2WebResourceResponse*)response;
    return S_OK;
}

static ICoreWebView2EnvironmentVtbl environment_table = {
    UNKNOWN_SLOTS(ICoreWebView2Environment),
    .CreateCoreWebView2Controller = environment_create_controller,
    .CreateWebResourceResponse = environment_create_response,
};
static struct object environment = { &environment_table, &IID_ICoreWebView2Environment };

/* The entry point that a host calls in the real loader. On success it starts a fresh recording and
   passes the static environment to the handler before returning. Handlers, filter, source and
   bounds carry over from an earlier environment, and so does everything in `later`. */
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder,
    PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
{
    (void)browser_folder;
    (void)options;
    /* Simulates a missing runtime. The call fails without invoking the handler and without
       touching the earlier records. The flag is cleared first, so a retry succeeds. */
    if (fake.runtime_lost) {
        fake.runtime_lost = 0;
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    fake.user_data_folder = replace_text(fake.user_data_folder, user_data_folder);
    ++fake_environments_created;
    /* The lists are emptied before the handler runs, because the host may register scripts from
       within it and those belong to the new recording. Pointers that a test got from the earlier
       lists are no longer valid after this. */
    texts_clear(&fake.scripts);
    texts_clear(&fake.posted);
    texts_clear(&fake.executed);
    fake.navigated = replace_text(fake.navigated, L"");
    fake.closed = 0;
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Invoke(handler, S_OK, (ICoreWebView2Environment*)&environment);
    return S_OK;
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

/* Carries the request to the handler and the handler's answer back. */
struct request_arguments {
    struct object base;
    struct request* request;
    /* NULL until the handler calls put_Response. If it does so more than once, the last response
       counts. */
    struct response* response;
};

static HRESULT STDMETHODCALLTYPE request_arguments_get_request(ICoreWebView2WebResourceRequestedEventArgs* self,
    ICoreWebView2WebResourceRequest** out)
{
    *out = (ICoreWebView2WebResourceRequest*)((struct request_arguments*)self)->request;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE request_arguments_put_response(ICoreWebView2WebResourceRequestedEventArgs* self,
    ICoreWebView2WebResourceResponse* response)
{
    ((struct request_arguments*)self)->response = (struct response*)response;
    return S_OK;
}

static ICoreWebView2WebResourceRequestedEventArgsVtbl request_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2WebResourceRequestedEventArgs),
    .get_Request = request_arguments_get_request,
    .put_Response = request_arguments_put_response,
};

/* Raises a resource request and reads the host's answer. It returns 0, with the outputs untouched,
   if no handler is registered or the handler set no response. Because the answer is checked as
   soon as the handler returns, the handler has to supply it during the call. */
int fake_webview2_request(wchar_t const* uri, wchar_t const* method, int* status, wchar_t const** headers,
    unsigned char* body, unsigned long body_capacity, unsigned long* body_size)
{
    struct request request = { { &request_table, &IID_ICoreWebView2WebResourceRequest }, uri, method };
    struct request_arguments arguments = { { &request_arguments_table, &IID_ICoreWebView2WebResourceRequestedEventArgs },
        &request, NULL };
    if (!fake.resource_handler)
        return 0;
    ICoreWebView2WebResourceRequestedEventHandler_Invoke(fake.resource_handler, (ICoreWebView2*)&view,
        (ICoreWebView2WebResourceRequestedEventArgs*)&arguments);
    struct response* response = arguments.response;
    if (!response)
        return 0;
    *status = response->status;
    *headers = response->headers;
    /* STATFLAG_NONAME asks the stream to leave out its name, which the caller would otherwise have
       to free. The size reported is that of the whole content: for 5000 bytes and a capacity of
       1024, body_size is 5000 while at most 1024 bytes are copied. */
    STATSTG stat;
    IStream_Stat(response->content, &stat, STATFLAG_NONAME);
    *body_size = (unsigned long)stat.cbSize.QuadPart;
    /* A caller that wants only the status, headers and size passes NULL for the body, and the
       stream is then not read. */
    if (body) {
        /* The position may be anywhere, for example at the end if the host has just written the
           content, so reading starts from an explicit rewind. */
        LARGE_INTEGER start = { .QuadPart = 0 };
        IStream_Seek(response->content, start, STREAM_SEEK_SET, NULL);
        ULONG read = 0;
        IStream_Read(response->content, body, body_capacity, &read);
    }
    return 1;
}

/* Event arguments of a page message. */
struct message_arguments {
    struct object base;
    wchar_t const* source;
    wchar_t const* text;
};

static HRESULT STDMETHODCALLTYPE message_get_source(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct message_arguments*)self)->source);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE message_get_string(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct message_arguments*)self)->text);
    return S_OK;
}

static ICoreWebView2WebMessageReceivedEventArgsVtbl message_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2WebMessageReceivedEventArgs),
    .get_Source = message_get_source,
    .TryGetWebMessageAsString = message_get_string,
};

/* Delivers a message as if the page at the given source had sent it. The source is whatever the
   test passes and need not equal the view's address, so a test can try messages from a foreign
   origin. Neither string may be NULL, as the getters measure them. Without a handler the message
   is dropped. */
void fake_webview2_post(wchar_t const* source, wchar_t const* text)
{
    struct message_arguments arguments = { { &message_arguments_table, &IID_ICoreWebView2WebMessageReceivedEventArgs },
        source, text };
    if (fake.message_handler)
        ICoreWebView2WebMessageReceivedEventHandler_Invoke(fake.message_handler, (ICoreWebView2*)&view,
            (ICoreWebView2WebMessageReceivedEventArgs*)&arguments);
}

/* Event arguments of a key. */
struct key_arguments {
    struct object base;
    UINT virtual_key;
    /* Starts as FALSE and is set by the handler through put_Handled. */
    BOOL handled;
};

/* Every simulated event is a plain key press; key releases and system keys are not produced. */
static HRESULT STDMETHODCALLTYPE key_get_kind(ICoreWebView2AcceleratorKeyPressedEventArgs* self, COREWEBVIEW2_KEY_EVENT_KIND* out)
{
    (void)self;
    *out = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE key_get_virtual_key(ICoreWebView2AcceleratorKeyPressedEventArgs* self, UINT* out)
{
    *out = ((struct key_arguments*)self)->virtual_key;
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
    .put_Handled = key_put_handled,
};

/* Returns what the host put in Handled, so nonzero means that it claimed the key. The result is 0
   if the handler leaves the flag alone or none is registered. */
int fake_webview2_key_down(unsigned virtual_key)
{
    struct key_arguments arguments = { { &key_arguments_table, &IID_ICoreWebView2AcceleratorKeyPressedEventArgs },
        virtual_key, FALSE };
    if (fake.key_handler)
        ICoreWebView2AcceleratorKeyPressedEventHandler_Invoke(fake.key_handler, (ICoreWebView2Controller*)&controller,
            (ICoreWebView2AcceleratorKeyPressedEventArgs*)&arguments);
    return arguments.handled;
}

/* The text readers return pointers owned by the fake, which stay valid only until the same value
   is next replaced. A value that was never set reads as an empty string, so a test can compare it
   without a NULL check. */
wchar_t const* fake_webview2_user_data_folder(void) { return fake.user_data_folder ? fake.user_data_folder : L""; }
int fake_webview2_script_count(void) { return fake.scripts.count; }
/* Gives NULL for an index outside the list, unlike the single values, which fall back to an empty
   string. */
wchar_t const* fake_webview2_script(int index) { return texts_get(&fake.scripts, index); }
wchar_t const* fake_webview2_filter(void) { return fake.filter ? fake.filter : L""; }
wchar_t const* fake_webview2_navigated(void) { return fake.navigated ? fake.navigated : L""; }
int fake_webview2_posted_count(void) { return fake.posted.count; }
wchar_t const* fake_webview2_posted(int index) { return texts_get(&fake.posted, index); }
int fake_webview2_executed_count(void) { return fake.executed.count; }
wchar_t const* fake_webview2_executed(int index) { return texts_get(&fake.executed, index); }
RECT fake_webview2_bounds(void) { return fake.bounds; }
int fake_webview2_closed(void) { return fake.closed; }
/* Arms one failure: the next environment creation fails and the one after it works again. */
void fake_webview2_lose_runtime(void) { fake.runtime_lost = 1; }

/* The events of the web view's later interfaces and those that tell of navigations and failed
 * processes. The newer interfaces are one more object whose table begins with the view's own. */
static struct {
    /* Handler slots that follow the same ownership rules as those in `fake`. */
    ICoreWebView2ProcessFailedEventHandler* process_failed_handler;
    ICoreWebView2NavigationStartingEventHandler* navigation_starting_handler;
    ICoreWebView2ContentLoadingEventHandler* content_loading_handler;
    /* This event and the notification event can be registered only through the newer interfaces,
       so a host first has to get one from QueryInterface. */
    ICoreWebView2ServerCertificateErrorDetectedEventHandler* certificate_handler;
    ICoreWebView2NotificationReceivedEventHandler* notification_handler;
    ICoreWebView2PermissionRequestedEventHandler* permission_handler;
    /* These two count reports, not notifications: a host that reports the same one twice adds two.
       Creating an environment does not reset them, so a test with several environments should
       compare against an earlier reading. */
    int notifications_shown;
    int notifications_clicked;
} later;

/* The add_ and remove_ methods of one event: its handler kept in a slot of `later`. */
#define EVENT_METHODS(add, remove, self_type, handler_type, slot)                                          \
    static HRESULT STDMETHODCALLTYPE add(self_type* self, handler_type* handler, EventRegistrationToken* token) \
    {                                                                                                       \
        (void)self;                                                                                         \
        keep_handler((IUnknown**)&later.slot, (IUnknown*)handler, token);                                   \
        return S_OK;                                                                                        \
    }                                                                                                       \
    static HRESULT STDMETHODCALLTYPE remove(self_type* self, EventRegistrationToken token)                  \
    {                                                                                                       \
        (void)self;                                                                                         \
        (void)token;                                                                                        \
        drop_handler((IUnknown**)&later.slot);                                                              \
        return S_OK;                                                                                        \
    }

/* Each use defines the add and remove pair for one event. The first four pairs are the ones
   declared above the view's table and keep its plain interface type; the last two take the newer
   interface types because their slots exist only in the later table. */
EVENT_METHODS(view_add_process_failed, view_remove_process_failed, ICoreWebView2, ICoreWebView2ProcessFailedEventHandler,
    process_failed_handler)
EVENT_METHODS(view_add_navigation_starting, view_remove_navigation_starting, ICoreWebView2,
    ICoreWebView2NavigationStartingEventHandler, navigation_starting_handler)
EVENT_METHODS(view_add_content_loading, view_remove_content_loading, ICoreWebView2, ICoreWebView2ContentLoadingEventHandler,
    content_loading_handler)
EVENT_METHODS(view_add_permission, view_remove_permission, ICoreWebView2, ICoreWebView2PermissionRequestedEventHandler,
    permission_handler)
EVENT_METHODS(view_add_certificate_error, view_remove_certificate_error, ICoreWebView2_14,
    ICoreWebView2ServerCertificateErrorDetectedEventHandler, certificate_handler)
EVENT_METHODS(view_add_notification, view_remove_notification, ICoreWebView2_24, ICoreWebView2NotificationReceivedEventHandler,
    notification_handler)

static ICoreWebView2_24Vtbl later_view_table;
/* Its table is all zero until view_query_interface fills it, so this object must reach the host
   only by way of that method. */
static struct object later_view = { &later_view_table, &IID_ICoreWebView2_24 };

/* Answers for the view's newer interfaces with one shared object and leaves everything else to
   query_interface. It is reached from both view objects, because the copied table contains this
   method too. */
static HRESULT STDMETHODCALLTYPE view_query_interface(ICoreWebView2* self, REFIID requested, void** out)
{
    /* Both identifiers can share one object because each newer WebView2 interface extends the one
       before: its table starts with the same slots in the same order. Versions not listed here are
       refused with E_NOINTERFACE, which lets a host's fallback for an older runtime run. */
    IID const* const newer[] = { &IID_ICoreWebView2_14, &IID_ICoreWebView2_24 };
    /* The table is filled again on each matching request. That writes the same values each time,
       so repeated requests do no harm. */
    for (size_t i = 0; i < sizeof newer / sizeof newer[0]; ++i) {
        if (IsEqualIID(requested, newer[i])) {
            /* The older slots are the view's; only the events above have bodies of their own. */
            memcpy(&later_view_table, &view_table, sizeof view_table);
            /* These slots lie beyond the part copied from the older table. Other slots added by
               the newer interfaces stay NULL, so support for another event needs an assignment
               here as well as its methods. */
            later_view_table.add_ServerCertificateErrorDetected = view_add_certificate_error;
            later_view_table.remove_ServerCertificateErrorDetected = view_remove_certificate_error;
            later_view_table.add_NotificationReceived = view_add_notification;
            later_view_table.remove_NotificationReceived = view_remove_notification;
            *out = &later_view;
            return S_OK;
        }
    }
    return query_interface((struct object*)self, requested, out);
}

/* A failed process. */
struct process_failed_arguments {
    struct object base;
    /* Passed through exactly as the test gave it. */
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

/* Reports a failed process of the given kind, which is a COREWEBVIEW2_PROCESS_FAILED_KIND value
   passed as an int. Only the event is raised: the view and its records stay as they were, so any
   recovery seen afterwards is the host's doing. */
void fake_webview2_fail_process(int kind)
{
    struct process_failed_arguments arguments = { { &process_failed_arguments_table, &IID_ICoreWebView2ProcessFailedEventArgs },
        (COREWEBVIEW2_PROCESS_FAILED_KIND)kind };
    if (later.process_failed_handler)
        ICoreWebView2ProcessFailedEventHandler_Invoke(later.process_failed_handler, (ICoreWebView2*)&view,
            (ICoreWebView2ProcessFailedEventArgs*)&arguments);
}

/* A navigation of the top-level document: it starts, then the new document's content loads. */
static ICoreWebView2NavigationStartingEventArgsVtbl navigation_starting_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2NavigationStartingEventArgs),
};
/* Neither this object nor the one for content loading has getters, so a handler can take the event
   as a signal but cannot ask which address is involved. */
static struct object navigation_starting_arguments = { &navigation_starting_arguments_table,
    &IID_ICoreWebView2NavigationStartingEventArgs };

static ICoreWebView2ContentLoadingEventArgsVtbl content_loading_arguments_table = {
    UNKNOWN_SLOTS(ICoreWebView2ContentLoadingEventArgs),
};
static struct object content_loading_arguments = { &content_loading_arguments_table, &IID_ICoreWebView2ContentLoadingEventArgs };

/* Kept apart from fake_webview2_load_content so that a test can act between the two events, for
   instance by posting a message while the old document is on its way out. Neither function changes
   the address; fake_webview2_set_source does that. */
void fake_webview2_start_navigation(void)
{
    if (later.navigation_starting_handler)
        ICoreWebView2NavigationStartingEventHandler_Invoke(later.navigation_starting_handler, (ICoreWebView2*)&view,
            (ICoreWebView2NavigationStartingEventArgs*)&navigation_starting_arguments);
}

void fake_webview2_load_content(void)
{
    if (later.content_loading_handler)
        ICoreWebView2ContentLoadingEventHandler_Invoke(later.content_loading_handler, (ICoreWebView2*)&view,
            (ICoreWebView2ContentLoadingEventArgs*)&content_loading_arguments);
}

/* A server certificate that did not verify. */
struct certificate {
    struct object base;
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
    /* Input and output in one: it holds the default action when the event is raised, and the host
       overwrites it through put_Action. */
    COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action;
};

static HRESULT STDMETHODCALLTYPE certificate_get_uri(ICoreWebView2ServerCertificateErrorDetectedEventArgs* self, LPWSTR* out)
{
    *out = task_memory_copy(((struct certificate_arguments*)self)->uri);
    return S_OK;
}

/* The reason is fixed, so a test can vary the address and the certificate but not the kind of
   error. */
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
    *out = (ICoreWebView2Certificate*)((struct certificate_arguments*)self)->certificate;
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

/* Returns the action that the host chose, as an int. A result equal to the DEFAULT action means
   that the host left the decision to the engine or that no handler is registered. The PEM text is
   handed through without being parsed, so any non-NULL string will do. */
int fake_webview2_certificate_error(wchar_t const* uri, wchar_t const* pem)
{
    struct certificate certificate = { { &certificate_table, &IID_ICoreWebView2Certificate }, pem };
    struct certificate_arguments arguments = { { &certificate_arguments_table,
                                                   &IID_ICoreWebView2ServerCertificateErrorDetectedEventArgs },
        uri, &certificate, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT };
    /* The sender is later_view, since the handler was registered through that object. Its table is
       sure to be filled by now, because the add method can be reached only after a successful
       request for a newer interface. */
    if (later.certificate_handler)
        ICoreWebView2ServerCertificateErrorDetectedEventHandler_Invoke(later.certificate_handler, (ICoreWebView2*)&later_view,
            (ICoreWebView2ServerCertificateErrorDetectedEventArgs*)&arguments);
    return arguments.action;
}

/* A notification that the engine shows for a page or a service worker. It outlives the event:
 * the host may report the click later. */
struct notification {
    struct object base;
    /* Both strings are owned copies: the host may read them after fake_webview2_notification has
       returned, when the caller's strings may be gone. */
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

static HRESULT STDMETHODCALLTYPE notification_report_shown(ICoreWebView2Notification* self)
{
    (void)self;
    ++later.notifications_shown;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE notification_report_clicked(ICoreWebView2Notification* self)
{
    (void)self;
    ++later.notifications_clicked;
    return S_OK;
}

static ICoreWebView2NotificationVtbl notification_table = {
    UNKNOWN_SLOTS(ICoreWebView2Notification),
    .ReportShown = notification_report_shown,
    .ReportClicked = notification_report_clicked,
    .get_Body = notification_get_body,
    .get_Title = notification_get_title,
};

/* Unlike the notification it points to, this lives only for the event, and so does the borrowed
   origin. */
struct notification_arguments {
    struct object base;
    wchar_t const* origin;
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
    *out = (ICoreWebView2Notification*)((struct notification_arguments*)self)->notification;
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

/* Raises a notification for the host to show, and returns nonzero if the host marked it as
   handled. Reports of showing and clicking are separate and may come during the event or later;
   they appear in the two counters. */
int fake_webview2_notification(wchar_t const* origin, wchar_t const* title, wchar_t const* body)
{
    /* On the heap, while the arguments below are on the stack, because the host may keep this
       pointer and call ReportClicked on it long after the event. */
    struct notification* notification = calloc(1, sizeof *notification);
    notification->base.table = &notification_table;
    notification->base.interface_id = &IID_ICoreWebView2Notification;
    notification->title = _wcsdup(title);
    notification->body = _wcsdup(body);
    struct notification_arguments arguments = { { &notification_arguments_table, &IID_ICoreWebView2NotificationReceivedEventArgs },
        origin, notification, FALSE };
    if (later.notification_handler)
        ICoreWebView2NotificationReceivedEventHandler_Invoke(later.notification_handler, (ICoreWebView2*)&later_view,
            (ICoreWebView2NotificationReceivedEventArgs*)&arguments);
    return arguments.handled;
}

int fake_webview2_notifications_shown(void) { return later.notifications_shown; }
int fake_webview2_notifications_clicked(void) { return later.notifications_clicked; }
/* Failed creations are not included: after one success, one simulated loss and one retry this
   gives 2. */
int fake_webview2_environments(void) { return fake_environments_created; }

/* A document or worker asks for a permission. */
struct permission_arguments {
    struct object base;
    wchar_t const* uri;
    COREWEBVIEW2_PERMISSION_KIND kind;
    /* The host's answer. It stays at the default state unless put_State is called. */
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

/* Asks the host for a permission on behalf of the given address and returns the resulting state as
   an int. The default state comes back if the host does not decide or no handler is registered.
   The answer is read as soon as the handler returns, so the host must decide within the call. */
int fake_webview2_permission(wchar_t const* uri, int kind)
{
    struct permission_arguments arguments = { { &permission_arguments_table, &IID_ICoreWebView2PermissionRequestedEventArgs },
        uri, (COREWEBVIEW2_PERMISSION_KIND)kind, COREWEBVIEW2_PERMISSION_STATE_DEFAULT };
    if (later.permission_handler)
        ICoreWebView2PermissionRequestedEventHandler_Invoke(later.permission_handler, (ICoreWebView2*)&view,
            (ICoreWebView2PermissionRequestedEventArgs*)&arguments);
    return arguments.state;
}
