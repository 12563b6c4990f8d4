"""The update flow against the demo service: a newer release signed with the build's test key is
downloaded in the background and handed to the system's package installer (here a recording
default handler) when the program ends, after the window state has been written."""

import base64
import glob
import json
import os
import re
import subprocess
import time
import zipfile

import pytest

import harness

@pytest.fixture
def update_key():
    secret = os.environ.get("VELKA_E2E_UPDATE_KEY")
    if not secret or not os.path.isfile(secret):
        pytest.skip("VELKA_E2E_UPDATE_KEY names no minisign secret key (the build's test key)")
    return secret


def make_package(folder, version, padding=0):
    """A minimal, valid Debian package; padding adds that many bytes of payload."""
    root = os.path.join(folder, "package-root")
    os.makedirs(os.path.join(root, "DEBIAN"))
    with open(os.path.join(root, "DEBIAN", "control"), "w") as control:
        control.write("Package: velka-prueba\nVersion: %s\nArchitecture: all\nMaintainer: VELKA <soporte@velka.example>\n"
                      "Description: paquete de prueba\n" % version)
    if padding:
        os.makedirs(os.path.join(root, "usr", "share", "velka-prueba"))
        with open(os.path.join(root, "usr", "share", "velka-prueba", "relleno"), "wb") as file:
            file.write(os.urandom(padding))
    path = os.path.join(folder, "velka_%s_amd64.deb" % version)
    subprocess.run(["dpkg-deb", "-Znone", "--build", "--root-owner-group", root, path], check=True, capture_output=True)
    return path


def sign(path, secret_key):
    subprocess.run(["minisign", "-S", "-s", secret_key, "-m", path], check=True, capture_output=True, input=b"")
    with open(path + ".minisig", "rb") as signature:
        return base64.b64encode(signature.read()).decode()


def make_archive_bomb(folder, version, unpacked_size):
    """A ZIP archive with a valid package beside an entry of zeros that unpacks to unpacked_size
    bytes from a few hundred kilobytes."""
    package = make_package(folder, version)
    path = os.path.join(folder, "velka_%s.zip" % version)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.write(package, os.path.basename(package))
        with archive.open("relleno.bin", "w", force_zip64=True) as entry:
            zeros = bytes(1 << 20)
            for _ in range(unpacked_size >> 20):
                entry.write(zeros)
    os.remove(package)
    return path


def publish(demo, version, tamper=False, secret_key=None, padding=0, rate=None, package=None):
    """Puts a manifest and its signed package (a Debian package made here unless one is given)
    into the demo's downloads; returns the package's path on the service."""
    downloads = os.path.join(demo.state_dir, "descargas")
    os.makedirs(os.path.join(downloads, "escritorio"), exist_ok=True)
    package = package or make_package(downloads, version, padding)
    signature = sign(package, secret_key)
    if rate:
        with open(package + ".throttle", "w") as file:
            file.write(str(rate))
    if tamper:
        with open(package, "ab") as file:
            file.write(b"\0")
    name = os.path.basename(package)
    manifest = {
        "version": "v" + version,
        "notes": "Notas de la versión",
        "pub_date": "2026-12-01T10:00:00Z",
        "platforms": {"linux-x86_64": {"url": demo.origin + "/descargas/" + name, "signature": signature}},
    }
    with open(os.path.join(downloads, "escritorio", "latest.json"), "w") as file:
        json.dump(manifest, file)
    return "/descargas/" + name


def install_recording_handler(home, tmp_path):
    """Makes a recording program the desktop's default handler for Debian packages; returns the
    file where it writes what it was given (and whether the window state existed by then)."""
    record = str(tmp_path / "handler-record.txt")
    script = str(tmp_path / "record-handler.sh")
    state_files = os.path.join(home, ".local", "state", "*", ".window-state.json")
    with open(script, "w") as file:
        file.write("#!/bin/sh\n{ printf 'argument %%s\\n' \"$1\"; for f in %s; do [ -f \"$f\" ] && echo state-written; done; } >> %s\n"
                   % (state_files, record))
    os.chmod(script, 0o755)
    applications = os.path.join(home, ".local", "share", "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "velka-test-installer.desktop"), "w") as file:
        file.write("[Desktop Entry]\nType=Application\nName=Instalador de prueba\nExec=%s %%f\n"
                   "MimeType=application/vnd.debian.binary-package;\nNoDisplay=true\n" % script)
    with open(os.path.join(home, ".config", "mimeapps.list"), "w") as file:
        file.write("[Default Applications]\napplication/vnd.debian.binary-package=velka-test-installer.desktop\n")
    return record


def wait_for_download(demo, path):
    demo.wait_for_request(lambda entry: entry["path"] == path and entry["status"] == 200, 30, "the download of " + path)
    # The service logs the answer once it has sent it; give the program a moment to verify it.
    time.sleep(1.5)


def test_a_verified_update_is_handed_to_the_installer_at_exit(launch_velka, display, demo, home, tmp_path, update_key):
    package_path = publish(demo, "0.3.0", secret_key=update_key)
    record = install_recording_handler(home, tmp_path)
    run = launch_velka()
    window = harness.find_window(display)
    manifest = demo.wait_for_path("/descargas/escritorio/latest.json")
    headers = {name.lower(): value for name, value in manifest["headers"].items()}
    assert headers.get("accept") == "application/json"
    assert headers.get("user-agent") == "velka-desktop/0.2.1"
    wait_for_download(demo, package_path)
    assert not os.path.exists(record), "nothing may be installed before the end of the run"

    harness.close_window(display, window)
    assert run.wait(30) == 0
    lines = harness.wait_until(lambda: os.path.exists(record) and open(record).read().splitlines(), 10,
                               "the installer hand-off")
    argument = lines[0].split(" ", 1)[1]
    assert re.fullmatch(re.escape(os.path.join(home, "tmp")) + r"/VELKA-0\.3\.0-updater-[A-Za-z0-9]{6}/VELKA-0\.3\.0-installer\.deb",
                        argument), argument
    assert "state-written" in lines[1:]


def test_no_update_for_the_running_version(launch_velka, display, demo, home, tmp_path, update_key):
    package_path = publish(demo, "0.2.1", secret_key=update_key)
    record = install_recording_handler(home, tmp_path)
    run = launch_velka()
    window = harness.find_window(display)
    demo.wait_for_path("/descargas/escritorio/latest.json")
    time.sleep(2)
    harness.close_window(display, window)
    assert run.wait(30) == 0
    assert not any(entry["path"] == package_path for entry in demo.requests())
    time.sleep(1)
    assert not os.path.exists(record)


def test_a_tampered_update_is_never_handed_over(launch_velka, display, demo, home, tmp_path, update_key):
    package_path = publish(demo, "0.3.0", tamper=True, secret_key=update_key)
    record = install_recording_handler(home, tmp_path)
    run = launch_velka()
    window = harness.find_window(display)
    wait_for_download(demo, package_path)
    harness.close_window(display, window)
    assert run.wait(30) == 0
    time.sleep(1)
    assert not os.path.exists(record)
    assert not glob.glob(os.path.join(home, "tmp", "VELKA-*-updater-*"))


def test_quitting_during_the_download_installs_nothing(launch_velka, display, demo, home, tmp_path, update_key):
    # About 2 MiB at 128 KiB/s: the download is still running when the window closes.
    package_path = publish(demo, "0.3.0", secret_key=update_key, padding=2 * 1024 * 1024, rate=128 * 1024)
    record = install_recording_handler(home, tmp_path)
    run = launch_velka()
    window = harness.find_window(display)
    demo.wait_for_request(lambda entry: entry["path"] == package_path, 30, "the start of the download")
    time.sleep(1)
    harness.close_window(display, window)
    assert run.wait(30) == 0
    time.sleep(1)
    assert not os.path.exists(record)


def test_an_archive_that_unpacks_beyond_the_largest_update_is_refused_at_exit(launch_velka, display, demo, home, tmp_path,
                                                                               update_key):
    downloads = os.path.join(demo.state_dir, "descargas")
    os.makedirs(downloads, exist_ok=True)
    bomb = make_archive_bomb(downloads, "0.3.0", 600 * 1024 * 1024)
    package_path = publish(demo, "0.3.0", secret_key=update_key, package=bomb)
    record = install_recording_handler(home, tmp_path)
    run = launch_velka()
    window = harness.find_window(display)
    wait_for_download(demo, package_path)
    harness.close_window(display, window)
    assert run.wait(30) == 0
    time.sleep(1)
    assert not os.path.exists(record)
    assert not glob.glob(os.path.join(home, "tmp", "VELKA-*-updater-*"))
