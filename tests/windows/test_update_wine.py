"""The whole update round with the real program under Wine: the build's installer puts the program
in a fresh prefix, a local HTTPS service at the build's service origin offers a higher version,
signed with the build's test key; the program checks at start, downloads and verifies it, and when
it is closed starts the installer with the updater's command line, which installs the new version
and starts the program again. A tampered installer, or one signed for another version, is never
started and leaves nothing behind.

The program runs against the fake WebView2 loader (tests/windows/fake_webview2), put in place of
the real one in the install folder: there is no WebView2 runtime under Wine, and the real loader
would stop the program at its missing-runtime dialog.

Environment (set by tests/windows/CMakeLists.txt): that of test_installers.py, and
VELKA_CURRENT_SETUP, VELKA_CURRENT_MSI (the build's installers), VELKA_NEWER_SETUP,
VELKA_NEWER_MSI, VELKA_NEWER_VERSION (the same program packaged at a higher version),
VELKA_FAKE_WEBVIEW2, VELKA_E2E_PORT, VELKA_E2E_UPDATE_KEY, VELKA_TRUST_CERT, VELKA_TRUST_KEY and
VELKA_UPDATE_SERVER (tests/fixtures/update/server.py).
"""
import base64
import json
import os
import pathlib
import re
import shutil
import subprocess
import time

import pytest

from test_installers import APP_ID, ENV, UNINSTALL_KEY, display, msi_entries, wine, windows_path  # noqa: F401

NEWER = ENV["VELKA_NEWER_VERSION"]
ORIGIN = f"https://localhost:{ENV['VELKA_E2E_PORT']}"
MANIFEST_PATH = "/descargas/escritorio/latest.json"


class Service:
    """server.py at the build's service origin, serving the files of one folder by name."""

    def __init__(self, root):
        self.root = root
        self.root.mkdir()
        self.log = root.parent / "service.log"
        self.log.touch()
        self.process = subprocess.Popen(
            ["/usr/bin/python3", ENV["VELKA_UPDATE_SERVER"], "--cert", ENV["VELKA_TRUST_CERT"], "--key",
             ENV["VELKA_TRUST_KEY"], "--root", str(root), "--log", str(self.log), "--port", ENV["VELKA_E2E_PORT"]],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        assert self.process.stdout.readline().strip() == ENV["VELKA_E2E_PORT"].encode()

    def entries(self):
        return [json.loads(line) for line in self.log.read_text().splitlines()]

    def requested(self, path):
        return sum(1 for entry in self.entries() if entry.get("path") == path)

    def sent(self, path):
        return any(entry.get("sent") == path for entry in self.entries())

    def publish(self, installer, kind, tamper=False, signed_version=NEWER):
        """The installer under its own name and a manifest that offers it as the newer version;
        returns the installer's path on the service."""
        name = pathlib.Path(installer).name
        served = self.root / name
        shutil.copyfile(installer, served)
        subprocess.run(["minisign", "-S", "-s", ENV["VELKA_E2E_UPDATE_KEY"], "-m", str(served), "-t",
                        f"timestamp:1\tversion:{signed_version}"], check=True, capture_output=True, input=b"")
        signature = base64.b64encode((self.root / (name + ".minisig")).read_bytes()).decode()
        if tamper:
            with open(served, "ab") as file:
                file.write(b"\0")
        manifest = {"version": NEWER, "notes": "Notas de la versión", "pub_date": "2026-12-01T10:00:00Z",
                    "platforms": {f"windows-x86_64-{kind}": {"url": f"{ORIGIN}/descargas/{name}", "signature": signature}}}
        (self.root / "latest.json").write_text(json.dumps(manifest))
        return f"/descargas/{name}"

    def close(self):
        self.process.terminate()
        self.process.wait()


@pytest.fixture
def service(tmp_path):
    service = Service(tmp_path / "www")
    yield service
    service.close()


def installed_version(wine, kind):
    if kind == "nsis":
        entry = wine.registry(f"{UNINSTALL_KEY}\\{APP_ID}")
        return entry.split("DisplayVersion    REG_SZ    ", 1)[1].split()[0] if "DisplayVersion" in entry else None
    versions = [block.split("DisplayVersion    REG_SZ    ", 1)[1].split()[0] for block in msi_entries(wine)
                if "DisplayVersion" in block]
    return versions[0] if len(versions) == 1 else versions or None


def install_current(wine, kind):
    if kind == "nsis":
        wine.run(ENV["VELKA_CURRENT_SETUP"], "/S")
    else:
        wine.run("msiexec", "/i", windows_path(ENV["VELKA_CURRENT_MSI"]), "/qn")
    assert installed_version(wine, kind) == ENV["VELKA_VERSION"]
    shutil.copyfile(ENV["VELKA_FAKE_WEBVIEW2"], wine.install_dir / "WebView2Loader.dll")


def run_until_downloaded(wine, service, installer_path):
    """Starts the installed program, waits until it has the whole installer, and closes its window
    as a user would."""
    wine.start(wine.install_dir / "velka.exe")
    wine.wait_until(lambda: service.sent(installer_path), "the download of the update")
    # The download is verified as it ends; give it a moment before the window closes.
    time.sleep(1)
    wine.run("taskkill", "/im", "velka.exe", check=False)


def updater_folders(wine):
    """The folders that the program writes a verified installer into, in the prefix's TEMP."""
    return sorted(p.name for p in (wine.home / "Temp").glob("*-updater-*"))


UPDATE_KINDS = [("nsis", "VELKA_NEWER_SETUP"), ("msi", "VELKA_NEWER_MSI")]


@pytest.mark.parametrize("kind, newer", UPDATE_KINDS)
def test_a_signed_update_is_installed_and_the_program_started_again(wine, service, kind, newer):
    install_current(wine, kind)
    installer_path = service.publish(ENV[newer], kind)
    run_until_downloaded(wine, service, installer_path)
    wine.wait_until(lambda: installed_version(wine, kind) == NEWER, f"version {NEWER} to be installed")
    # The installer put the real loader back: the program it started stops at its missing-runtime
    # dialog.
    wine.wait_until(wine.program_processes, "the program to start again")
    wine.wait_for_window("^Error$")
    wine.run("taskkill", "/f", "/im", "velka.exe", check=False)
    # The installer ran from the program's updater folder.
    folders = updater_folders(wine)
    assert len(folders) == 1 and re.fullmatch(rf"{ENV['VELKA_PRODUCT_NAME']}-{re.escape(NEWER)}-updater-[A-Za-z0-9]{{6}}",
                                              folders[0]), folders


@pytest.mark.parametrize("fault", ["tampered", "other version"])
def test_a_faulty_update_is_never_started(wine, service, fault):
    install_current(wine, "nsis")
    installer_path = service.publish(ENV["VELKA_NEWER_SETUP"], "nsis", tamper=fault == "tampered",
                                     signed_version="0.3.1" if fault == "other version" else NEWER)
    run_until_downloaded(wine, service, installer_path)
    # The program starts an installer before it ends, or never.
    wine.wait_until(lambda: not wine.program_processes(), "the program to end")
    assert installed_version(wine, "nsis") == ENV["VELKA_VERSION"]
    assert service.requested(MANIFEST_PATH) == 1
    assert updater_folders(wine) == []
