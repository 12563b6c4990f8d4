// The service worker of trabajador.html: shows a notification when the page asks, and reports a
// click on any of its notifications (notificationclick) to the service's log.
self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));

self.addEventListener("message", (event) => {
  const shown = self.registration.showNotification("Desde el trabajador", { body: "Aviso del trabajador", tag: "trabajador" })
    .then(() => ({ value: "shown" }), (error) => ({ error: String(error) }))
    .then((result) => event.ports[0].postMessage(result));
  event.waitUntil(shown);
});

self.addEventListener("notificationclick", (event) => {
  const title = event.notification.title;
  event.notification.close();
  event.waitUntil(fetch("/__demo/event", { method: "POST", body: JSON.stringify({ kind: "worker-click", title }) }));
});
