// The chat's service worker: it takes the pages at once and waits for pushes and messages, as a
// chat's worker does between them.
self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));
self.addEventListener("message", (event) => {
  if (event.ports[0]) {
    event.ports[0].postMessage({ value: "ok" });
  }
});
