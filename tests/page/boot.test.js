// The boot page in Chromium: the probe, the hand-over to the service, the offline state, the
// retry paths, the texts in both languages and the two colour schemes.

"use strict";

const assert = require("node:assert/strict");
const { after, afterEach, before, beforeEach, describe, test } = require("node:test");
const { launchChromium } = require("./browser.js");
const { startBootServer, FakeService } = require("./servers.js");

const TEXTS = {
  es: {
    conectando: "Conectando con VELKA\u2026",
    sinRed: "Sin conexión. VELKA se abre en cuanto tu equipo vuelva a tener internet.",
    reintentar: "Reintentar",
  },
  en: {
    conectando: "Connecting to VELKA\u2026",
    sinRed: "No connection. VELKA will open as soon as your computer is back online.",
    reintentar: "Try again",
  },
};

// A fixed instant for the fake clock, so that timers run only when a test moves time on.
const START = new Date("2026-03-01T10:00:00Z");

let browser;
let service;
let boot;
let context;
let page;
let problems;

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser.close();
});

async function openContext(options = {}) {
  context = await browser.newContext({ locale: "es-ES", ...options });
  page = await context.newPage();
  problems = [];
  // Failed loads (the favicon, a dropped probe) are expected; policy violations and script
  // errors are not.
  page.on("console", (message) => {
    if (message.text().startsWith("policy violation")) problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) => {
      console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
}

// Opens the boot page with the fake clock paused at START, so that the 8000 ms limit passes only
// when the test says so.
async function openBootPage(url = boot.url) {
  await page.clock.install({ time: START });
  await page.clock.pauseAt(new Date(START.getTime() + 1000));
  await page.goto(url);
}

const status = () => page.locator("#estado");
const retry = () => page.locator("#reintentar");

async function expectOffline(texts = TEXTS.es) {
  await page.waitForFunction(
    (text) => document.getElementById("estado").textContent === text,
    texts.sinRed
  );
  assert.equal(await retry().isVisible(), true);
  assert.equal(await retry().textContent(), texts.reintentar);
  // Offline, the page shows its own status line and button and nothing of the service.
  assert.equal(await page.locator("main").innerText(), `${texts.sinRed}\n\n${texts.reintentar}`);
}

async function expectConnecting(texts = TEXTS.es) {
  assert.equal(await status().textContent(), texts.conectando);
  assert.equal(await retry().isHidden(), true);
}

async function expectHandedOver() {
  await page.waitForURL(service.app);
  assert.equal(await page.locator("#servicio").textContent(), "La aplicación del servicio");
}

describe("boot page", () => {
  beforeEach(async () => {
    service = await new FakeService().start();
    boot = await startBootServer({ serviceOrigin: service.origin });
  });

  afterEach(async () => {
    await context?.close();
    context = undefined;
    await boot.close();
    await service.close();
  });

  test("any answer of the service hands the window over, error statuses included", async () => {
    for (const answer of [200, 404, 500, 503]) {
      service.mode = { answer };
      await openContext();
      await page.goto(boot.url);
      await expectHandedOver();

      const probe = service.probes.at(-1);
      assert.equal(probe.method, "GET");
      assert.equal(probe.url, "/app/manifest.webmanifest");
      assert.equal(probe.headers["sec-fetch-mode"], "no-cors");
      assert.equal(probe.headers["cache-control"], "no-cache", "cache no-store bypasses the HTTP cache");
      assert.deepEqual(problems, [], `status ${answer}`);
      await context.close();
    }
    assert.equal(service.probes.length, 4);
  });

  test("the boot page leaves no history entry to go back to", async () => {
    service.mode = { hold: true };
    await openContext();
    await page.goto(boot.url);
    await service.waitForProbes(1);
    const lengthOnBootPage = await page.evaluate(() => history.length);

    service.release({ answer: 200 });
    await expectHandedOver();
    assert.equal(await page.evaluate(() => history.length), lengthOnBootPage);
    await page.goBack();
    assert.notEqual(page.url(), boot.url);
  });

  test("a silent service gives the offline state at 8000 ms and its late answer is ignored", async () => {
    service.mode = { hold: true };
    await openContext();
    await openBootPage();
    await service.waitForProbes(1);

    await page.clock.runFor(7999);
    await expectConnecting();

    await page.clock.runFor(1);
    await expectOffline();

    assert.equal(service.release({ answer: 200 }), 1);
    await page.waitForTimeout(300);
    assert.equal(page.url(), boot.url);
    await expectOffline();

    service.mode = { answer: 200 };
    await retry().click();
    await service.waitForProbes(2);
    await expectHandedOver();
  });

  test("a refused probe gives the offline state at once", async () => {
    const cases = [
      { name: "connection dropped", connectOrigin: null },
      { name: "connection refused by the policy", connectOrigin: "http://127.0.0.1:9" },
    ];
    for (const { name, connectOrigin } of cases) {
      service.mode = { reset: true };
      const server = connectOrigin ? await startBootServer({ serviceOrigin: service.origin, connectOrigin }) : boot;
      await openContext();
      await openBootPage(server.url);
      await expectOffline();
      assert.equal(page.url(), server.url, name);
      await context.close();
      if (server !== boot) await server.close();
    }
    assert.equal(service.probes.length, 1, "the policy stops the probe before it leaves the page");
  });

  test("without a network at start, the page probes again by itself when the network is back", async () => {
    // The document comes over the network here, so the network goes away between the document
    // and its script: the script starts, as in the program, with no network.
    const gated = await startBootServer({ serviceOrigin: service.origin, holdScript: true });
    await openContext();
    await page.clock.install({ time: START });
    await page.clock.pauseAt(new Date(START.getTime() + 1000));
    const loading = page.goto(gated.url);
    await gated.scriptAsked;
    await context.setOffline(true);
    gated.releaseScript();
    await loading;
    await expectOffline();
    assert.equal(service.probes.length, 0);

    await context.setOffline(false);
    await expectHandedOver();
    assert.equal(service.probes.length, 1);
    await gated.close();
  });

  test("a click or an online event during a probe starts no second probe", async () => {
    service.mode = { hold: true };
    await openContext();
    await openBootPage();
    await service.waitForProbes(1);

    await page.evaluate(() => {
      document.getElementById("reintentar").click();
      window.dispatchEvent(new Event("online"));
    });
    await context.setOffline(true);
    await context.setOffline(false);
    await expectConnecting();

    assert.equal(service.release({ answer: 200 }), 1);
    await expectHandedOver();
    assert.equal(service.probes.length, 1);
  });

  test("the language follows navigator.language", async () => {
    const cases = [
      ["en-US", "en"],
      ["en", "en"],
      ["EN-gb", "en"],
      ["es-ES", "es"],
      ["fr-FR", "es"],
      ["en_US", "es"],
      ["eng", "es"],
      [undefined, "es"],
    ];
    for (const [tag, lang] of cases) {
      service.mode = { hold: true };
      await openContext();
      await page.addInitScript((value) => {
        Object.defineProperty(Navigator.prototype, "language", { get: () => value, configurable: true });
      }, tag);
      const probesBefore = service.probes.length;
      await openBootPage();
      await service.waitForProbes(probesBefore + 1);

      const label = `navigator.language ${tag}`;
      assert.equal(await page.evaluate(() => document.documentElement.lang), lang, label);
      await expectConnecting(TEXTS[lang]);
      service.release({ reset: true });
      await expectOffline(TEXTS[lang]);
      await context.close();
    }
  });

  test("the browser's own locale reaches the page", async () => {
    service.mode = { reset: true };
    await openContext({ locale: "en-GB" });
    await openBootPage();
    await expectOffline(TEXTS.en);
  });

  test("the logo and the colours follow the colour scheme", async () => {
    const schemes = {
      light: { logo: "aguila-negra.png", bg: "rgb(250, 248, 243)", text: "rgb(11, 11, 11)", dim: "rgb(107, 102, 92)" },
      dark: { logo: "aguila-blanca.png", bg: "rgb(11, 11, 11)", text: "rgb(244, 241, 234)", dim: "rgb(163, 157, 144)" },
    };
    for (const [colorScheme, expected] of Object.entries(schemes)) {
      service.mode = { reset: true };
      await openContext({ colorScheme });
      await openBootPage();
      await expectOffline();
      const shown = await page.evaluate(() => {
        const img = document.querySelector("img");
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        return {
          logo: img.currentSrc.split("/").pop(),
          loaded: img.complete && img.naturalWidth === 225 && img.naturalHeight === 256,
          bg: style("body").backgroundColor,
          text: style("body").color,
          dim: style("#estado").color,
          border: style("#reintentar").borderTopColor,
        };
      });
      assert.deepEqual(shown, { ...expected, loaded: true, border: "rgb(168, 132, 62)" }, colorScheme);
      assert.deepEqual(problems, [], colorScheme);
      await context.close();
    }
  });

  test("without its script the page shows the Spanish connecting text and no button", async () => {
    await openContext({ javaScriptEnabled: false });
    await page.goto(boot.url);
    await expectConnecting(TEXTS.es);
    assert.equal(await page.evaluate(() => document.documentElement.lang), "es");
    assert.equal(service.probes.length, 0);
  });
});
