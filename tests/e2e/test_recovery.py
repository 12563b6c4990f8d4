"""A web process that dies (killed, as an out-of-memory kill or an engine crash would end it):
the window shows the boot page again, which hands over to the service; when it dies again and
again, the stopped page, whose button starts again. The pages report from inside through the
test build's page hook."""

import os
import signal
import time

import harness
from test_bridge import hook

PAGE_HOOK = r"""
onLoad(() => {
  const estado = document.getElementById("estado");
  const boton = document.getElementById("reintentar");
  report({ kind: "page", href: location.href, lang: document.documentElement.lang,
           text: estado ? estado.textContent : null, button: boton && !boton.hidden ? boton.textContent : null });
  if (location.pathname === "/detenido.html" && window.name !== "retried") {
    window.name = "retried";
    setTimeout(() => boton.click(), 300);
  }
});
"""

# What a process's name is cut to in /proc (15 characters).
WEB_PROCESS_NAME = "WebKitWebProces"


def processes_named(pid, name):
    found = []
    for child in harness.descendants(pid):
        try:
            with open("/proc/%d/comm" % child) as comm:
                if comm.read().strip() == name:
                    found.append(child)
        except OSError:
            pass
    return found


def web_processes(pid):
    return processes_named(pid, WEB_PROCESS_NAME)


def kill_web_processes(run, killed):
    """Kills every web process of the run that was not killed before; returns when one was. The
    process must be past its start: this engine's sandbox launcher aborts the whole program when
    its child dies before it has reported itself, a window of some milliseconds."""
    fresh = harness.wait_until(lambda: [pid for pid in web_processes(run.pid) if pid not in killed], 20,
                               "a new web process")
    for pid in fresh:
        os.kill(pid, signal.SIGKILL)
        killed.add(pid)
    return time.monotonic()


def pages(demo, since=0):
    return demo.events("page")[since:]


def wait_for_page(demo, since, predicate, what, timeout=30):
    return harness.wait_until(lambda: next((page for page in pages(demo, since) if predicate(page)), None),
                              timeout, what)


def is_service_page(demo):
    return lambda page: page["href"] == demo.origin + "/app/"


def test_a_killed_web_process_brings_the_service_back(launch_velka, demo, display):
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": hook(PAGE_HOOK, demo.origin)})
    window = harness.find_window(display)
    wait_for_page(demo, 0, is_service_page(demo), "the service page")
    killed = set()

    seen = len(pages(demo))
    requests_before = len(demo.requests())
    died = kill_web_processes(run, killed)
    wait_for_page(demo, seen, is_service_page(demo), "the service page after the crash")
    print("web process death to the service page answering: %.0f ms" % ((time.monotonic() - died) * 1000))
    # The boot page came back: it probed the service, then handed over.
    paths = [entry["path"] for entry in demo.requests()[requests_before:]]
    assert paths.index("/app/manifest.webmanifest") < paths.index("/app/")
    assert run.running()
    assert harness.find_windows(display) == [window]


def kill_three_times(run, demo):
    """Three deaths in a few seconds, each once the service page is back."""
    killed = set()
    seen = len(pages(demo))
    for death in range(3):
        wait_for_page(demo, seen, is_service_page(demo), "the service page before death %d" % (death + 1))
        seen = len(pages(demo))
        kill_web_processes(run, killed)
    return seen


def test_repeated_deaths_show_the_stopped_page_whose_button_starts_again(launch_velka, demo, display):
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": hook(PAGE_HOOK, demo.origin)})
    window = harness.find_window(display)
    seen = kill_three_times(run, demo)

    stopped = wait_for_page(demo, seen, lambda page: page["href"] == "velka://localhost/detenido.html", "the stopped page")
    assert (stopped["lang"], stopped["text"], stopped["button"]) == ("es", "VELKA se detuvo de forma inesperada.", "Reintentar")
    # The button starts again at the boot page, which hands over to the service.
    after = pages(demo, seen).index(stopped) + seen + 1
    wait_for_page(demo, after, is_service_page(demo), "the service page after the button")
    assert run.running()
    assert harness.find_windows(display) == [window]


def test_the_stopped_page_speaks_english_on_an_english_system(launch_velka, demo):
    run = launch_velka(lang="en_US.UTF-8", env={"VELKA_TEST_PAGE_SCRIPT": hook(PAGE_HOOK, demo.origin)})
    seen = kill_three_times(run, demo)
    stopped = wait_for_page(demo, seen, lambda page: page["href"] == "velka://localhost/detenido.html", "the stopped page")
    assert (stopped["lang"], stopped["text"], stopped["button"]) == ("en", "VELKA stopped unexpectedly.", "Try again")


NETWORK_PROCESS_NAME = "WebKitNetworkPr"

# Reports the service page's loads: each one came over TLS with the certificate that this build
# trusts for the service.
SERVICE_PAGE_HOOK = r"""
onLoad(() => {
  if (location.protocol === "https:")
    report({ kind: "page", href: location.href });
});
"""


def network_processes(pid):
    return processes_named(pid, NETWORK_PROCESS_NAME)


def test_a_killed_network_process_brings_the_service_back(launch_velka, demo, display):
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": hook(SERVICE_PAGE_HOOK, demo.origin)})
    wait_for_page(demo, 0, is_service_page(demo), "the service page")
    first = harness.wait_until(lambda: network_processes(run.pid), 20, "the network process")
    seen = len(pages(demo))
    for pid in first:
        os.kill(pid, signal.SIGKILL)
    # The page is loaded again, over a network process that trusts the service's certificate.
    wait_for_page(demo, seen, is_service_page(demo), "the service page after the network process died")
    fresh = harness.wait_until(lambda: [pid for pid in network_processes(run.pid) if pid not in first], 20,
                               "a new network process")
    assert fresh
    assert run.running()
