// The Windows backend's page channel in Chromium, inside the portable transport: envelopes leave
// through chrome.webview.postMessage and the host's replies come back as web messages, as WebView2
// delivers them. A test object plays chrome.webview and the host.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, afterEach, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import browserModule from "./browser.js";

const { launchChromium } = browserModule;

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const KEY = "Zq9.x+Ab0?1234567890";
const PAGE = "https://velka.test/app/";
// A call that is never settled fails its test instead of holding the run.
const SETTLED = { timeout: 20_000 };

function read(...parts) {
  return fs.readFileSync(path.join(ROOT, ...parts), "utf8");
}

function pageScripts() {
  const scripts = (name) => read("platform", "scripts", name);
  return [
    scripts("shell_flag.js"),
    scripts("transport.js")
      .replaceAll("__VELKA_INVOCATION_KEY__", JSON.stringify(KEY))
      .replaceAll("__VELKA_OS_NAME__", '"windows"')
      .replaceAll("__VELKA_PAGE_CHANNEL__", read("platform", "windows", "page_channel.js")),
    scripts("metadata.js").replaceAll("__VELKA_WINDOW_LABEL__", '"principal"').replaceAll("__VELKA_WEBVIEW_LABEL__", '"principal"'),
    "(function () {\n" + ["isolation.js", "routing.js", "core.js", "events.js"].map(scripts).join("") + "})();\n",
  ].join("\n");
}

// chrome.webview as WebView2 gives it to the top document: posted texts reach the host a task
// later, and the host's answer arrives as a message event whose data is the text it posted.
function installWebView() {
  const webview = new EventTarget();
  webview.postMessage = (text) =>
    setTimeout(async () => {
      const answer = await window.__testHost(text);
      if (answer !== null) webview.dispatchEvent(new MessageEvent("message", { data: answer }));
    }, 0);
  window.chrome = { webview };
}

let browser;
let context;
let page;
let sent;

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser.close();
});

afterEach(async () => {
  await context.close();
});

// The host answers every call with its reply id; "plugin:test|silent" it never answers.
async function open() {
  context = await browser.newContext();
  page = await context.newPage();
  sent = [];
  await page.exposeFunction("__testHost", (text) => {
    sent.push(text);
    const head = /^(\d+) ([^\n]+)\n/.exec(text.slice(KEY.length));
    const call = JSON.parse(text.slice(KEY.length + head[0].length));
    if (call.cmd === "plugin:test|silent") return null;
    return JSON.stringify({ id: Number(head[1]), ok: true, json: { echo: call.payload } });
  });
  await page.addInitScript(installWebView);
  await page.addInitScript(pageScripts());
  await page.route("https://velka.test/**", (route) =>
    route.fulfill({ contentType: "text/html", body: "<!doctype html><html><body></body></html>" }),
  );
  await page.goto(PAGE);
}

test("a call goes out as the transport's envelope and its reply message settles it", SETTLED, async () => {
  await open();
  const value = await page.evaluate(() => window.__VELKA_BRIDGE__.invoke("plugin:test|echo", { a: "ñ" }));
  assert.deepEqual(value, { echo: { a: "ñ" } });
  assert.equal(sent.length, 1);
  assert.ok(sent[0].startsWith(KEY));
  assert.match(sent[0].slice(KEY.length), /^\d+ https:\/\/velka\.test\n\{/);
});

test("a page that replaces chrome.webview afterwards neither sees the envelopes nor stops the replies", SETTLED, async () => {
  await open();
  const result = await page.evaluate(async () => {
    const seen = [];
    const webview = window.chrome.webview;
    webview.postMessage = (text) => seen.push(text);
    webview.addEventListener = () => {};
    EventTarget.prototype.addEventListener = () => {};
    window.chrome = { webview: { postMessage: (text) => seen.push(text) } };
    const value = await window.__VELKA_BRIDGE__.invoke("plugin:test|echo", 1);
    return { value, seen };
  });
  assert.deepEqual(result, { value: { echo: 1 }, seen: [] });
  assert.equal(sent.length, 1);
});

test("replies to no waiting call, and messages that are not the host's replies' shape, change nothing", SETTLED, async () => {
  await open();
  const result = await page.evaluate(async () => {
    const silent = window.__VELKA_BRIDGE__.invoke("plugin:test|silent").then(() => "settled", () => "failed");
    const webview = window.chrome.webview;
    webview.dispatchEvent(new MessageEvent("message", { data: JSON.stringify({ id: 999, ok: true, json: 1 }) }));
    webview.dispatchEvent(new MessageEvent("message", { data: { id: 1 } }));
    const echoed = await window.__VELKA_BRIDGE__.invoke("plugin:test|echo", 2);
    const race = await Promise.race([silent, new Promise((resolve) => setTimeout(() => resolve("waiting"), 100))]);
    return { echoed, race };
  });
  assert.deepEqual(result, { echoed: { echo: 2 }, race: "waiting" });
});
