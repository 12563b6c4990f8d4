// A page for the web view's own features: zoom, find, capture prompts and downloads. Every
// change it sees is reported to the demo server, where a test reads it.
(function () {
  "use strict";

  function informa(datos) {
    datos.time = Date.now();
    navigator.sendBeacon("/__demo/event", JSON.stringify(datos));
  }

  function medidas() {
    var vista = window.visualViewport;
    return {
      devicePixelRatio: window.devicePixelRatio,
      innerWidth: window.innerWidth,
      viewportWidth: vista ? vista.width : null,
      viewportScale: vista ? vista.scale : null
    };
  }

  // Zoom changes the pixel ratio without always firing "resize": the page looks every tenth of
  // a second and reports what changed.
  var ultimas = "";
  function informaMedidas() {
    var actuales = medidas();
    var texto = JSON.stringify(actuales);
    if (texto !== ultimas) {
      ultimas = texto;
      actuales.kind = "metrics";
      informa(actuales);
    }
  }
  setInterval(informaMedidas, 100);

  var seleccionAnterior = "";
  document.addEventListener("selectionchange", function () {
    var seleccion = String(window.getSelection());
    var nodo = window.getSelection().anchorNode;
    var elemento = nodo && nodo.nodeType === Node.TEXT_NODE ? nodo.parentElement : nodo;
    var datos = { kind: "selection", text: seleccion, element: elemento && elemento.id ? elemento.id : null };
    var clave = datos.element + "|" + seleccion;
    if (clave !== seleccionAnterior) {
      seleccionAnterior = clave;
      informa(datos);
    }
  });

  function pideCamara() {
    var resultado = document.getElementById("resultado-camara");
    resultado.textContent = "pidiendo…";
    navigator.mediaDevices.getUserMedia({ video: true, audio: true }).then(function (flujo) {
      var pistas = flujo.getTracks().map(function (pista) { return pista.kind; }).sort();
      flujo.getTracks().forEach(function (pista) { pista.stop(); });
      resultado.textContent = "permitido";
      informa({ kind: "media", result: "resolved", tracks: pistas });
    }, function (error) {
      resultado.textContent = "rechazado: " + error.name;
      informa({ kind: "media", result: "rejected", error: error.name });
    });
  }

  function informaPermisos() {
    if (!navigator.permissions) {
      return;
    }
    Promise.all(["camera", "microphone"].map(function (nombre) {
      return navigator.permissions.query({ name: nombre }).then(function (estado) {
        return estado.state;
      }, function (error) {
        return "error: " + error.name;
      });
    })).then(function (estados) {
      informa({ kind: "permissions", camera: estados[0], microphone: estados[1] });
    });
  }

  document.getElementById("borrador").addEventListener("input", function (evento) {
    informa({ kind: "draft", value: evento.target.value });
  });

  // Many frames of this page ask for the location at once, as a page that floods the prompt
  // would; each frame reports its answer.
  function pideUbicacionDesdeMarcos(cuantos) {
    window.addEventListener("message", function (evento) {
      if (evento.origin === location.origin && evento.data && evento.data.ubicacion)
        informa({ kind: "location", result: evento.data.ubicacion });
    });
    var pregunta = "<script>navigator.geolocation.getCurrentPosition(" +
      "function () { parent.postMessage({ ubicacion: 'allowed' }, '*'); }, " +
      "function (error) { parent.postMessage({ ubicacion: error.code === 1 ? 'denied' : 'unavailable' }, '*'); });<\/script>";
    for (var i = 0; i < cuantos; i++) {
      var marco = document.createElement("iframe");
      marco.hidden = true;
      marco.srcdoc = pregunta;
      document.body.appendChild(marco);
    }
  }

  document.getElementById("camara").addEventListener("click", pideCamara);
  document.addEventListener("keydown", function (evento) {
    if (evento.target.id === "borrador" || evento.ctrlKey || evento.altKey || evento.metaKey) {
      return;
    }
    if (evento.key === "c") {
      pideCamara();
    } else if (evento.key === "d") {
      document.getElementById("descarga").click();
    } else if (evento.key === "l") {
      document.getElementById("descarga-lenta").click();
    } else if (evento.key === "u") {
      pideUbicacionDesdeMarcos(100);
    } else if (evento.key === "p") {
      informaPermisos();
    } else if (evento.key === "e") {
      evento.preventDefault();
      var borrador = document.getElementById("borrador");
      borrador.focus();
      borrador.setSelectionRange(borrador.value.length, borrador.value.length);
      informa({ kind: "draft-focused" });
    }
  });

  var medidasIniciales = medidas();
  medidasIniciales.kind = "load";
  medidasIniciales.href = location.href;
  medidasIniciales.mediaDevices = !!(navigator.mediaDevices && navigator.mediaDevices.getUserMedia);
  informa(medidasIniciales);
})();
