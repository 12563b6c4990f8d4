"""The web view as a browser's user knows it, in the real program: zoom keys and Ctrl + wheel,
the find bar, the prompt before a page gets the camera and the microphone (WebKit's fake devices
in the test build), and downloads saved to the Downloads folder without overwriting."""

import http.server
import os
import subprocess
import threading

import pytest

import harness

# Sends the service's application on to the test page as soon as it starts loading.
TO_TEST_PAGE = r"""
if (location.protocol === "https:" && (location.pathname === "/app/" || location.pathname === "/app/index.html"))
  location.replace("/app/prueba-web.html");
"""

PROMPT_TITLE = "^Permiso$"


def start_on_test_page(launch_velka, demo, display, env=None):
    environment = {"VELKA_TEST_PAGE_SCRIPT": TO_TEST_PAGE}
    environment.update(env or {})
    run = launch_velka(env=environment)
    demo.wait_for_event("load", lambda event: event.get("href", "").endswith("/app/prueba-web.html"), timeout=30)
    window = harness.find_window(display)
    return run, window


def key(display, window, *keys):
    harness.focus(display, window)
    harness.x_run(display, ["xdotool", "key", "--clearmodifiers", "--delay", "60"] + list(keys))


def type_text(display, window, text):
    harness.focus(display, window)
    harness.x_run(display, ["xdotool", "type", "--delay", "60", text])


def latest_metrics(demo):
    found = demo.events("metrics") + demo.events("load")
    return max(found, key=lambda event: event["time"]) if found else None


def wait_for_zoom(demo, base_width, level, what):
    """The page's latest measures once they show the zoom level: this engine keeps
    devicePixelRatio at 1 and zooms by narrowing the viewport in CSS pixels."""
    def zoomed():
        measures = latest_metrics(demo)
        if measures and abs(base_width / measures["viewportWidth"] - level) < 0.01:
            return measures
        return None
    return harness.wait_until(zoomed, 10, what)


def test_zoom_keys_and_ctrl_wheel_change_what_the_page_measures(launch_velka, demo, display, window_manager):
    run, window = start_on_test_page(launch_velka, demo, display)
    base = harness.wait_until(lambda: latest_metrics(demo), 10, "the page's first measures")["viewportWidth"]

    steps = [
        (["ctrl+plus"], 1.1, "Ctrl+plus zooming in one step"),
        (["ctrl+equal", "ctrl+KP_Add"], 1.5, "Ctrl+equal and Ctrl+KP_Add two steps more"),
        (["ctrl+0"], 1.0, "Ctrl+0 back to 100 %"),
        (["ctrl+minus", "ctrl+KP_Subtract"], 0.8, "Ctrl+minus and Ctrl+KP_Subtract two steps out"),
        (["ctrl+minus"] * 6, 0.5, "zooming out stopping at 50 %"),
        (["ctrl+0"], 1.0, "Ctrl+0 back to 100 % before the wheel"),
    ]
    for keys, level, what in steps:
        key(display, window, *keys)
        wait_for_zoom(demo, base, level, what)

    x, y, width, height = harness.window_geometry(display, window)
    harness.x_run(display, ["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)])
    harness.x_run(display, ["xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl"])
    wait_for_zoom(demo, base, 1.1, "Ctrl + wheel up zooming in one step")
    harness.x_run(display, ["xdotool", "keydown", "ctrl", "click", "5", "click", "5", "keyup", "ctrl"])
    wait_for_zoom(demo, base, 0.9, "Ctrl + wheel down zooming out two steps")
    assert run.running()


def test_find_bar_finds_the_text_and_escape_clears_it(launch_velka, demo, display, window_manager, tmp_path):
    run, window = start_on_test_page(launch_velka, demo, display)
    key(display, window, "ctrl+f")
    type_text(display, window, "ORNITORRINCO")
    demo.wait_for_event("selection", lambda event: event["element"] == "texto-buscable")
    found = harness.screenshot(display, str(tmp_path / "find-open.png"))

    # Three matches in three cases; Enter and Shift+Enter go both ways and wrap around.
    moves = [
        ("Return", "texto-repetido"),
        ("Return", "texto-tercero"),
        ("Return", "texto-buscable"),
        ("shift+Return", "texto-tercero"),
        ("shift+Return", "texto-repetido"),
    ]
    for keys, element in moves:
        seen = len(demo.events("selection"))
        key(display, window, keys)
        latest = harness.wait_until(lambda: len(demo.events("selection")) > seen and demo.events("selection")[-1]["text"]
                                    and demo.events("selection")[-1], 10, "the selection to move after %s" % keys)
        assert latest["element"] == element, keys

    key(display, window, "Escape")
    # The page has the focus back: its own keys reach it again.
    key(display, window, "p")
    demo.wait_for_event("permissions")
    closed = harness.screenshot(display, str(tmp_path / "find-closed.png"))
    print("screenshots:", found, closed)
    assert run.running()


def media_results(demo):
    return [event for event in demo.events("media")]


def wait_for_media_result(demo, count):
    return harness.wait_until(lambda: media_results(demo)[count - 1] if len(media_results(demo)) >= count else None,
                              15, "%d answers to getUserMedia" % count)


def test_blocking_the_camera_rejects_and_is_kept_for_the_run(launch_velka, demo, display, window_manager, tmp_path):
    run, window = start_on_test_page(launch_velka, demo, display, env={"VELKA_TEST_MOCK_CAPTURE": "1"})
    key(display, window, "c")
    prompt = harness.find_window(display, PROMPT_TITLE)
    print("screenshot:", harness.screenshot(display, str(tmp_path / "prompt.png")))
    # "Bloquear" is the default answer.
    key(display, prompt, "Return")
    answer = wait_for_media_result(demo, 1)
    assert answer["result"] == "rejected" and answer["error"] == "NotAllowedError"

    key(display, window, "p")
    states = demo.wait_for_event("permissions")
    assert (states["camera"], states["microphone"]) == ("denied", "denied")

    key(display, window, "c")
    answer = wait_for_media_result(demo, 2)
    assert answer["result"] == "rejected"
    assert not harness.x_run(display, ["xdotool", "search", "--onlyvisible", "--name", PROMPT_TITLE]).stdout.strip()
    assert run.running()


def test_allowing_the_camera_resolves_and_is_kept_for_the_run(launch_velka, demo, display, window_manager):
    run, window = start_on_test_page(launch_velka, demo, display, env={"VELKA_TEST_MOCK_CAPTURE": "1"})
    key(display, window, "p")
    states = demo.wait_for_event("permissions")
    assert (states["camera"], states["microphone"]) == ("prompt", "prompt")

    key(display, window, "c")
    prompt = harness.find_window(display, PROMPT_TITLE)
    key(display, prompt, "Tab", "Return")
    answer = wait_for_media_result(demo, 1)
    assert answer == dict(answer, result="resolved", tracks=["audio", "video"])

    key(display, window, "c")
    assert wait_for_media_result(demo, 2)["result"] == "resolved"
    assert not harness.x_run(display, ["xdotool", "search", "--onlyvisible", "--name", PROMPT_TITLE]).stdout.strip()
    assert run.running()


def test_downloads_go_to_the_downloads_folder_without_overwriting(launch_velka, demo, display, window_manager, home):
    folder = os.path.join(home, "Descargas")
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as dirs:
        dirs.write('XDG_DOWNLOAD_DIR="$HOME/Descargas"\n')
    run, window = start_on_test_page(launch_velka, demo, display)
    expected = demo.get("/__demo/adjunto")

    key(display, window, "d")
    first = os.path.join(folder, "prueba-web.txt")
    harness.wait_until(lambda: os.path.isfile(first) and open(first, "rb").read() == expected, 15, "the first download")
    key(display, window, "d")
    second = os.path.join(folder, "prueba-web (1).txt")
    harness.wait_until(lambda: os.path.isfile(second) and open(second, "rb").read() == expected, 15,
                       "the second download beside the first")
    # A slow download still running holds its name: the next one takes another.
    key(display, window, "l")
    demo.wait_for_request(lambda entry: entry["path"] == "/__demo/adjunto" and "lento" in entry["query"])
    harness.wait_until(lambda: len(os.listdir(folder)) > 2, 10, "the slow download to begin")
    key(display, window, "d")
    for name in ("prueba-web (2).txt", "prueba-web (3).txt"):
        path = os.path.join(folder, name)
        harness.wait_until(lambda: os.path.isfile(path) and open(path, "rb").read() == expected, 15, name)
    assert sorted(os.listdir(folder)) == ["prueba-web (1).txt", "prueba-web (2).txt", "prueba-web (3).txt",
                                          "prueba-web.txt"]
    assert not os.path.exists(os.path.join(home, "Downloads"))
    assert run.running()


def red_pixels(path, box):
    """How many red pixels a screenshot has inside box (x, y, width, height); the engine draws
    its dotted spelling marks in a light red that nothing else on the test page has."""
    x, y, width, height = box
    crop = "%dx%d+%d+%d" % (width, height, x, y)
    output = subprocess.run(["convert", path, "-crop", crop, "+repage", "-fx", "(r>0.9&&g<0.75&&b<0.75)?1:0",
                             "-format", "%[fx:mean*w*h]", "info:"], capture_output=True, text=True, timeout=60).stdout
    return float(output or 0)


def test_misspelt_words_in_a_text_field_are_underlined(launch_velka, demo, display, window_manager, tmp_path):
    run, window = start_on_test_page(launch_velka, demo, display)
    box = harness.window_geometry(display, window)
    before = harness.screenshot(display, str(tmp_path / "spelling-before.png"))
    key(display, window, "e")
    demo.wait_for_event("draft-focused")
    type_text(display, window, " ornitorinco mensage ")
    shot = str(tmp_path / "spelling.png")
    harness.wait_until(lambda: red_pixels(harness.screenshot(display, shot), box) > 20, 10,
                       "a red underline under the misspelt words")
    print("screenshots:", before, shot)
    assert red_pixels(before, box) == 0
    assert run.running()


@pytest.mark.parametrize("lang, word", [("es_ES.UTF-8", "hello"), ("en_US.UTF-8", "ventana")])
def test_spelling_follows_the_users_language_alone(launch_velka, demo, display, window_manager, tmp_path, lang, word):
    """A word of the other language is misspelt for a user who has only one of the two."""
    run = launch_velka(lang=lang, env={"VELKA_TEST_PAGE_SCRIPT": TO_TEST_PAGE})
    demo.wait_for_event("load", lambda event: event.get("href", "").endswith("/app/prueba-web.html"), timeout=30)
    window = harness.find_window(display)
    box = harness.window_geometry(display, window)
    key(display, window, "e")
    demo.wait_for_event("draft-focused")
    # The draft's own text has a misspelt word: the word typed replaces it.
    key(display, window, "ctrl+a")
    type_text(display, window, "%s " % word)
    shot = str(tmp_path / "spelling-other-language.png")
    harness.wait_until(lambda: red_pixels(harness.screenshot(display, shot), box) > 10, 10,
                       "a red underline under " + word)
    assert run.running()


def test_the_find_bar_built_on_first_use_hands_the_keys_back_and_spelling_starts_at_the_first_edit(
        launch_velka, demo, display, window_manager, tmp_path):
    run, window = start_on_test_page(launch_velka, demo, display)
    box = harness.window_geometry(display, window)
    key(display, window, "ctrl+f")
    type_text(display, window, "ORNITORRINCO")
    demo.wait_for_event("selection", lambda event: event["element"] == "texto-buscable")
    key(display, window, "Escape")
    key(display, window, "e")
    demo.wait_for_event("draft-focused")
    type_text(display, window, " ornitorinco mensage ")
    draft = demo.wait_for_event("draft", lambda event: event["value"].endswith(" ornitorinco mensage "))
    assert "ORNITORRINCO" not in draft["value"]
    shot = str(tmp_path / "spelling-after-search.png")
    harness.wait_until(lambda: red_pixels(harness.screenshot(display, shot), box) > 20, 10,
                       "a red underline under the misspelt words")
    assert run.running()


def test_a_dismissed_prompt_rejects_and_asks_again(launch_velka, demo, display, window_manager):
    run, window = start_on_test_page(launch_velka, demo, display, env={"VELKA_TEST_MOCK_CAPTURE": "1"})
    key(display, window, "c")
    key(display, harness.find_window(display, PROMPT_TITLE), "Escape")
    assert wait_for_media_result(demo, 1)["result"] == "rejected"

    key(display, window, "c")
    key(display, harness.find_window(display, PROMPT_TITLE), "Tab", "Return")
    assert wait_for_media_result(demo, 2)["result"] == "resolved"
    assert run.running()


def location_results(demo):
    return [event["result"] for event in sorted(demo.events("location"), key=lambda event: event["time"])]


def test_a_page_that_asks_again_while_the_prompt_waits_gets_one_prompt_and_one_answer(
        launch_velka, demo, display, window_manager):
    run, window = start_on_test_page(launch_velka, demo, display)
    # A hundred frames ask for the location at once: one prompt, and those past the 64 that may
    # wait are denied without one.
    key(display, window, "u")
    prompt = harness.find_window(display, PROMPT_TITLE)
    harness.wait_until(lambda: len(location_results(demo)) >= 36, 15, "the requests past the bound denied at once")
    assert location_results(demo) == ["denied"] * 36
    assert len(harness.find_windows(display, PROMPT_TITLE)) == 1
    # The one answer settles every request that waited for it.
    key(display, prompt, "Tab", "Return")
    harness.wait_until(lambda: len(location_results(demo)) >= 100, 15, "the answer to the waiting requests")
    assert location_results(demo)[36:].count("denied") == 0
    assert not harness.x_run(display, ["xdotool", "search", "--onlyvisible", "--name", PROMPT_TITLE]).stdout.strip()
    assert run.running()


# Three hidden frames of the page start a download each as soon as it has loaded, with no click.
FRAMES_THAT_DOWNLOAD = r"""
function downloadFromFrames(address) {
  for (let i = 0; i < 3; i++) {
    const frame = document.createElement("iframe");
    frame.hidden = true;
    frame.src = address;
    document.body.appendChild(frame);
  }
}
"""


def use_downloads_folder(home):
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as dirs:
        dirs.write('XDG_DOWNLOAD_DIR="$HOME/Descargas"\n')
    return os.path.join(home, "Descargas")


def bar_texts(path):
    return open(path, encoding="utf-8").read().splitlines() if os.path.exists(path) else []


BLOCKED = "Se bloqueó una descarga que la página empezó sin que la pidieras."


def test_the_service_page_gets_one_download_without_a_click_and_every_download_says_where_it_goes(
        launch_velka, demo, display, window_manager, home, tmp_path):
    folder = use_downloads_folder(home)
    record = str(tmp_path / "bar.txt")
    script = TO_TEST_PAGE + FRAMES_THAT_DOWNLOAD + r"""
if (location.pathname === "/app/prueba-web.html")
  window.addEventListener("load", () => downloadFromFrames("/__demo/adjunto"));
"""
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": script, "VELKA_TEST_DOWNLOAD_BAR_RECORD": record})
    harness.wait_until(lambda: len(bar_texts(record)) >= 4, 20, "the bar's texts for three downloads")
    assert sorted(bar_texts(record)) == sorted([
        BLOCKED, BLOCKED, "Descargando «prueba-web.txt» en %s…" % folder, "«prueba-web.txt» se guardó en %s." % folder])
    assert os.listdir(folder) == ["prueba-web.txt"]

    # A key press lets the page start one more.
    window = harness.find_window(display)
    key(display, window, "d")
    saved = os.path.join(folder, "prueba-web (1).txt")
    harness.wait_until(lambda: os.path.isfile(saved), 15, "the download after the key press")
    harness.wait_until(lambda: bar_texts(record)[-1] == "«prueba-web (1).txt» se guardó en %s." % folder, 10,
                       "the bar saying where it went")
    assert run.running()


class DownloadingSite:
    """A site of another origin whose page starts downloads from hidden frames at once, and one
    more when a key is pressed."""

    def __init__(self):
        page = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Ajena</title></head><body>"
                "<a id=\"enlace\" href=\"/adjunto\">archivo</a><script>" + FRAMES_THAT_DOWNLOAD +
                "downloadFromFrames('/adjunto');"
                "document.addEventListener('keydown', () => document.getElementById('enlace').click());"
                "</script></body></html>").encode("utf-8")
        self.attachments = 0
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/adjunto":
                    site.attachments += 1
                    body, headers = b"ajeno\n", {"Content-Disposition": 'attachment; filename="ajeno.txt"'}
                elif self.path == "/descargas":
                    body, headers = page, {"Content-Type": "text/html; charset=utf-8"}
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, format, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = "http://localhost:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def test_a_foreign_page_gets_no_download_without_a_click(launch_velka, demo, display, window_manager, home, tmp_path):
    folder = use_downloads_folder(home)
    record = str(tmp_path / "bar.txt")
    site = DownloadingSite()
    try:
        script = r"""
if (location.protocol === "https:" && location.pathname === "/app/")
  location.replace(%s + "/descargas");
""" % ('"' + site.origin + '"')
        run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": script, "VELKA_TEST_DOWNLOAD_BAR_RECORD": record})
        harness.wait_until(lambda: len(bar_texts(record)) >= 3, 20, "the three downloads refused")
        assert bar_texts(record) == [BLOCKED] * 3
        assert site.attachments == 3
        assert not os.path.exists(folder) or os.listdir(folder) == []

        key(display, harness.find_window(display), "d")
        saved = os.path.join(folder, "ajeno.txt")
        harness.wait_until(lambda: os.path.isfile(saved), 15, "the download after the key press")
        assert run.running()
    finally:
        site.stop()
