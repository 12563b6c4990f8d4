(function () {
    const bridge = window.__VELKA_BRIDGE__;
    const os = __VELKA_OS_NAME__;
    // The key goes into the text of each call after the page's values have been serialized, and
    // the web view's post and listen operations are bound now, before any page script runs:
    // neither a page's toJSON, nor a replaced JSON or postMessage ever sees the key.
    const keyMember = "{\"key\":" + JSON.stringify(__VELKA_INVOCATION_KEY__) + ",";
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    const isArray = Array.isArray;
    const randomValues = crypto.getRandomValues.bind(crypto);
    const webview = window.chrome && window.chrome.webview;
    const post = webview ? webview.postMessage.bind(webview) : undefined;
    // The calls sent and not answered yet, by reply id.
    const pending = new Map();
    const pendingGet = Map.prototype.get.bind(pending);
    const pendingSet = Map.prototype.set.bind(pending);
    const pendingHas = Map.prototype.has.bind(pending);
    const pendingDelete = Map.prototype.delete.bind(pending);

    function ready() {
        return post !== undefined;
    }

    // The host answers every call it accepts with one JSON text: the outcome and a value that
    // is JSON, a text or bytes.
    function decode(reply) {
        if (Object.prototype.hasOwnProperty.call(reply, "json"))
            return reply.json;
        if (Object.prototype.hasOwnProperty.call(reply, "bytes"))
            return new Uint8Array(reply.bytes).buffer;
        return reply.text;
    }

    // Answers come as [reply id, reply]; the page's own messages, if any, are not ours.
    function receive(event) {
        if (typeof event.data !== "string")
            return;
        let answer;
        try {
            answer = parse(event.data);
        } catch (error) {
            return;
        }
        if (!isArray(answer) || answer.length !== 2)
            return;
        const message = pendingGet(answer[0]);
        if (message === undefined)
            return;
        pendingDelete(answer[0]);
        const reply = answer[1];
        bridge.runCallback(reply.ok ? message.callback : message.error, decode(reply));
    }
    if (webview)
        webview.addEventListener("message", receive);

    function send(message) {
        let id;
        do
            id = randomValues(new Uint32Array(1))[0];
        while (pendingHas(id));
        pendingSet(id, message);
        post(id + " " + keyMember + stringify(message, bridge.serializeValue).slice(1));
    }

    Object.defineProperty(bridge, "transport", {
        value: Object.freeze({ os: os, ready: ready, send: send }),
        enumerable: true,
        writable: false,
        configurable: false,
    });
})();
