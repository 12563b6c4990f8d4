// Boot script: probes the service and hands the window over to its web application as soon as
// the service answers. It runs once per load, inside a function, so that it leaves nothing in the
// page's global scope.
(function () {
  "use strict";

  var APP = "@SERVICE_ORIGIN@/app/";
  var SONDA = APP + "manifest.webmanifest";
  var LIMITE_MS = 8000;

  var TEXTOS = {
    es: {
      conectando: "Conectando con VELKA…",
      sinRed: "Sin conexión. VELKA se abre en cuanto tu equipo vuelva a tener internet.",
      reintentar: "Reintentar"
    },
    en: {
      conectando: "Connecting to VELKA…",
      sinRed: "No connection. VELKA will open as soon as your computer is back online.",
      reintentar: "Try again"
    }
  };

  var idioma = /^en\b/i.test(navigator.language || "") ? "en" : "es";
  var T = TEXTOS[idioma];

  var estado = document.getElementById("estado");
  var boton = document.getElementById("reintentar");
  var enCurso = false;

  function intenta() {
    // A call while a probe runs is dropped, not queued: at most one probe is ever in flight.
    if (enCurso) {
      return;
    }
    enCurso = true;
    estado.textContent = T.conectando;
    boton.hidden = true;

    var corte = new AbortController();
    var reloj = setTimeout(function () {
      corte.abort();
    }, LIMITE_MS);

    // The answer is opaque and never read: any answer, whatever its status, proves that the
    // service is there.
    fetch(SONDA, { cache: "no-store", mode: "no-cors", signal: corte.signal })
      .then(
        function () {
          location.replace(APP);
        },
        function () {
          estado.textContent = T.sinRed;
          boton.hidden = false;
        }
      )
      .then(function () {
        clearTimeout(reloj);
        enCurso = false;
      });
  }

  document.documentElement.lang = idioma;
  boton.textContent = T.reintentar;
  boton.addEventListener("click", intenta);
  window.addEventListener("online", intenta);
  intenta();
})();
