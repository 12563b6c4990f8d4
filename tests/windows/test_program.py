"""The real velka.exe under Wine, each test in a fresh copy of the template prefix with an X display
and a window manager of its own. Beside the program lies the fake WebView2 loader (there is no
WebView2 runtime here) as WebView2Loader.dll, so that the program passes the runtime check and
runs its real window, menu bar, tray icon, instance guard, window state and notifications. The
fake writes what the host does to the page into a log and takes the page's messages from a
control file (tests/windows/fake_webview2/fake_webview2_remote.c); the test drives the rest from
outside: X input, launches, the state file, handlers registered in the prefix.

Environment (set by tests/windows/CMakeLists.txt): VELKA_PROGRAM (velka.exe), VELKA_FAKE_WEBVIEW2
(the fake loader), VELKA_HANDLER (a program that records its arguments: the installer tests'
stand-in), VELKA_WINE_TEMPLATE, VELKA_APP_ID, VELKA_SERVICE_ORIGIN, VELKA_SUPPORT_EMAIL,
VELKA_PRODUCT_NAME, VELKA_TEST_HOOKS (1 when the program was built with them) and, optionally,
VELKA_TEST_SCREENSHOTS (a folder for screenshots of what the tests saw).
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import uuid

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
import harness  # noqa: E402

import wine_session  # noqa: E402

ENV = os.environ
APP_ID = ENV["VELKA_APP_ID"]
ORIGIN = ENV["VELKA_SERVICE_ORIGIN"]
HOST = ORIGIN.split("://", 1)[1].split(":", 1)[0]
PRODUCT = ENV["VELKA_PRODUCT_NAME"]
SUPPORT = ENV["VELKA_SUPPORT_EMAIL"]
STATE_FILE_NAME = ".window-state.json"
# How long the program, or something it does, may take under Wine on a slow machine.
WAIT_SECONDS = 60
START_FAILURE_STATUS = 101
# A build with the test hooks records what reaches it from a later launch.
HOOKS = ENV.get("VELKA_TEST_HOOKS") == "1"


class Program:
    """velka.exe and the fake loader in a folder of the test, run in the test's Wine prefix."""

    def __init__(self, wine, root, with_fake=True, folder="program"):
        self.wine = wine
        self.folder = root / folder
        self.folder.mkdir(parents=True)
        self.exe = self.folder / "velka.exe"
        shutil.copy(ENV["VELKA_PROGRAM"], self.exe)
        if with_fake:
            shutil.copy(ENV["VELKA_FAKE_WEBVIEW2"], self.folder / "WebView2Loader.dll")
        self.log = root / "page-log.jsonl"
        self.control = root / "page-control.txt"
        self.handoffs = root / "handoffs.bin"
        self.control.touch()
        self.env = {"FAKE_WEBVIEW2_LOG": wine_session.windows_path(self.log),
                    "FAKE_WEBVIEW2_CONTROL": wine_session.windows_path(self.control),
                    "VELKA_TEST_HANDOFF_RECORD": wine_session.windows_path(self.handoffs)}

    def launch(self, *arguments, cwd=None):
        run = self.wine.start(self.exe, *arguments, env=self.env, cwd=cwd)
        run.launch = (arguments, cwd)
        return run

    @staticmethod
    def wine_did_not_start(run):
        """Under load Wine now and then ends a program before it has started: status 1 and not a
        byte written, where the program itself never ends with 1."""
        return run.returncode == 1 and run.stderr_path.stat().st_size == 0

    def launch_again(self, run):
        print("Wine ended a launch before it started; once more", file=sys.stderr)
        return self.launch(*run.launch[0], cwd=run.launch[1])

    def relaunch_if_wine_did_not_start(self, run):
        """An ended launch, made once more and waited for if Wine did not start it."""
        if not self.wine_did_not_start(run):
            return run
        again = self.launch_again(run)
        again.wait(timeout=WAIT_SECONDS)
        return again

    def start(self, *arguments):
        """Launches the first instance and waits for its main window and its first page."""
        run = self.launch(*arguments)
        self.wait_for_window_or_end(run)
        if run.poll() is not None and self.wine_did_not_start(run):
            run = self.launch_again(run)
            self.wait_for_window_or_end(run)
        assert run.poll() is None, (run.returncode, run.stderr_path.read_text(errors="replace"))
        window = harness.find_window(self.wine.display, "^%s$" % PRODUCT, WAIT_SECONDS)
        self.wait_for_entry(lambda entry: entry["kind"] == "navigate", "the first navigation")
        return run, window

    def wait_for_window_or_end(self, run):
        def shown():
            search = ["xdotool", "search", "--onlyvisible", "--name", "^%s$" % PRODUCT]
            return harness.x_run(self.wine.display, search).stdout.strip()
        harness.wait_until(lambda: run.poll() is not None or shown(), WAIT_SECONDS, "the main window")

    # The page's side, through the fake loader.

    def entries(self):
        if not self.log.exists():
            return []
        lines = self.log.read_text(encoding="utf-8").split("\n")
        return [json.loads(line) for line in lines[:-1]]

    def wait_for_entry(self, matches, what):
        return harness.wait_until(lambda: next((e for e in self.entries() if matches(e)), None), WAIT_SECONDS, what)

    def control_line(self, *fields):
        """Has the fake carry out one control line, and waits until it has."""
        done = len([e for e in self.entries() if e["kind"] == "done"])
        with open(self.control, "a", encoding="utf-8") as control:
            control.write("\t".join(fields) + "\n")
        harness.wait_until(lambda: len([e for e in self.entries() if e["kind"] == "done"]) > done, WAIT_SECONDS,
                           "the fake to carry out " + fields[0])

    def invocation_key(self):
        script = self.wait_for_entry(lambda e: e["kind"] == "script" and "const key = " in e["text"],
                                     "the bridge script")["text"]
        return json.loads(script.split("const key = ", 1)[1].split(";", 1)[0])

    def page_call(self, source, reply_id, call):
        """The page at source calls the host, as its transport frames the call."""
        origin = "/".join(source.split("/", 3)[:3])
        envelope = "%s%d %s\n%s" % (self.invocation_key(), reply_id, origin, json.dumps(call))
        self.control_line("post", source, envelope.encode("utf-8").hex())
        posted = self.wait_for_entry(lambda e: e["kind"] == "posted" and json.loads(e["text"])["id"] == reply_id,
                                     "the host's reply to call %d" % reply_id)
        return json.loads(posted["text"])

    def executed(self):
        return [e["text"] for e in self.entries() if e["kind"] == "execute"]

    def answer(self, command):
        """The log entries with which the fake answers the control line command: they come
        before the line is marked done, and have the command's name as their kind."""
        before = len(self.entries())
        self.control_line(command)
        return [e for e in self.entries()[before:] if e["kind"] == command]

    def menu_bar(self):
        return self.answer("menu")

    def popup_menu(self):
        """The items of the popup menu that the program shows, once it shows one."""
        return harness.wait_until(lambda: self.answer("popup"), WAIT_SECONDS, "a popup menu")

    def choose_popup_item(self, text):
        """Clicks the item of the open popup menu whose text is text."""
        item = next(item for item in self.popup_menu() if item["text"] == text)
        click_at_middle(self.wine, item["rect"])

    def handoff_records(self):
        if not self.handoffs.exists():
            return []
        return [record.split(b"\0")[:-1] for record in self.handoffs.read_bytes().split(b"\n")[:-1]]

    def wait_for_exit(self, run):
        return run.wait(timeout=WAIT_SECONDS)


@pytest.fixture
def wine():
    with tempfile.TemporaryDirectory(prefix="velka-program-test-") as root:
        with wine_session.WineSession(pathlib.Path(root)) as session:
            yield session


@pytest.fixture
def program(wine):
    return Program(wine, wine.root)


def x(wine, *arguments):
    result = harness.x_run(wine.display, list(arguments), timeout=WAIT_SECONDS)
    assert result.returncode == 0, result
    return result.stdout


def click_at_middle(wine, rect):
    left, top, right, bottom = rect
    x(wine, "xdotool", "mousemove", str((left + right) // 2), str((top + bottom) // 2), "click", "1")


def focused_window(wine):
    output = harness.x_run(wine.display, ["xdotool", "getwindowfocus"]).stdout.strip()
    return int(output) if output.isdigit() else None


def wm_state(wine, window):
    return x(wine, "xprop", "-id", str(window), "WM_STATE")


def is_iconic(wine, window):
    return "window state: Iconic" in wm_state(wine, window)


def minimize(wine, window):
    x(wine, "xdotool", "windowminimize", "--sync", str(window))
    harness.wait_until(lambda: is_iconic(wine, window), 10, "the window to be minimized")


def keys(wine, window, *names):
    harness.focus(wine.display, window)
    x(wine, "xdotool", "key", "--clearmodifiers", *names)


# ------------------------------------------------------------------------------------------------
# Single instance

def test_second_launch_hands_over_its_arguments_and_the_first_window_comes_forward(wine, program, tmp_path):
    first, window = program.start()
    minimize(wine, window)

    folder = tmp_path / "carpeta con blancos"
    folder.mkdir()
    later = program.launch("A", "B con blanco", "ñandú €", "", cwd=folder)
    assert later.wait(timeout=WAIT_SECONDS) == 0
    if HOOKS:
        records = harness.wait_until(program.handoff_records, WAIT_SECONDS, "the hand-off")
        assert records == [[wine_session.windows_path(folder).encode(), wine_session.windows_path(program.exe).encode(),
                            b"A", "B con blanco".encode(), "ñandú €".encode(), b""]]
    harness.wait_until(lambda: not is_iconic(wine, window), 10, "the first window to be restored")
    harness.wait_until(lambda: focused_window(wine) == window, 10, "the first window to take the focus")
    assert first.poll() is None
    assert harness.find_windows(wine.display, "^%s$" % PRODUCT) == [window]


def test_foreign_hand_off_messages_are_ignored_and_the_program_goes_on(wine, program):
    """Another process sends the message window an 8 MiB payload (past the bound the receiver
    reads) and a dwData whose low 32 bits are 1543: neither reaches the program's hand-off, the
    program keeps running, and a real later launch still hands over."""
    first, window = program.start()
    # Wine may give up on the large one (the sender then sees a time-out, and the receiver's
    # GetMessageW failed); the small one is answered 1, as every ignored kind is.
    for kind, size, may_fail in (("1543", 8 * 1024 * 1024, True), ("0x100000607", 16, False)):
        sent = wine.run(ENV["VELKA_SEND_COPYDATA"], APP_ID, kind, str(size), check=False)
        if not (may_fail and sent.returncode == 1):
            assert sent.returncode == 0, sent
            assert sent.stdout.decode().strip() == "1"
        # A program that took the failure for the end of its run is gone by now.
        with pytest.raises(subprocess.TimeoutExpired):
            first.wait(timeout=2)
        assert first.poll() is None, first.stderr_path.read_text(errors="replace")
    later = program.launch("A")
    assert later.wait(timeout=WAIT_SECONDS) == 0
    if HOOKS:
        records = harness.wait_until(program.handoff_records, WAIT_SECONDS, "the hand-off")
        assert [record[2:] for record in records] == [[b"A"]]
    assert first.poll() is None
    assert harness.find_windows(wine.display, "^%s$" % PRODUCT) == [window]


def test_twenty_launches_at_once_leave_one_program(wine, program):
    runs = [program.launch() for _ in range(20)]
    harness.wait_until(lambda: sum(run.poll() is None for run in runs) <= 1, WAIT_SECONDS * 2,
                       "all but one launch to end")
    survivors = [run for run in runs if run.poll() is None]
    assert len(survivors) == 1
    ended = [program.relaunch_if_wine_did_not_start(run) for run in runs if run is not survivors[0]]
    assert [run.returncode for run in ended] == [0] * 19, [run.stderr_path.read_text(errors="replace") for run in ended]
    window = harness.find_window(wine.display, "^%s$" % PRODUCT, WAIT_SECONDS)
    harness.close_window(wine.display, window)
    assert program.wait_for_exit(survivors[0]) == 0


# ------------------------------------------------------------------------------------------------
# Menu bar

# Each text marks its access key with "&", as Win32 menus take it.
MENU_BAR = [
    ("", "&Archivo"), ("", "&Edición"), ("", "&Ver"), ("", "Ve&ntana"), ("", "Ay&uda"),
    ("&Archivo", "&Nueva conversación\tCtrl+N"), ("&Archivo", ""), ("&Archivo", "&Cerrar ventana\tAlt+F4"),
    ("&Edición", "&Deshacer\tCtrl+Z"), ("&Edición", "&Rehacer\tCtrl+Y"), ("&Edición", ""), ("&Edición", "Cor&tar\tCtrl+X"),
    ("&Edición", "&Copiar\tCtrl+C"), ("&Edición", "&Pegar\tCtrl+V"), ("&Edición", "&Seleccionar todo\tCtrl+A"),
    ("&Ver", "&Recargar\tCtrl+R"), ("&Ver", "&Pantalla completa"),
    ("Ve&ntana", "&Minimizar\tCtrl+M"), ("Ve&ntana", "&Ampliar"),
    ("Ay&uda", "&Centro de ayuda de %s" % PRODUCT), ("Ay&uda", "&Escribir a " + SUPPORT.replace("&", "&&")),
]
NEW_CONVERSATION_SCRIPT = "if (location.hostname === '%s') { location.hash = '#/chat/nueva'; }" % HOST


def menu_layout(items):
    """The menu bar as (menu, text) pairs in the order of the bar's walk; items carry their own
    order: each menu's name comes first, then every menu's items."""
    bar = [(item["menu"], item["text"]) for item in items if item["menu"] == ""]
    entries = [(item["menu"], item["text"]) for item in items if item["menu"] != ""]
    return bar + entries


def test_menu_bar_labels_shortcuts_and_the_shortcuts_reach_the_page(wine, program):
    _, window = program.start()
    items = program.menu_bar()
    assert menu_layout(items) == MENU_BAR
    grayed = [item["text"] for item in items if item["grayed"] and not item["separator"]]
    assert grayed == ["&Pantalla completa"]
    assert [item["menu"] for item in items if item["separator"]] == ["&Archivo", "&Edición"]

    keys(wine, window, "ctrl+n")
    harness.wait_until(lambda: NEW_CONVERSATION_SCRIPT in program.executed(), WAIT_SECONDS, "the new-conversation script")
    keys(wine, window, "ctrl+r")
    harness.wait_until(lambda: "location.reload()" in program.executed(), WAIT_SECONDS, "the reload script")
    assert program.executed() == [NEW_CONVERSATION_SCRIPT, "location.reload()"]
    # The access keys: Alt+V opens "Ver", R chooses "Recargar".
    keys(wine, window, "alt+v", "r")
    harness.wait_until(lambda: len(program.executed()) == 3, WAIT_SECONDS, "the reload script from the access keys")
    assert program.executed() == [NEW_CONVERSATION_SCRIPT, "location.reload()", "location.reload()"]


# ------------------------------------------------------------------------------------------------
# The web view as the runtime expects its host to treat it

def entry_texts(program, kind):
    return [entry["text"] for entry in program.entries() if entry["kind"] == kind]


def test_the_web_view_has_the_keyboard_once_it_is_there_and_hears_of_the_windows_moves(wine, program):
    program.start()
    program.wait_for_entry(lambda entry: entry["kind"] == "focus", "the focus handed to the web view")
    program.control_line("move", "37", "41")
    program.wait_for_entry(lambda entry: entry["kind"] == "moved", "the web view told of the move")


def test_a_first_controller_creation_that_fails_is_tried_again_and_the_boot_page_shown(wine, program):
    program.env["FAKE_WEBVIEW2_FAIL_CONTROLLERS"] = "1"
    program.start()
    assert entry_texts(program, "controller")[:2] == ["1", "2"]
    assert [address.rsplit("/", 1)[1] for address in entry_texts(program, "navigate")] == ["index.html"]


def test_a_runtime_without_the_newer_interfaces_starts_and_serves_the_boot_page(wine, program):
    program.env["FAKE_WEBVIEW2_NEWEST"] = "21"
    program.start()
    boot_page = entry_texts(program, "navigate")[0]
    before = len(entry_texts(program, "request"))
    program.control_line("request", boot_page)
    assert entry_texts(program, "request")[before:] == ["200"]


def test_a_program_folder_longer_than_max_path_finds_its_loader(wine):
    """Installed where its path is longer than MAX_PATH (260), the program still finds the loader
    beside it: a cut path would make it report a missing runtime and end."""
    folder = pathlib.Path(*["carpeta-de-nombre-largo-%02d" % i for i in range(10)], "program")
    program = Program(wine, wine.root, folder=str(folder))
    assert len(wine_session.windows_path(program.exe)) > 260
    program.start()


def test_the_program_claims_the_taskbar_identity_of_its_shortcut():
    """The installers stamp the identity on the Start menu's shortcut; the running program must
    claim the same one, or the two are two taskbar buttons. (Wine answers the identity's query
    with E_NOTIMPL, so the program's imports are what shows it.)"""
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", ENV["VELKA_PROGRAM"]], capture_output=True,
                             text=True, check=True).stdout
    assert "SetCurrentProcessExplicitAppUserModelID" in headers


# ------------------------------------------------------------------------------------------------
# Tray icon

def tray_window(wine):
    """Wine's own tray window, which holds the icons while no taskbar does."""
    return harness.find_window(wine.display, "^Wine System Tray$", WAIT_SECONDS)


def click_tray_icon(wine, button):
    # The first icon's slot is the tray window's top-left corner, a small icon with a border.
    x(wine, "xdotool", "mousemove", "--window", str(tray_window(wine)), "10", "10", "click", str(button))


def test_tray_left_click_restores_a_minimized_window_and_quit_ends_with_status_0(wine, program):
    run, window = program.start()
    minimize(wine, window)

    click_tray_icon(wine, 1)
    harness.wait_until(lambda: not is_iconic(wine, window), 10, "the window to be restored")
    harness.wait_until(lambda: focused_window(wine) == window, 10, "the window to take the focus")
    assert program.answer("popup") == [], "a left click opened the tray menu"

    click_tray_icon(wine, 3)
    assert [(item["text"], item["separator"]) for item in program.popup_menu()] == [
        ("Abrir %s" % PRODUCT, 0), ("Nueva conversación", 0), ("", 1), ("Salir de %s" % PRODUCT, 0)]
    program.choose_popup_item("Salir de %s" % PRODUCT)
    assert program.wait_for_exit(run) == 0


# ------------------------------------------------------------------------------------------------
# Window state

def state_file(wine):
    return wine.home / "AppData" / "Roaming" / APP_ID / STATE_FILE_NAME


def close_and_wait(wine, program, run, window):
    harness.close_window(wine.display, window)
    assert program.wait_for_exit(run) == 0


def test_window_state_is_written_at_exit_and_restored_at_the_next_start(wine, program):
    assert not state_file(wine).exists()
    run, window = program.start()
    close_and_wait(wine, program, run, window)
    first = json.loads(state_file(wine).read_text(encoding="utf-8"))
    assert list(first) == ["principal"]
    assert list(first["principal"]) == ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible",
                                        "decorated", "fullscreen"]
    assert first["principal"]["width"] > 0 and first["principal"]["maximized"] is False

    saved = {"principal": {**first["principal"], "width": 900, "height": 700, "x": 140, "y": 110}}
    state_file(wine).write_text(json.dumps(saved), encoding="utf-8")
    run, window = program.start()
    left, top, width, _ = harness.window_geometry(wine.display, window)
    assert width == 900
    # The saved place is the outer window's; X reports the client area inside the frame.
    assert 140 <= left < 140 + 40 and 110 <= top < 110 + 80, (left, top)
    close_and_wait(wine, program, run, window)
    again = json.loads(state_file(wine).read_text(encoding="utf-8"))["principal"]
    assert (again["width"], again["height"], again["x"], again["y"]) == (900, 700, 140, 110)


def test_a_malformed_window_state_file_is_replaced_at_exit(wine, program):
    state_file(wine).parent.mkdir(parents=True)
    state_file(wine).write_text('{"principal": {"width": -1}} trailing', encoding="utf-8")
    run, window = program.start()
    close_and_wait(wine, program, run, window)
    record = json.loads(state_file(wine).read_text(encoding="utf-8"))["principal"]
    assert record["width"] > 0 and record["visible"] is True


# ------------------------------------------------------------------------------------------------
# Help and support: the default handlers of the prefix

class Handlers:
    """The https and mailto handlers of the prefix replaced by a program that records its
    arguments (the installer tests' stand-in), in place of winebrowser."""

    def __init__(self, wine, root):
        self.wine = wine
        self.record = root / "handler-record.txt"
        self.exe = root / "handler.exe"
        shutil.copy(ENV["VELKA_HANDLER"], self.exe)
        for scheme in ("https", "mailto"):
            wine.run("reg", "delete", f"HKCR\\{scheme}\\shell\\open\\ddeexec", "/f", check=False)
            wine.registry_set(f"HKCR\\{scheme}\\shell\\open\\command", f'"{wine_session.windows_path(self.exe)}" "%1"')
        wine.env["VELKA_STAND_IN_RECORD"] = wine_session.windows_path(self.record)

    def next_address(self):
        harness.wait_until(self.record.exists, WAIT_SECONDS, "the handler to start")
        lines = self.record.read_text(encoding="utf-8").split("\n")[:-1]
        self.record.unlink()
        assert len(lines) == 2, lines
        return lines[1]


@pytest.fixture
def handlers(wine):
    return Handlers(wine, wine.root)


def choose_menu_item(wine, program, menu, text):
    """Opens a menu of the bar with a click on its title and clicks its item; both are named by
    their texts, access key markers included."""
    bar = next(item for item in program.menu_bar() if item["menu"] == "" and item["text"] == menu)
    click_at_middle(wine, bar["rect"])
    program.choose_popup_item(text)


def test_help_and_support_reach_the_default_handlers(wine, program, handlers):
    program.start()
    choose_menu_item(wine, program, "Ay&uda", "&Centro de ayuda de %s" % PRODUCT)
    assert handlers.next_address() == ORIGIN + "/ayuda/"
    choose_menu_item(wine, program, "Ay&uda", "&Escribir a " + SUPPORT)
    assert handlers.next_address() == "mailto:" + SUPPORT


# ------------------------------------------------------------------------------------------------
# No WebView2 runtime

def test_missing_runtime_dialog_opens_its_link_and_the_start_fails_with_101(wine, handlers):
    program = Program(wine, wine.root, with_fake=False)
    run = program.launch()
    dialog = harness.find_window(wine.display, "^Error$", WAIT_SECONDS)
    screenshot = ENV.get("VELKA_TEST_SCREENSHOTS")
    if screenshot:
        harness.screenshot(wine.display, os.path.join(screenshot, "missing-runtime-dialog.png"))
    # The focus starts on the OK button; the link comes next in the tab order, and Return on it
    # is its click. The dialog has nothing to cancel: OK ends it.
    keys(wine, dialog, "Tab", "Return")
    assert handlers.next_address() == "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
    keys(wine, dialog, "Tab", "Return")
    assert program.wait_for_exit(run) == START_FAILURE_STATUS
    error = run.stderr_path.read_text(encoding="utf-8", errors="replace")
    assert error.startswith("Failed to setup app: error encountered during setup hook: "), error


# ------------------------------------------------------------------------------------------------
# Notifications: no toast service under Wine, so a balloon on the tray icon

# The tray icon's callback message (platform/windows/windows_tray.cpp: WM_APP + 10) and the event
# that a shell reports with it for a click on the icon's balloon.
TRAY_CALLBACK_MESSAGE = 0x8000 + 10
NIN_BALLOONUSERCLICK = 0x0400 + 5


def override_redirect_windows(wine, program_name):
    """The mapped windows that a program of the prefix shows outside the window manager
    (popups, tooltips, balloons), by X id."""
    tree = x(wine, "xwininfo", "-root", "-children")
    found = []
    for line in tree.splitlines():
        if line.strip().startswith("0x") and f'("{program_name}" "{program_name}")' in line:
            window = line.split()[0]
            attributes = x(wine, "xwininfo", "-id", window)
            if "IsViewable" in attributes and "Override Redirect State: yes" in attributes:
                found.append(int(window, 16))
    return found


def test_notification_shows_a_balloon_and_its_click_brings_the_minimized_window_back_and_reaches_the_page_as_tap(
        wine, program):
    run, window = program.start()
    minimize(wine, window)
    page = ORIGIN + "/app/"
    program.control_line("source", page)
    channel = 77
    listening = program.page_call(page, 1, {"cmd": "plugin:notification|register_listener", "callback": 11, "error": 12,
                                            "payload": {"event": "actionPerformed", "handler": f"__CHANNEL__:{channel}"}})
    assert listening == {"id": 1, "ok": True, "json": None}
    options = {"title": "Hola", "body": "Mensaje nuevo"}
    shown = program.page_call(page, 2, {"cmd": "plugin:notification|notify", "callback": 13, "error": 14,
                                        "payload": {"options": options}})
    assert shown == {"id": 2, "ok": True, "json": None}
    # Wine's tray draws the balloon from its own process (explorer.exe).
    harness.wait_until(lambda: override_redirect_windows(wine, "explorer.exe"), WAIT_SECONDS, "the balloon")
    screenshots = ENV.get("VELKA_TEST_SCREENSHOTS")
    if screenshots:
        harness.screenshot(wine.display, os.path.join(screenshots, "notification-balloon.png"))

    # Wine's tray never reports a click on a balloon (on its text, its title or its close button
    # alike): the test plays the shell and posts what Windows posts for that click.
    program.control_line("tray", str(TRAY_CALLBACK_MESSAGE), str(NIN_BALLOONUSERCLICK))
    harness.wait_until(lambda: not is_iconic(wine, window), 10, "the window to be restored")
    harness.wait_until(lambda: focused_window(wine) == window, 10, "the window to take the focus")
    prefix, suffix = f"window.__VELKA_BRIDGE__.deliver({channel}, ", ");"
    delivered = harness.wait_until(lambda: [s for s in program.executed() if s.startswith(prefix)], WAIT_SECONDS,
                                   "the click to reach the page's listener")
    assert len(delivered) == 1 and delivered[0].endswith(suffix)
    assert json.loads(delivered[0][len(prefix):-len(suffix)]) == {"actionId": "tap", "inputValue": None,
                                                                  "notification": options}


def test_the_service_page_may_set_the_badge_and_the_boot_page_may_not(wine, program):
    program.start()
    page = ORIGIN + "/app/"
    program.control_line("source", page)
    badge = {"cmd": "plugin:badge|set_badge", "callback": 21, "error": 22, "payload": {"count": 3}}
    assert program.page_call(page, 1, badge) == {"id": 1, "ok": True, "json": None}
    boot = "http://velka.localhost/index.html"
    program.control_line("source", boot)
    assert program.page_call(boot, 2, badge) == {
        "id": 2, "ok": False, "text": "Command plugin:badge|set_badge not allowed by ACL"}


def test_a_click_on_a_toast_after_the_program_has_ended_starts_it(wine, program):
    activator = "{%s}" % str(uuid.uuid5(uuid.NAMESPACE_URL, APP_ID + ".toast-activator")).upper()
    # As the installers register it, in the machine's classes: Wine's COM reads no others (see
    # test_installers.py).
    wine.registry_set(f"HKLM\\Software\\Classes\\CLSID\\{activator}\\LocalServer32",
                      '"%s"' % wine_session.windows_path(program.exe))
    # The helper plays the notification centre; COM starts the program from it, with its environment.
    click = wine.start(ENV["VELKA_TOAST_CLICK"], activator, env=program.env)
    harness.find_window(wine.display, "^%s$" % PRODUCT, WAIT_SECONDS)
    program.wait_for_entry(lambda entry: entry["kind"] == "navigate", "the first navigation")
    # The started program registered its activator, which took the click.
    assert click.wait(timeout=WAIT_SECONDS) == 0
