// Shows one notification from the page and one from its service worker, the way a chat web
// application does, and reports each outcome to the service's log.
(async function () {
  "use strict";

  function report(data) {
    navigator.sendBeacon("/__demo/event", JSON.stringify(data));
  }

  function settle(promise) {
    return promise.then((value) => ({ value: value === undefined ? "shown" : value }), (error) => ({ error: String(error) }));
  }

  function askWorker(worker) {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = (event) => resolve(event.data);
      worker.postMessage("avisa", [channel.port2]);
    });
  }

  const outcome = { origin: location.origin };
  try {
    await navigator.serviceWorker.register("trabajador-sw.js");
    const registration = await navigator.serviceWorker.ready;
    outcome.page = await settle(registration.showNotification("Desde la página", { body: "Aviso de la página", tag: "pagina" }));
    outcome.worker = await askWorker(registration.active);
  } catch (error) {
    outcome.error = String(error);
  }
  document.getElementById("resultado").textContent = JSON.stringify(outcome, null, 2);
  report({ kind: "worker-notifications", outcome });

  const next = new URLSearchParams(location.search).get("vuelta");
  if (next)
    setTimeout(() => location.replace(next), 300);
})();
