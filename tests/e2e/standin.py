#!/usr/bin/python3
"""A stand-in for the program, for the harness's own tests: a GTK window titled VELKA with the
main window's sizes, which probes the demo service once and ends with status 0 when closed.

Environment: STANDIN_PROBE (address to GET), STANDIN_CERT (certificate to trust for it),
STANDIN_STRAY=1 (also start a process that leaves the process group and ignores SIGTERM).
"""

import json
import locale
import os
import ssl
import subprocess
import sys
import urllib.request

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def probe():
    address = os.environ.get("STANDIN_PROBE")
    if address:
        context = ssl.create_default_context(cafile=os.environ["STANDIN_CERT"])
        with urllib.request.urlopen(address, context=context, timeout=10) as response:
            print("probe", response.status, flush=True)
    return False


def main():
    # The environment as the process got it: Python itself may add LC_CTYPE to os.environ.
    with open("/proc/self/environ", "rb") as file:
        names = [item.split(b"=", 1)[0].decode() for item in file.read().split(b"\0") if item]
    print("environment", json.dumps(sorted(names)), flush=True)
    print("locale", locale.setlocale(locale.LC_ALL, ""), flush=True)
    if os.environ.get("STANDIN_STRAY") == "1":
        stray = subprocess.Popen(["setsid", "sh", "-c", "trap '' TERM; echo $$; exec sleep 300"],
                                 stdout=subprocess.PIPE, text=True)
        print("stray", stray.stdout.readline().strip(), flush=True)

    window = Gtk.Window(title="VELKA")
    window.set_default_size(1180, 820)
    geometry = Gdk.Geometry()
    geometry.min_width = 420
    geometry.min_height = 560
    window.set_geometry_hints(None, geometry, Gdk.WindowHints.MIN_SIZE)
    window.add(Gtk.Label(label="Conectando con VELKA…"))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    GLib.idle_add(probe)
    print("ready", flush=True)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
