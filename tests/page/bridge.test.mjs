// The injected page scripts in Chromium: the bridge object, the call operation and its queue,
// the notification script and the link script, with a test transport in place of the host.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, beforeEach, afterEach, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import browserModule from "./browser.js";

const { launchChromium } = browserModule;

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
// The shell's own scripts and the program's facilities' scripts.
const SCRIPT_FOLDERS = [path.join(ROOT, "platform", "scripts"), path.join(ROOT, "facilities", "scripts")];
// The web view's half of the transport: the Linux backend's, which the test transport below plays.
const PAGE_CHANNEL = path.join(ROOT, "platform", "linux", "page_channel.js");
const KEY = "Zq9.x+Ab0?1234567890";
const PAGE = "https://velka.test/app/";

function read(name) {
  const folder = SCRIPT_FOLDERS.find((candidate) => fs.existsSync(path.join(candidate, name)));
  return fs.readFileSync(path.join(folder, name), "utf8");
}

function wrapped(source) {
  return `(function () { ${source} })();`;
}

// The scripts in the order and form the host injects them.
function pageScripts() {
  return [
    read("shell_flag.js"),
    read("transport.js")
      .replaceAll("__VELKA_INVOCATION_KEY__", JSON.stringify(KEY))
      .replaceAll("__VELKA_OS_NAME__", '"linux"')
      .replaceAll("__VELKA_PAGE_CHANNEL__", fs.readFileSync(PAGE_CHANNEL, "utf8")),
    read("metadata.js").replaceAll("__VELKA_WINDOW_LABEL__", '"principal"').replaceAll("__VELKA_WEBVIEW_LABEL__", '"principal"'),
    "(function () {\n" + ["isolation.js", "routing.js", "core.js", "events.js"].map(read).join("") + "})();\n",
    wrapped(read("link.js")),
    wrapped(read("notification.js").replaceAll("__VELKA_PLATFORM_FLAG__", "true")),
    wrapped(read("path.js").replaceAll("__VELKA_PATH_SEPARATOR__", '"/"').replaceAll("__VELKA_LIST_DELIMITER__", '":"')),
    wrapped(read("listener_removal.js")),
    wrapped(read("drag_regions.js")),
  ].join("\n");
}

// Opens an envelope as the host does: the key, the reply id, a space, the origin, a line break,
// the call. The call comes back with the envelope's parts beside its own members.
function openEnvelope(text) {
  const key = text.slice(0, KEY.length);
  const head = /^(\d+) ([^\n]+)\n/.exec(text.slice(KEY.length));
  assert.ok(head, `no envelope: ${text}`);
  const call = JSON.parse(text.slice(KEY.length + head[0].length));
  return { ...call, key, replyId: Number(head[1]), origin: head[2] };
}

// Answers as the host would: notification commands granted, everything else refused.
function hostAnswer(message) {
  return { id: message.replyId, ...hostOutcome(message) };
}

function hostOutcome(message) {
  const granted = {
    "plugin:notification|notify": { ok: true, json: null },
    "plugin:notification|request_permission": { ok: true, json: "granted" },
    "plugin:notification|is_permission_granted": { ok: true, json: true },
    "plugin:test|text": { ok: true, text: "hola" },
    "plugin:test|bytes": { ok: true, bytes: [1, 2, 255] },
  };
  return granted[message.cmd] || { ok: false, text: `Command ${message.cmd} not allowed by ACL` };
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

// With `transport` false the page starts without the host's message handler; installTransport()
// adds it later.
async function open({ transport = true, body = "" } = {}) {
  context = await browser.newContext();
  page = await context.newPage();
  sent = [];
  await page.exposeFunction("__testHost", (text) => {
    const message = openEnvelope(text);
    sent.push(message);
    return JSON.stringify(hostAnswer(message));
  });
  if (transport) await page.addInitScript(installTransportSource);
  await page.addInitScript(pageScripts());
  await page.route("https://velka.test/**", (route) =>
    route.fulfill({ contentType: "text/html", body: `<!doctype html><html><body>${body}</body></html>` }),
  );
  await page.goto(PAGE);
}

// The test host is reached a task later, so that a test can take back the page's own hooks
// before Playwright's binding serializes the text.
function installTransportSource() {
  const later = () => new Promise((resolve) => setTimeout(resolve, 0));
  window.webkit = { messageHandlers: { velka: { postMessage: (text) => later().then(() => window.__testHost(text)) } } };
}

async function until(predicate, what) {
  for (let i = 0; i < 100; ++i) {
    if (predicate()) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.fail(`timed out waiting for ${what}`);
}

afterEach(async () => {
  await context.close();
});

describe("bridge object", () => {
  beforeEach(() => open());

  test("is read-only, as is the shell flag", async () => {
    const result = await page.evaluate(() => {
      const bridge = window.__VELKA_BRIDGE__;
      const invoke = bridge.invoke;
      window.__VELKA_BRIDGE__ = {};
      window.__VELKA_SHELL__ = false;
      bridge.invoke = () => "forged";
      bridge.metadata = null;
      delete bridge.runCallback;
      const descriptor = Object.getOwnPropertyDescriptor(window, "__VELKA_BRIDGE__");
      return {
        same: window.__VELKA_BRIDGE__ === bridge,
        shell: window.__VELKA_SHELL__,
        invokeKept: bridge.invoke === invoke,
        label: bridge.metadata.currentWindow.label,
        runCallback: typeof bridge.runCallback,
        writable: descriptor.writable,
        configurable: descriptor.configurable,
        isolation: bridge.isolation.pattern,
        path: [bridge.facilities.path.sep, bridge.facilities.path.delimiter],
        keyVisible: JSON.stringify(Object.keys(bridge)).includes("Zq9"),
      };
    });
    assert.deepEqual(result, {
      same: true,
      shell: true,
      invokeKept: true,
      label: "principal",
      runCallback: "function",
      writable: false,
      configurable: false,
      isolation: "none",
      path: ["/", ":"],
      keyVisible: false,
    });
  });

  test("calls carry the key, fresh 32-bit reply slots and encode their arguments", async () => {
    const results = await page.evaluate(async () => {
      const invoke = window.__VELKA_BRIDGE__.invoke;
      const channel = new window.__VELKA_BRIDGE__.Channel(() => {});
      const outcomes = [];
      for (const call of [
        () => invoke("plugin:test|json", { map: new Map([["a", 1]]), bytes: new Uint8Array([1, 2]), url: new URL("https://x.test/a b"), channel }),
        () => invoke("plugin:test|raw", new Uint8Array([9, 8]).subarray(1)),
        () => invoke("plugin:test|raw", [3, 4]),
        () => invoke("plugin:test|text", undefined, { headers: { "X-Uno": "1" } }),
        () => invoke("plugin:test|bytes"),
      ]) {
        outcomes.push(await call().then((value) => ({ value: value instanceof ArrayBuffer ? Array.from(new Uint8Array(value)) : value }), (error) => ({ error })));
      }
      return { outcomes, channel: channel.id };
    });
    assert.equal(sent.length, 5);
    for (const message of sent) {
      assert.equal(message.key, KEY);
      assert.equal(message.origin, "https://velka.test");
      assert.ok(Number.isInteger(message.callback) && message.callback >= 0 && message.callback <= 0xffffffff);
      assert.notEqual(message.callback, message.error);
    }
    assert.deepEqual(sent[0].payload, {
      map: { a: 1 },
      bytes: [1, 2],
      url: "https://x.test/a%20b",
      channel: `__CHANNEL__:${results.channel}`,
    });
    assert.deepEqual(sent[1].raw, [8]);
    assert.equal(sent[1].payload, undefined);
    assert.deepEqual(sent[2].raw, [3, 4]);
    assert.deepEqual(sent[3].payload, {});
    assert.deepEqual(sent[3].headers, { "X-Uno": "1" });
    assert.deepEqual(results.outcomes, [
      { error: "Command plugin:test|json not allowed by ACL" },
      { error: "Command plugin:test|raw not allowed by ACL" },
      { error: "Command plugin:test|raw not allowed by ACL" },
      { value: "hola" },
      { value: [1, 2, 255] },
    ]);
  });

  test("arguments are converted at any depth, and plain ones arrive as they are", async () => {
    await page.evaluate(async () => {
      const invoke = window.__VELKA_BRIDGE__.invoke;
      const bare = Object.create(null);
      bare.a = 1;
      await invoke("plugin:test|text", { outer: { bytes: new Uint8Array([5]), map: new Map([["k", [1]]]) } });
      await invoke("plugin:test|text", { text: "ñ\u2028", n: 1.5, none: null, skipped: undefined, f() {} });
      await invoke("plugin:test|text", "solo");
      await invoke("plugin:test|text", bare);
      await invoke("plugin:test|text", { when: new Date(0) });
      BigInt.prototype.toJSON = function () { return new Map([["big", String(this)]]); };
      await invoke("plugin:test|text", { n: 7n });
      delete BigInt.prototype.toJSON;
    });
    assert.deepEqual(sent.map((message) => message.payload), [
      { outer: { bytes: [5], map: { k: [1] } } },
      { text: "ñ\u2028", n: 1.5, none: null },
      "solo",
      { a: 1 },
      { when: "1970-01-01T00:00:00.000Z" },
      { n: { big: "7" } },
    ]);
  });

  test("the key reaches neither a page's serialization hooks nor a replaced postMessage", async () => {
    const seen = await page.evaluate(async () => {
      const seen = [];
      const stringify = JSON.stringify;
      JSON.stringify = function (...values) {
        const text = stringify.apply(this, values);
        seen.push(text);
        return text;
      };
      const handler = window.webkit.messageHandlers.velka;
      handler.postMessage = (text) => {
        seen.push(text);
        return Promise.resolve('{"ok":true,"json":null}');
      };
      // Sees every object that is serialized, the call's own envelope included.
      Object.prototype.toJSON = function () {
        seen.push(Object.values(this).map(String).join(","));
        return this;
      };
      const call = window.__VELKA_BRIDGE__.invoke("plugin:notification|is_permission_granted", { payload: { ok: 1 } });
      delete Object.prototype.toJSON;
      JSON.stringify = stringify;
      await call;
      return seen;
    });
    assert.ok(seen.length > 0);
    assert.ok(seen.every((text) => !String(text).includes(KEY)));
    assert.equal(sent.at(-1).key, KEY);
    assert.deepEqual(sent.at(-1).payload, { payload: { ok: 1 } });
  });

  test("a settled call leaves no reply slot behind, and a late answer only warns", async () => {
    const warnings = [];
    page.on("console", (message) => message.type() === "warning" && warnings.push(message.text()));
    await page.evaluate(() => window.__VELKA_BRIDGE__.invoke("plugin:test|text"));
    const message = sent.at(-1);
    await page.evaluate(([callback, error]) => {
      window.__VELKA_BRIDGE__.runCallback(callback, "again");
      window.__VELKA_BRIDGE__.runCallback(error, "again");
    }, [message.callback, message.error]);
    await until(() => warnings.length === 2, "two warnings");
  });

  test("channels receive every delivery until their listener is removed", async () => {
    const received = await page.evaluate(() => {
      const bridge = window.__VELKA_BRIDGE__;
      const messages = [];
      const channel = new bridge.Channel((message) => messages.push(message));
      bridge.deliver(channel.id, { n: 1 });
      bridge.deliver(channel.id, { n: 2 });
      bridge.facilities.event.unregisterListener("actionPerformed", channel.id);
      bridge.deliver(channel.id, { n: 3 });
      return messages;
    });
    assert.deepEqual(received, [{ n: 1 }, { n: 2 }]);
  });
});

test("calls made before the transport exists are delivered once it does", async () => {
  await open({ transport: false });
  await page.evaluate(() => {
    window.answers = [];
    for (const n of [1, 2])
      window.__VELKA_BRIDGE__.invoke("plugin:test|text", { n }).then((value) => window.answers.push(value));
  });
  await new Promise((resolve) => setTimeout(resolve, 150));
  assert.equal(sent.length, 0);
  await page.evaluate(installTransportSource);
  await page.waitForFunction(() => window.answers.length === 2);
  // The notification script's initial check needs no call, so only the page's two calls went.
  assert.deepEqual(sent.map((message) => message.payload), [{ n: 1 }, { n: 2 }]);
});

describe("notification script", () => {
  beforeEach(() => open());

  test("permission reads granted after load, is read-only and requestPermission resolves granted", async () => {
    const result = await page.evaluate(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
      const before = Notification.permission;
      let thrown = null;
      try {
        Notification.permission = "denied";
      } catch (error) {
        thrown = `${error.constructor.name}: ${error.message}`;
      }
      const answer = await Notification.requestPermission();
      return {
        before,
        thrown,
        after: Notification.permission,
        answer,
        enumerable: Object.getOwnPropertyDescriptor(Notification, "permission").enumerable,
      };
    });
    assert.deepEqual(result, { before: "granted", thrown: "Error: Readonly property", after: "granted", answer: "granted", enumerable: true });
    assert.ok(!sent.some((message) => message.cmd === "plugin:notification|is_permission_granted"));
  });

  test("the constructor sets the title on the caller's options, freezes them and sends them", async () => {
    const result = await page.evaluate(() => {
      const options = { body: "Mundo", tag: "t", data: { x: 1 }, badge: "b", image: "i", actions: [] };
      const notification = new Notification("Hola", options);
      const untitled = new Notification(undefined);
      return {
        title: options.title,
        frozen: Object.isFrozen(options),
        ownMembers: Object.getOwnPropertyNames(notification).length + Object.getOwnPropertyNames(untitled).length,
      };
    });
    assert.deepEqual(result, { title: "Hola", frozen: true, ownMembers: 0 });
    await until(() => sent.length === 2, "two notify calls");
    assert.deepEqual(sent[0].cmd, "plugin:notification|notify");
    assert.deepEqual(sent[0].payload, {
      options: { body: "Mundo", tag: "t", data: { x: 1 }, badge: "b", image: "i", actions: [], title: "Hola" },
    });
    assert.deepEqual(sent[1].payload, { options: {} });
  });
});

describe("link script", () => {
  const body = `
    <a id="blank" href="https://example.com/x" target="_blank"><span id="inside">dentro</span></a>
    <a id="plain" href="https://example.com/y">normal</a>
    <a id="ftp" href="ftp://example.com/z" target="_blank">ftp</a>
    <a id="mail" href="mailto:ana@example.com" target="_blank">correo</a>
    <a id="empty" target="_blank">sin dirección</a>
    <a id="shadow" href="tel:+34600000000" target="_blank"><span id="host"></span></a>
    <a id="prevented" href="https://example.com/p" target="_blank">ya evitado</a>`;

  beforeEach(async () => {
    await open({ body });
    await page.evaluate(() => {
      const root = document.getElementById("host").attachShadow({ mode: "open" });
      root.innerHTML = '<b id="deep">sombra</b>';
      document.getElementById("prevented").addEventListener("click", (event) => event.preventDefault());
      // After the link script's listener: records what it did, then keeps the test page in place.
      window.addEventListener("click", (event) => {
        window.lastPrevented = event.defaultPrevented;
        event.preventDefault();
      });
    });
  });

  const cases = [
    { what: "target _blank", target: "#blank", taken: "https://example.com/x" },
    { what: "an element inside the anchor", target: "#inside", taken: "https://example.com/x" },
    { what: "inside a shadow root within a link", target: "shadow:#deep", taken: "tel:+34600000000" },
    { what: "mailto", target: "#mail", taken: "mailto:ana@example.com" },
    { what: "Ctrl without a target", target: "#plain", init: { ctrlKey: true }, taken: "https://example.com/y" },
    { what: "Shift without a target", target: "#plain", init: { shiftKey: true }, taken: "https://example.com/y" },
    { what: "no target, no modifier", target: "#plain", taken: null },
    { what: "middle button", target: "#blank", init: { button: 1 }, taken: null },
    { what: "Alt", target: "#blank", init: { altKey: true }, taken: null },
    { what: "Meta", target: "#blank", init: { metaKey: true }, taken: null },
    { what: "an ftp address", target: "#ftp", taken: null },
    { what: "no address", target: "#empty", taken: null },
    { what: "default already prevented", target: "#prevented", taken: null, alreadyPrevented: true },
  ];

  for (const { what, target, init = {}, taken, alreadyPrevented = false } of cases) {
    test(what, async () => {
      const prevented = await page.evaluate(
        ([selector, eventInit]) => {
          const element = selector.startsWith("shadow:")
            ? document.getElementById("host").shadowRoot.querySelector(selector.slice(7))
            : document.querySelector(selector);
          element.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, composed: true, button: 0, ...eventInit }));
          return window.lastPrevented;
        },
        [target, init],
      );
      const isOpen = (message) => message.cmd === "plugin:opener|open_url";
      // A call reaches the test host a task and a binding round trip later: one that is made is
      // awaited, one that must not be is given the same moment to show up.
      if (taken === null) await new Promise((resolve) => setTimeout(resolve, 50));
      else await until(() => sent.some(isOpen), "the link to be handed to the opener");
      const opens = sent.filter(isOpen);
      if (taken === null) {
        assert.equal(prevented, alreadyPrevented);
        assert.equal(opens.length, 0);
      } else {
        assert.equal(prevented, true);
        assert.deepEqual(opens.map((message) => message.payload), [{ url: taken }]);
      }
    });
  }
});
