// Two local HTTP servers for the boot page tests: one serves the boot page's files the way the
// program's app scheme does (with the content security policy and the script's hash), the
// other plays the chat service, whose probe answers the test controls. They listen on different
// ports, so the page's probe is a cross-origin request, as it is in the program.

"use strict";

const crypto = require("node:crypto");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const BOOT_DIR = path.resolve(__dirname, "..", "..", "arranque");

const CONTENT_TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
};

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve(`http://127.0.0.1:${server.address().port}`));
  });
}

function close(server) {
  server.closeAllConnections();
  return new Promise((resolve) => server.close(() => resolve()));
}

// The hash entry of a script: SHA-256 of its text with CR LF and lone CR turned into LF.
function scriptHash(text) {
  const normalized = text.replace(/\r\n?/g, "\n");
  return `'sha256-${crypto.createHash("sha256").update(normalized, "utf8").digest("base64")}'`;
}

function bootPolicy(connectOrigin, script) {
  return (
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; " +
    `script-src 'self' ${scriptHash(script)}; connect-src ${connectOrigin}`
  );
}

// Serves arranque/ with the service origin written into the script, as the build step does.
// `connectOrigin` is what the policy allows the page to connect to; it is the service origin
// unless a test wants the policy to refuse the probe.
// With `holdScript`, the script's answer waits until the test calls releaseScript(), so that a
// test can change the browser's state between the document and the script.
async function startBootServer({ serviceOrigin, connectOrigin = serviceOrigin, holdScript = false }) {
  let releaseScript;
  let scriptRequested;
  const scriptGate = holdScript ? new Promise((resolve) => (releaseScript = resolve)) : Promise.resolve();
  const scriptAsked = new Promise((resolve) => (scriptRequested = resolve));
  const script = fs
    .readFileSync(path.join(BOOT_DIR, "arranque.js"), "utf8")
    .replace("@SERVICE_ORIGIN@", serviceOrigin);
  const server = http.createServer(async (request, response) => {
    const name = new URL(request.url, "http://boot").pathname.replace(/^\/+/, "") || "index.html";
    const file = path.join(BOOT_DIR, path.basename(name));
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const type = CONTENT_TYPES[path.extname(file)] || "application/octet-stream";
    const headers = { "Content-Type": type, "Cache-Control": "no-store" };
    if (type === "text/html") {
      headers["Content-Security-Policy"] = bootPolicy(connectOrigin, script);
    }
    if (name === "arranque.js") {
      scriptRequested();
      await scriptGate;
    }
    response.writeHead(200, headers);
    response.end(name === "arranque.js" ? script : fs.readFileSync(file));
  });
  const origin = await listen(server);
  return {
    origin,
    url: `${origin}/index.html`,
    scriptAsked,
    releaseScript: () => releaseScript(),
    close: () => (releaseScript?.(), close(server)),
  };
}

// The stand-in for the chat service. `mode` decides how the next probes are answered:
//   { answer: status }  answer at once with that status,
//   { hold: true }      accept the request and say nothing until the test releases it,
//   { reset: true }     drop the connection without an answer.
class FakeService {
  constructor() {
    this.mode = { answer: 200 };
    this.probes = [];
    this.requests = [];
    this.m_held = [];
    this.m_waiters = [];
    this.m_server = http.createServer((request, response) => this.handle(request, response));
  }

  async start() {
    this.origin = await listen(this.m_server);
    this.app = `${this.origin}/app/`;
    return this;
  }

  handle(request, response) {
    const entry = { method: request.method, url: request.url, headers: request.headers };
    this.requests.push(entry);
    if (request.url.startsWith("/app/manifest.webmanifest")) {
      this.probes.push(entry);
      this.notify();
      this.answerProbe(response);
      return;
    }
    if (request.url === "/app/") {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end("<!DOCTYPE html><title>Servicio</title><p id=servicio>La aplicación del servicio</p>");
      return;
    }
    response.writeHead(404).end();
  }

  answerProbe(response) {
    if (this.mode.hold) {
      this.m_held.push(response);
    } else if (this.mode.reset) {
      response.socket.destroy();
    } else {
      response.writeHead(this.mode.answer, { "Content-Type": "application/manifest+json" });
      response.end('{"name":"VELKA"}');
    }
  }

  // Answers every held probe now, with a status, or drops them ({ reset: true }).
  release(mode) {
    const held = this.m_held.splice(0);
    for (const response of held) {
      if (mode.reset) {
        response.socket.destroy();
      } else {
        response.writeHead(mode.answer, { "Content-Type": "application/manifest+json" });
        response.end('{"name":"VELKA"}');
      }
    }
    return held.length;
  }

  waitForProbes(count, timeoutMs = 5000) {
    if (this.probes.length >= count) {
      return Promise.resolve();
    }
    return new Promise((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`expected ${count} probes, the service got ${this.probes.length}`)),
        timeoutMs
      );
      this.m_waiters.push({ count, resolve: () => (clearTimeout(timer), resolve()) });
    });
  }

  notify() {
    this.m_waiters = this.m_waiters.filter((waiter) => {
      if (this.probes.length < waiter.count) {
        return true;
      }
      waiter.resolve();
      return false;
    });
  }

  close() {
    this.release({ reset: true });
    return close(this.m_server);
  }
}

module.exports = { startBootServer, FakeService, scriptHash };
