// The demo application: a few chat-like parts, each of which reports what happens to the demo
// server, so that an end-to-end test can read from the server's log what the program did.
(function () {
  "use strict";

  var VISITAS = "velka-demo-visitas";
  var ULTIMO = "velka-demo-ultimo";

  function informa(datos) {
    datos.time = Date.now();
    navigator.sendBeacon("/__demo/event", JSON.stringify(datos));
  }

  function tipoDeCarga() {
    var entradas = performance.getEntriesByType("navigation");
    return entradas.length ? entradas[0].type : "navigate";
  }

  function muestraDireccion() {
    document.getElementById("hash").textContent = location.hash || "(sin fragmento)";
    var titulo = "Conversaciones";
    if (location.hash === "#/chat/nueva") {
      titulo = "Nueva conversación";
    } else if (location.hash.indexOf("#/chat/") === 0) {
      titulo = decodeURIComponent(location.hash.slice("#/chat/".length));
    }
    document.getElementById("titulo").textContent = titulo;
  }

  var visitas = Number(localStorage.getItem(VISITAS) || "0") + 1;
  var guardado = localStorage.getItem(ULTIMO);
  localStorage.setItem(VISITAS, String(visitas));
  document.getElementById("visitas").textContent = String(visitas);
  document.getElementById("guardado").textContent = guardado === null ? "(nada)" : guardado;
  muestraDireccion();

  informa({
    kind: "load",
    navigation: tipoDeCarga(),
    href: location.href,
    hash: location.hash,
    referrer: document.referrer,
    visits: visitas,
    stored: guardado,
    historyLength: history.length,
    notificationPermission: typeof Notification === "undefined" ? "absent" : Notification.permission
  });

  window.addEventListener("hashchange", function () {
    muestraDireccion();
    informa({ kind: "hash", hash: location.hash });
  });

  document.getElementById("envio").addEventListener("submit", function (evento) {
    evento.preventDefault();
    var campo = document.getElementById("texto");
    var texto = campo.value.trim();
    if (!texto) {
      return;
    }
    var elemento = document.createElement("li");
    elemento.textContent = texto;
    document.getElementById("mensajes").appendChild(elemento);
    localStorage.setItem(ULTIMO, texto);
    campo.value = "";
    informa({ kind: "message", text: texto });
  });

  function resultado(texto) {
    document.getElementById("resultado").textContent = texto;
  }

  function notifica() {
    var aviso;
    try {
      aviso = new Notification("Hola", { body: "Mundo" });
    } catch (error) {
      resultado("error");
      informa({ kind: "notification", result: "error", error: String(error) });
      return;
    }
    resultado("creada");
    informa({ kind: "notification", result: "created", permission: Notification.permission });
    ["show", "click", "close", "error"].forEach(function (nombre) {
      aviso.addEventListener(nombre, function () {
        informa({ kind: "notification", result: nombre });
      });
    });
  }

  document.getElementById("notificar").addEventListener("click", function () {
    if (typeof Notification === "undefined") {
      resultado("sin notificaciones");
      informa({ kind: "notification", result: "absent" });
      return;
    }
    if (Notification.permission === "granted") {
      notifica();
      return;
    }
    Promise.resolve(Notification.requestPermission()).then(function (permiso) {
      informa({ kind: "notification", result: "permission", permission: permiso });
      if (permiso === "granted") {
        notifica();
      } else {
        resultado("permiso " + permiso);
      }
    }, function (error) {
      informa({ kind: "notification", result: "permission-error", error: String(error) });
    });
  });
})();
