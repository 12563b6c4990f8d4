"""What a screen reader finds of the program on the accessibility bus: the application under the
product's name, and a close button of the find bar that says what it does."""

import pytest

import harness
from test_menus_tray import key, start_on_app


@pytest.mark.usefixtures("window_manager")
def test_the_application_has_the_products_name_and_the_find_bars_close_button_a_name(
        launch_velka, demo, display, accessibility_bus, home):
    run, window = start_on_app(lambda: launch_velka(env={"NO_AT_BRIDGE": None}), demo, display)
    key(display, window, "ctrl+f")

    def velka_app():
        return next((app for app in harness.accessible_apps(accessibility_bus, home)
                     if ["push button", "Cerrar la búsqueda"] in app["nodes"]), None)

    app = harness.wait_until(velka_app, 20, "the find bar's named close button on the accessibility bus", interval=0.5)
    assert app["name"] == "VELKA"
    assert ["frame", "VELKA"] in app["nodes"]
    assert run.running()
