/*
 * Puts a tray icon on the session bus as a StatusNotifierItem and turns the panel's calls into
 * delegate events. Creation exports the item object first, then the menu, and asks for the bus
 * name last; owning the name starts a watch on the watcher, and each watcher that appears is told
 * that name. From then on the panel drives everything: property reads are answered from values
 * fixed at construction, clicks go through the method handler to the delegate, and menu choices
 * arrive separately through dbusmenu. The bus callbacks hold a plain pointer to the tray, so its
 * destructor has to withdraw them.
 */
#include "platform/linux/linux_tray.h"
#include "platform/linux/gtk_image.h"
#include "platform/linux/linux_backend.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>

#include <algorithm>

#include <unistd.h>

namespace velka::platform::linux_backend {

// The watcher is given only a bus name, so hosts look for the object at this conventional path.
static constexpr char const item_path[] = "/StatusNotifierItem";
static constexpr char const item_interface[] = "org.kde.StatusNotifierItem";
static constexpr char const watcher_name[] = "org.kde.StatusNotifierWatcher";
static constexpr char const watcher_path[] = "/StatusNotifierWatcher";

// The item's interface as hosts call it. GDBus refuses calls whose arguments do not match these
// signatures with an InvalidArgs error before they reach the handler.
static constexpr char const item_introspection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Side lengths in pixels offered to the host, which picks the one nearest to its panel.
static constexpr int pixmap_sizes[] = { 16, 22, 24, 32, 48, 64 };

// An array without children cannot infer its element type, so the type is passed explicitly. The
// result is floating: whoever receives it consumes it.
static GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Returns a floating (iiay) value with the image scaled to fit a square of the given size, or null
// when scaling fails.
static GVariant* pixmap_of(GdkPixbuf* source, int size)
{
    int const source_width = gdk_pixbuf_get_width(source);
    int const source_height = gdk_pixbuf_get_height(source);
    // The longer side becomes size and the shorter keeps the proportion, multiplying before the
    // integer division. A 100x50 source at 16 gives 16x8; a 200x3 source would give a height of 16
    // * 3 / 200 = 0, which is raised to 1 because a pixbuf cannot have an empty side.
    int const width = source_width >= source_height ? size : std::max(1, size * source_width / source_height);
    int const height = source_height >= source_width ? size : std::max(1, size * source_height / source_width);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, width, height, GDK_INTERP_BILINEAR);
    if (!scaled)
        return nullptr;
    // Rows may be padded, so a source row is found by its stride and not by width times channels.
    // The output has no padding.
    int const stride = gdk_pixbuf_get_rowstride(scaled);
    int const channels = gdk_pixbuf_get_n_channels(scaled);
    bool const alpha = gdk_pixbuf_get_has_alpha(scaled);
    guchar const* pixels = gdk_pixbuf_read_pixels(scaled);
    auto* argb = static_cast<guchar*>(g_malloc(static_cast<gsize>(width) * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guchar const* in = pixels + y * stride + x * channels;
            guchar* out = argb + (static_cast<gsize>(y) * width + x) * 4;
            // The pixbuf stores bytes as R, G, B and perhaps A, while the protocol wants A first:
            // 10 20 30 80 becomes 80 10 20 30. Writing single bytes gives network order on any
            // machine. Without an alpha channel there is no fourth byte to read, and the pixel is
            // opaque.
            out[0] = alpha ? in[3] : 0xff;
            out[1] = in[0];
            out[2] = in[1];
            out[3] = in[2];
        }
    }
    g_object_unref(scaled);
    // The variant takes over the buffer without copying it and releases it with g_free, so it must
    // not be freed here.
    GVariant* bytes = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, argb, static_cast<gsize>(width) * height * 4, TRUE, g_free, argb);
    return g_variant_new("(ii@ay)", width, height, bytes);
}

// Both ways out return a full reference, not a floating one, because the tray keeps the value for
// its whole life and unreferences it in its destructor.
static GVariant* pixmaps_of(std::optional<Image> const& icon)
{
    GdkPixbuf* source = icon ? pixbuf_from_image(*icon) : nullptr;
    if (!source)
        return g_variant_ref_sink(empty_pixmaps());
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (int size : pixmap_sizes) {
        // A size that fails to scale is left out and the others are still offered.
        if (GVariant* pixmap = pixmap_of(source, size))
            g_variant_builder_add_value(&builder, pixmap);
    }
    g_object_unref(source);
    return g_variant_ref_sink(g_variant_builder_end(&builder));
}

namespace {

// What a menu item needs when it is activated. An id goes to the delegate; no id marks the quit
// item.
struct MenuAction {
    LinuxBackend* backend;
    std::optional<std::string> id;
};

void on_menu_item_activated(DbusmenuMenuitem*, guint, gpointer data)
{
    auto const& action = *static_cast<MenuAction const*>(data);
    if (!action.id) {
        // The quit item: the program ends through the normal end of run.
        action.backend->quit(0);
        return;
    }
    // The delegate is looked up at each activation, and without one the choice is dropped.
    if (auto* delegate = action.backend->delegate())
        delegate->on_menu_event(*action.id);
}

void connect_menu_action(DbusmenuMenuitem* item, MenuAction action)
{
    // The handler owns a heap copy of the action, which the closure's notifier deletes when the
    // item goes away or the handler is disconnected.
    g_signal_connect_data(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item_activated),
        new MenuAction(std::move(action)), [](gpointer data, GClosure*) { delete static_cast<MenuAction*>(data); },
        GConnectFlags(0));
}

// Builds one item and, for a submenu, its whole subtree by recursion. The caller owns the returned
// reference.
DbusmenuMenuitem* menu_item_of(LinuxBackend& backend, MenuEntry const& entry)
{
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (auto const* text = std::get_if<TextItem>(&entry)) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, text->label.c_str());
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, text->enabled);
        connect_menu_action(item, MenuAction { &backend, text->id });
    } else if (auto const* standard = std::get_if<StandardItem>(&entry)) {
        if (standard->kind == StandardKind::Separator) {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
        } else {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, standard->label.c_str());
            // Of the standard kinds only quit acts outside a window, and a tray menu has none.
            bool const acts = standard->kind == StandardKind::Quit;
            dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, acts);
            if (acts)
                connect_menu_action(item, MenuAction { &backend, std::nullopt });
        }
    } else {
        auto const& submenu = std::get<Submenu>(entry);
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, submenu.label.c_str());
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, submenu.enabled);
        // Tells the host to draw the children as a submenu; appending them alone does not say so.
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY, DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
        for (auto const& child : submenu.entries) {
            DbusmenuMenuitem* child_item = menu_item_of(backend, child);
            dbusmenu_menuitem_child_append(item, child_item);
            // The parent holds its own reference after the append, so the one from creation is
            // dropped.
            g_object_unref(child_item);
        }
    }
    return item;
}

}

// Has three outcomes: a tray, a failure with a message, or success holding null when there is no
// session bus. Callers must check the pointer as well as the result.
Result<std::unique_ptr<LinuxTray>> LinuxTray::create(LinuxBackend& backend, TrayIcon const& icon)
{
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection)
        return std::unique_ptr<LinuxTray>();
    // The tray now owns the connection reference, so the early returns below release it, and
    // whatever else was set up, through the destructor.
    std::unique_ptr<LinuxTray> tray(new LinuxTray(backend, icon, connection));

    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_introspection, &error);
    if (!node) {
        std::string message = error->message;
        g_error_free(error);
        return failure("the tray item's interface does not parse: " + message);
    }
    // There is no setter because the interface declares its properties as readable only.
    static GDBusInterfaceVTable const vtable { on_method_call, on_get_property, nullptr, {} };
    // The object is exported before the name is requested, so a host that learns the name finds
    // something to call. The pointer passed stays valid when the unique_ptr is moved to the
    // caller.
    tray->m_registration = g_dbus_connection_register_object(connection, item_path, node->interfaces[0], &vtable,
        tray.get(), nullptr, &error);
    g_dbus_node_info_unref(node);
    if (!tray->m_registration) {
        std::string message = error->message;
        g_error_free(error);
        return failure("cannot put the tray icon on the session bus: " + message);
    }

    // The root is not shown itself; its children are the top level of the menu.
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (auto const& entry : icon.menu.entries) {
        DbusmenuMenuitem* item = menu_item_of(backend, entry);
        dbusmenu_menuitem_child_append(root, item);
        g_object_unref(item);
    }
    // This path must be the one that the Menu property answers, or the host looks for the menu
    // elsewhere.
    tray->m_menu_server = dbusmenu_server_new(tray->m_menu_path.c_str());
    dbusmenu_server_set_root(tray->m_menu_server, root);
    g_object_unref(root);

    // The watcher learns of the item once its name is ours, and again from every watcher that
    // appears later (a panel restarting, or starting after the program).
    tray->m_name_owner = g_bus_own_name_on_connection(connection, tray->m_bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        on_name_acquired, nullptr, tray.get(), nullptr);
    // The name is acquired asynchronously, so the tray is returned before any watcher has heard of
    // it.
    return tray;
}

// Takes over the caller's connection reference. The process id keeps the bus names of running
// instances apart: process 4321 asks for org.kde.StatusNotifierItem-4321-1. The icon is scaled
// once here, and later reads reuse the result.
LinuxTray::LinuxTray(LinuxBackend& backend, TrayIcon const& icon, GDBusConnection* connection)
    : m_backend(backend)
    , m_connection(connection)
    , m_id(icon.id)
    , m_tooltip(icon.tooltip)
    , m_menu_on_left_click(icon.menu_on_left_click)
    , m_bus_name("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1")
    , m_menu_path("/MenuBar")
    , m_pixmaps(pixmaps_of(icon.icon))
{
}

// Also runs for a tray whose creation stopped halfway, hence the checks: an id or server not yet
// obtained is still zero or null. The connection goes last because unregistering the object uses
// it.
LinuxTray::~LinuxTray()
{
    if (m_watcher_watch)
        g_bus_unwatch_name(m_watcher_watch);
    if (m_name_owner)
        g_bus_unown_name(m_name_owner);
    if (m_registration)
        g_dbus_connection_unregister_object(m_connection, m_registration);
    if (m_menu_server)
        g_object_unref(m_menu_server);
    g_variant_unref(m_pixmaps);
    g_object_unref(m_connection);
}

void LinuxTray::on_name_acquired(GDBusConnection* connection, char const*, gpointer self)
{
    auto* tray = static_cast<LinuxTray*>(self);
    // The name can be lost and acquired again; a second watch would register the item twice and
    // leave the first watch's id forgotten.
    if (tray->m_watcher_watch)
        return;
    // The watch also fires for a watcher that is already running, so no separate first
    // registration is needed.
    tray->m_watcher_watch = g_bus_watch_name_on_connection(connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        on_watcher_appeared, nullptr, tray, nullptr);
}

void LinuxTray::on_watcher_appeared(GDBusConnection*, char const*, char const*, gpointer self)
{
    static_cast<LinuxTray*>(self)->register_with_watcher();
}

// A watcher that refuses or never answers leaves the program without a tray, silently.
void LinuxTray::register_with_watcher()
{
    // The call must not launch a watcher, and with no callback its reply is ignored.
    g_dbus_connection_call(m_connection, watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
        g_variant_new("(s)", m_bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

void LinuxTray::report(TrayEvent const& event)
{
    if (auto* delegate = m_backend.delegate())
        delegate->on_tray_event(m_id, event);
}

// Handles the panel's calls on the item. The click position is not passed on, and Scroll is
// answered but reports nothing.
void LinuxTray::on_method_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant*,
    GDBusMethodInvocation* invocation, gpointer self)
{
    auto* tray = static_cast<LinuxTray*>(self);
    // Answering gives up the invocation, which the method string belongs to, so the name is copied
    // first.
    std::string const name = method;
    // Answer first: what the event sets off may end the event loop.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The host makes one call for a whole click, so one event is reported, as the button's
    // release.
    if (name == "Activate")
        tray->report({ TrayEventKind::Click, MouseButton::Left, ButtonState::Up });
    else if (name == "SecondaryActivate")
        tray->report({ TrayEventKind::Click, MouseButton::Middle, ButtonState::Up });
    else if (name == "ContextMenu")
        tray->report({ TrayEventKind::Click, MouseButton::Right, ButtonState::Up });
}

// Gives the caller a value to consume, either floating or with a reference of its own, or null for
// a name it does not know.
GVariant* LinuxTray::property(std::string const& name) const
{
    if (name == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
        return g_variant_new_string(m_id.c_str());
    if (name == "Title")
        return g_variant_new_string(m_tooltip.c_str());
    if (name == "Status")
        return g_variant_new_string("Active");
    if (name == "WindowId")
        return g_variant_new_int32(0);
    // GDBus drops one reference after sending. The stored value is not floating, so without this
    // extra reference each read would use up the tray's own.
    if (name == "IconPixmap")
        return g_variant_ref(m_pixmaps);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return empty_pixmaps();
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName")
        return g_variant_new_string("");
    // The fields are icon name, icon pixmaps, title and text; the tooltip goes in as the title.
    if (name == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), m_tooltip.c_str(), "");
    // When true, the host is asked to open the menu on a left click instead of calling Activate.
    if (name == "ItemIsMenu")
        return g_variant_new_boolean(m_menu_on_left_click);
    if (name == "Menu")
        return g_variant_new_object_path(m_menu_path.c_str());
    return nullptr;
}

GVariant* LinuxTray::on_get_property(GDBusConnection*, char const*, char const*, char const*, char const* name,
    GError** error, gpointer self)
{
    GVariant* value = static_cast<LinuxTray*>(self)->property(name);
    // GDBus expects either a value or an error, so null must come with one set. A property added
    // to the introspection XML also needs a branch in property(), or reading it ends here.
    if (!value)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", name);
    return value;
}

}
