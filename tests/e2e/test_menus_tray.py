"""The menu bar, the tray icon and the commands behind them, driven from outside the program: the
tray through a StatusNotifierWatcher that the test owns on the private bus, the menu bar and the
shortcuts through X input under a real window manager, the outside addresses through a default
handler that the test registers in the run's own XDG folders."""

import os
import re
import subprocess
import textwrap
import time

import pytest

import harness

gi = pytest.importorskip("gi")
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
WATCHER_NAME = "org.kde.StatusNotifierWatcher"


def built_support_email():
    """The support address the program under test was built with, from its build settings."""
    header = os.path.join(os.environ.get("VELKA_BUILD_DIR", ""), "generated", "app", "build_settings.h")
    if not os.path.isfile(header):
        return None
    with open(header) as file:
        match = re.search(r'support_email\[\] = "([^"]*)"', file.read())
    return match.group(1) if match else None


# A panel's watcher, as small as a host needs: it records the items that register and answers
# the properties that items read. Its output says when it owns its name.
WATCHER = textwrap.dedent(r'''
    import os
    from gi.repository import Gio, GLib

    XML = """<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
      <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
      <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
      <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
      <signal name="StatusNotifierHostRegistered"/>
    </interface></node>"""
    items = []

    def call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
            items.append(item)
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
        invocation.return_value(None)

    def get(connection, sender, path, interface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/StatusNotifierWatcher", node.interfaces[0], call, get, None)
    Gio.bus_own_name_on_connection(connection, "org.kde.StatusNotifierHost-%d" % os.getpid(), 0, None, None)
    Gio.bus_own_name_on_connection(connection, "org.kde.StatusNotifierWatcher", 0,
                                   lambda *_: print("ready", flush=True), None)
    GLib.MainLoop().run()
''')

# The test's default handler: records the address it was given, one line per launch.
HANDLER_SCRIPT = '#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n'
HANDLER_ENTRY = textwrap.dedent("""\
    [Desktop Entry]
    Type=Application
    Name=Registro de direcciones
    Exec={script} %u
    MimeType=x-scheme-handler/https;x-scheme-handler/mailto;
    NoDisplay=true
""")


class Watcher:
    def __init__(self, bus_address):
        self.m_bus_address = bus_address
        self.process = None

    def start(self):
        environment = {"PATH": "/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS": self.m_bus_address}
        self.process = subprocess.Popen([harness.SYSTEM_PYTHON, "-c", WATCHER], env=environment, text=True,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        if self.process.stdout.readline().strip() != "ready":
            raise harness.HarnessError("the test's StatusNotifierWatcher did not start")
        return self

    def stop(self):
        harness.stop_process_tree(self.process)


@pytest.fixture
def bus(session_bus):
    connection = Gio.DBusConnection.new_for_address_sync(
        session_bus, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    yield connection
    connection.close_sync(None)


@pytest.fixture
def watcher(session_bus):
    running = Watcher(session_bus).start()
    yield running
    running.stop()


@pytest.fixture
def handlers(home):
    """Masks the system's browser so that nothing outside the test opens an address, and
    returns a function that registers the recording handler and gives the record's path."""
    applications = os.path.join(home, ".local", "share", "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "chromium.desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Chromium\nExec=false\nHidden=true\n")
    record = os.path.join(home, "opened.txt")

    def register():
        script = os.path.join(home, "record-address.sh")
        with open(script, "w") as file:
            file.write(HANDLER_SCRIPT.format(record=record))
        os.chmod(script, 0o755)
        with open(os.path.join(applications, "velka-test-recorder.desktop"), "w") as entry:
            entry.write(HANDLER_ENTRY.format(script=script))
        with open(os.path.join(home, ".config", "mimeapps.list"), "w") as associations:
            associations.write("[Default Applications]\n"
                               "x-scheme-handler/https=velka-test-recorder.desktop\n"
                               "x-scheme-handler/mailto=velka-test-recorder.desktop\n")
        return record

    return register


def call(bus, name, path, interface, method, arguments=None, reply=None):
    return bus.call_sync(name, path, interface, method, arguments, GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def registered_item(bus, run):
    """The bus name and path of the program's item, once it has registered with the watcher."""
    def find():
        items = call(bus, WATCHER_NAME, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                     GLib.Variant("(ss)", (WATCHER_NAME, "RegisteredStatusNotifierItems")), "(v)")[0]
        return next((item for item in items if item.startswith("org.kde.StatusNotifierItem-%d-" % run.pid)), None)

    item = harness.wait_until(find, 20, "the tray item to register with the watcher")
    name, slash, path = item.partition("/")
    return name, slash + path


class Tray:
    def __init__(self, bus, run):
        self.bus = bus
        self.name, self.path = registered_item(bus, run)

    def properties(self):
        return call(self.bus, self.name, self.path, "org.freedesktop.DBus.Properties", "GetAll",
                    GLib.Variant("(s)", (ITEM_INTERFACE,)), "(a{sv})")[0]

    def call(self, method, arguments):
        return call(self.bus, self.name, self.path, ITEM_INTERFACE, method, arguments)

    def menu_path(self):
        return self.properties()["Menu"]

    def layout(self):
        return call(self.bus, self.name, self.menu_path(), MENU_INTERFACE, "GetLayout",
                    GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")[1]

    def click(self, label):
        entries = self.layout()[2]
        ids = [entry[0] for entry in entries if entry[1].get("label") == label]
        assert ids, "no tray menu entry %r" % label
        self.bus.call_sync(self.name, self.menu_path(), MENU_INTERFACE, "Event",
                           GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)), None,
                           Gio.DBusCallFlags.NONE, 5000, None)


def start_on_app(launch_velka, demo, display):
    run = launch_velka()
    demo.wait_for_event("load", timeout=30)
    window = harness.find_window(display)
    return run, window


def net_wm_state(display, window):
    return harness.x_run(display, ["xprop", "-id", str(window), "_NET_WM_STATE"]).stdout


def key(display, window, *keys):
    harness.focus(display, window)
    harness.x_run(display, ["xdotool", "key", "--clearmodifiers"] + list(keys))


def hash_events(demo):
    return [event["hash"] for event in demo.events("hash")]


def test_tray_item_properties_and_menu_layout(launch_velka, demo, display, watcher, bus):
    run = launch_velka()
    tray = Tray(bus, run)
    properties = tray.properties()
    assert properties["Id"] == "velka"
    assert properties["ToolTip"][2] == "VELKA"
    assert properties["ItemIsMenu"] is False
    assert properties["Status"] == "Active"
    pixmaps = properties["IconPixmap"]
    assert pixmaps, "no icon pixmaps"
    for width, height, argb in pixmaps:
        assert width > 0 and height > 0 and len(argb) == width * height * 4
    assert any(pixel != 0 for pixel in pixmaps[-1][2][0::4]), "the largest pixmap is fully transparent"

    layout = tray.layout()
    assert layout[1].get("children-display") == "submenu"
    entries = [(entry[1].get("type", "standard"), entry[1].get("label"), entry[1].get("enabled", True))
               for entry in layout[2]]
    assert entries == [
        ("standard", "Abrir VELKA", True),
        ("standard", "Nueva conversación", True),
        ("separator", None, True),
        ("standard", "Salir de VELKA", True),
    ]


def test_item_registers_when_a_watcher_appears_later(launch_velka, demo, display, session_bus, bus):
    run = launch_velka()
    harness.find_window(display, timeout=30)
    late = Watcher(session_bus).start()
    try:
        assert Tray(bus, run).properties()["Id"] == "velka"
    finally:
        late.stop()
    assert run.running()


def test_no_watcher_runs_on_without_a_tray(launch_velka, demo, display):
    run = launch_velka()
    demo.wait_for_event("load", timeout=30)
    harness.find_window(display)
    assert run.running()


def test_no_session_bus_runs_on_without_a_tray(launch_velka, demo, display, tmp_path):
    run = launch_velka(env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=%s" % (tmp_path / "no-bus")})
    demo.wait_for_event("load", timeout=30)
    harness.find_window(display)
    time.sleep(1)
    assert run.running()


def test_host_calls_with_wrong_arguments_get_errors(launch_velka, demo, display, watcher, bus):
    run = launch_velka()
    tray = Tray(bus, run)
    for method, arguments in (("Activate", GLib.Variant("(s)", ("x",))), ("Activate", None),
                              ("Scroll", GLib.Variant("(ii)", (1, 2))), ("NoSuchMethod", None)):
        with pytest.raises(GLib.Error):
            tray.call(method, arguments)
    tray.call("Scroll", GLib.Variant("(is)", (3, "vertical")))
    tray.call("SecondaryActivate", GLib.Variant("(ii)", (0, 0)))
    assert tray.properties()["Id"] == "velka"
    assert run.running()


def test_activate_restores_and_focuses_a_minimized_window(launch_velka, demo, display, window_manager, watcher, bus):
    run, window = start_on_app(launch_velka, demo, display)
    tray = Tray(bus, run)
    harness.x_run(display, ["xdotool", "windowminimize", "--sync", str(window)])
    harness.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in net_wm_state(display, window), 10, "the window to minimize")

    tray.call("Activate", GLib.Variant("(ii)", (10, 10)))
    harness.wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in net_wm_state(display, window), 10,
                       "the window to be restored")
    harness.wait_until(lambda: harness.active_window(display) == window, 10, "the window to have the focus")


def test_tray_new_conversation_sets_the_hash_and_quit_ends_the_run(launch_velka, demo, display, watcher, bus):
    run, window = start_on_app(launch_velka, demo, display)
    tray = Tray(bus, run)
    tray.click("Nueva conversación")
    demo.wait_for_event("hash", lambda event: event["hash"] == "#/chat/nueva")

    # The same hash again is no change for the page.
    tray.click("Nueva conversación")
    time.sleep(1)
    assert hash_events(demo) == ["#/chat/nueva"]

    name = tray.name
    try:
        tray.click("Salir de VELKA")
    except GLib.Error:
        pass  # The program may end before its answer leaves.
    assert run.wait(20) == 0
    owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                 GLib.Variant("(s)", (name,)), "(b)")[0]
    assert owner is False


def test_commands_on_the_boot_page(launch_velka, demo, display, window_manager, watcher, bus):
    """"Nueva conversación" on the boot page leaves it alone and the program carries on; a reload
    there probes the service again and so reaches the application, with no hash of its own."""
    demo.stop()
    run = launch_velka()
    window = harness.find_window(display, timeout=30)
    tray = Tray(bus, run)
    tray.click("Nueva conversación")
    key(display, window, "ctrl+n")
    time.sleep(1)
    # Reloading the boot page probes again, and the service is back.
    demo.start()
    key(display, window, "ctrl+r")
    load = demo.wait_for_event("load", timeout=30)
    assert load["hash"] == ""
    time.sleep(1)
    assert hash_events(demo) == []
    assert run.running() and harness.find_window(display) == window


def test_shortcuts_do_what_the_menu_items_do(launch_velka, demo, display, window_manager):
    run, window = start_on_app(launch_velka, demo, display)
    key(display, window, "ctrl+n")
    demo.wait_for_event("hash", lambda event: event["hash"] == "#/chat/nueva")

    key(display, window, "ctrl+r")
    demo.wait_for_event("load", lambda event: event["navigation"] == "reload")
    assert run.running()


def test_copy_puts_the_selection_on_the_clipboard(launch_velka, demo, display, window_manager):
    run, window = start_on_app(launch_velka, demo, display)
    # Everything selected, then "Copiar" chosen from the menu bar with the keyboard: F10 opens
    # "Archivo", Right moves to "Edición", and "Copiar" is its fourth item.
    key(display, window, "ctrl+a")
    key(display, window, "F10", "Right", "Down", "Down", "Down", "Down", "Return")

    def clipboard():
        result = harness.x_run(display, ["xclip", "-selection", "clipboard", "-o"])
        return result.stdout if result.returncode == 0 else ""

    text = harness.wait_until(lambda: "servicio de prueba" in clipboard() and clipboard(), 10,
                              "the page's text on the clipboard")
    assert "Conversaciones" in text
    assert run.running()


def test_help_and_support_reach_the_default_handler(launch_velka, demo, display, window_manager, handlers):
    record = handlers()
    run, window = start_on_app(launch_velka, demo, display)
    # "Ayuda" is the fifth menu: its items are the help centre and the support mail.
    key(display, window, "F10", "Left", "Down", "Return")
    harness.wait_until(lambda: os.path.exists(record), 10, "the handler to be started")
    key(display, window, "F10", "Left", "Down", "Down", "Return")

    def lines():
        with open(record) as file:
            return file.read().splitlines()

    opened = harness.wait_until(lambda: len(lines()) >= 2 and lines(), 10, "two addresses to be handled")
    assert opened[0] == demo.origin + "/ayuda/"
    assert opened[1].startswith("mailto:") and "@" in opened[1]
    if built_support_email():
        assert opened[1] == "mailto:" + built_support_email()
    assert run.running()


def visible_windows(display):
    return sorted(harness.x_run(display, ["xdotool", "search", "--onlyvisible", "--name", "."]).stdout.split())


def test_help_without_a_handler_shows_nothing_and_carries_on(launch_velka, demo, display, window_manager, handlers):
    run, window = start_on_app(launch_velka, demo, display)
    before = visible_windows(display)
    key(display, window, "F10", "Left", "Down", "Return")
    key(display, window, "F10", "Left", "Down", "Down", "Return")
    time.sleep(1)
    assert visible_windows(display) == before
    key(display, window, "ctrl+n")
    demo.wait_for_event("hash", lambda event: event["hash"] == "#/chat/nueva")
    assert run.running()


def test_window_items_maximize_minimize_and_close(launch_velka, demo, display, window_manager):
    run, window = start_on_app(launch_velka, demo, display)
    maximized = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")
    # "Ampliar" twice: it is no toggle, the window stays maximized.
    for _ in range(2):
        key(display, window, "F10", "Left", "Left", "Down", "Down", "Return")
        harness.wait_until(lambda: all(state in net_wm_state(display, window) for state in maximized), 10,
                           "the window to be maximized")
    time.sleep(0.5)
    assert all(state in net_wm_state(display, window) for state in maximized)

    key(display, window, "ctrl+m")
    harness.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in net_wm_state(display, window), 10, "the window to minimize")
    harness.focus(display, window)

    # "Cerrar ventana" closes the only window, and the program ends with it.
    key(display, window, "F10", "Down", "Down", "Return")
    assert run.wait(20) == 0


def test_access_keys_open_the_menus_and_choose_their_items(launch_velka, demo, display, window_manager):
    run, window = start_on_app(launch_velka, demo, display)
    # Alt+V opens "Ver", R chooses "Recargar".
    key(display, window, "alt+v", "r")
    demo.wait_for_event("load", lambda event: event["navigation"] == "reload")
    # Alt+N opens "Ventana" (its N: the V is "Ver"'s), A chooses "Ampliar".
    key(display, window, "alt+n", "a")
    harness.wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in net_wm_state(display, window), 10,
                       "the window to be maximized")
    # Alt+A opens "Archivo", C chooses "Cerrar ventana", which ends the program.
    key(display, window, "alt+a", "c")
    assert run.wait(20) == 0
