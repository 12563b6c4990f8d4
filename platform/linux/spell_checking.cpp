#include "platform/linux/spell_checking.h"
#include "platform/shared/spelling_dictionaries.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velka::platform::linux_backend {

// The watch runs in a script world of its own: its message handler and its listener are out of
// the pages' reach, and it reports once per document, at the first focus on an editable field.
static constexpr char const editing_world[] = "velka-editing";
// The same name stands in the script's messageHandlers.editing and in the signal detail
// "script-message-received::editing", so all three must change together.
static constexpr char const editing_handler[] = "editing";
// The listener runs in the capture phase, ahead of listeners on the field itself, and removing it
// needs the same true flag. Any input element counts as editable, whatever its type.
static constexpr char const editing_watch_script[] = R"((function () {
    function editable(node) {
        return !!node && (node.isContentEditable || node.localName === "textarea" || node.localName === "input");
    }
    document.addEventListener("focusin", function watch(event) {
        if (!editable(event.target))
            return;
        document.removeEventListener("focusin", watch, true);
        var handler = window.webkit.messageHandlers.editing;
        if (handler)
            handler.postMessage("");
    }, true);
})();)";
static constexpr char const spell_checking_on_key[] = "velka-spell-checking-on";
// Setting this key to null on the web view deletes the watch through its destroy function.
static constexpr char const editing_watch_key[] = "velka-editing-watch";

// The dictionaries in the folders where the spelling library's Hunspell provider looks for them.
static std::vector<std::string> installed_dictionaries()
{
    std::vector<std::string> names;
    for (char const* const* data = g_get_system_data_dirs(); *data; ++data) {
        for (char const* folder : { "hunspell", "myspell" }) {
            std::error_code error;
            for (std::filesystem::directory_iterator entry(std::filesystem::path(*data) / folder, error), end;
                 !error && entry != end; entry.increment(error)) {
                if (entry->path().extension() == ".dic")
                    names.push_back(entry->path().stem().string());
            }
        }
    }
    return names;
}

// The user's languages are the system's language list (LANGUAGE, then the locale's variables),
// as the web view on Windows follows the system's languages.
static std::vector<std::string> checked_languages()
{
    std::vector<std::string> language_names;
    for (char const* const* name = g_get_language_names(); *name; ++name)
        language_names.emplace_back(*name);
    return spelling_dictionaries(language_names, installed_dictionaries());
}

static void enable_spell_checking(WebKitWebContext* context)
{
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    auto const languages = checked_languages();
    // Without any dictionary the context's language list is left as it was.
    if (languages.empty())
        return;
    // These pointers borrow from the strings in languages, which must stay unchanged until the
    // call below returns. The call expects a null at the end.
    std::vector<char const*> names;
    for (auto const& language : languages)
        names.push_back(language.c_str());
    names.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, names.data());
}

namespace {

// The watch on one web view; it goes with the web view, or once it has reported.
class EditingWatch {
public:
    // The watch may be deleted while the web view is being finalized, so it holds its own
    // references to the manager and the script, and the destructor never touches m_web_view.
    explicit EditingWatch(WebKitWebView* web_view)
        : m_web_view(web_view)
        , m_manager(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(web_view))))
        , m_script(webkit_user_script_new_for_world(editing_watch_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, editing_world, nullptr, nullptr))
    {
        // Connected before the handler is registered, so that no message can arrive unheard.
        g_signal_connect(m_manager, "script-message-received::editing", G_CALLBACK(on_edit), this);
        webkit_user_content_manager_register_script_message_handler_in_world(m_manager, editing_handler, editing_world);
        webkit_user_content_manager_add_script(m_manager, m_script);
    }

    ~EditingWatch()
    {
        g_signal_handlers_disconnect_by_data(m_manager, this);
        webkit_user_content_manager_unregister_script_message_handler_in_world(m_manager, editing_handler, editing_world);
        webkit_user_content_manager_remove_script(m_manager, m_script);
        webkit_user_script_unref(m_script);
        g_object_unref(m_manager);
    }

    EditingWatch(EditingWatch const&) = delete;
    EditingWatch& operator=(EditingWatch const&) = delete;

private:
    // Removing the watch from inside its own signal is left to the main loop.
    static void on_edit(WebKitUserContentManager*, gpointer, gpointer self)
    {
        auto* watch = static_cast<EditingWatch*>(self);
        WebKitWebContext* context = webkit_web_view_get_context(watch->m_web_view);
        // Another web view of the same context finds the mark and skips the dictionary work.
        if (!g_object_get_data(G_OBJECT(context), spell_checking_on_key)) {
            enable_spell_checking(context);
            g_object_set_data(G_OBJECT(context), spell_checking_on_key, GINT_TO_POINTER(1));
        }
        // The callback holds a reference to the web view, so the web view outlives the wait. If
        // several frames report before it runs, the later callbacks find the key already empty and
        // do nothing.
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer web_view) -> gboolean {
            g_object_set_data(G_OBJECT(web_view), editing_watch_key, nullptr);
            return G_SOURCE_REMOVE;
        }, g_object_ref(watch->m_web_view), g_object_unref);
    }

    // Not referenced: the web view owns the watch, and a reference back would keep both alive for
    // good.
    WebKitWebView* m_web_view { nullptr };
    WebKitUserContentManager* m_manager { nullptr };
    WebKitUserScript* m_script { nullptr };
};

}

void enable_spell_checking_on_first_edit(WebKitWebView* web_view)
{
    g_object_set_data_full(G_OBJECT(web_view), editing_watch_key, new EditingWatch(web_view),
        [](gpointer watch) { delete static_cast<EditingWatch*>(watch); });
}

}
