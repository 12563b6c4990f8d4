// The live part of the application when the service runs as a chat (server.py --chat): a service
// worker, and an event stream on which messages arrive; the service can also ask the page to
// focus the message field, as a user would by clicking it. Each step is reported to the log.
(function () {
  "use strict";

  function informa(datos) {
    datos.time = Date.now();
    navigator.sendBeacon("/__demo/event", JSON.stringify(datos));
  }

  if ("serviceWorker" in navigator) {
    navigator.serviceWorker.register("charla-sw.js").then(function (registro) {
      return navigator.serviceWorker.ready.then(function () {
        informa({ kind: "chat-worker", scope: registro.scope });
      });
    }, function (error) {
      informa({ kind: "chat-worker", error: String(error) });
    });
  } else {
    informa({ kind: "chat-worker", error: "absent" });
  }

  var mensajes = document.getElementById("mensajes");
  var flujo = new EventSource("/__demo/flujo");
  flujo.addEventListener("open", function () {
    informa({ kind: "chat-stream" });
  });
  flujo.addEventListener("mensaje", function (evento) {
    var mensaje = JSON.parse(evento.data);
    var elemento = document.createElement("li");
    elemento.textContent = mensaje.de + ": " + mensaje.texto;
    mensajes.appendChild(elemento);
    // A chat keeps its recent history in view, not all of it.
    while (mensajes.childElementCount > 50) {
      mensajes.removeChild(mensajes.firstElementChild);
    }
  });
  flujo.addEventListener("enfoca", function () {
    var campo = document.getElementById("texto");
    campo.addEventListener("focus", function () {
      informa({ kind: "chat-focus", active: document.activeElement === campo });
    }, { once: true });
    campo.focus();
  });
})();
