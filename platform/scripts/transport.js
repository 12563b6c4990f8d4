(function () {
    const bridge = window.__VELKA_BRIDGE__;
    const os = __VELKA_OS_NAME__;
    // The key goes into the text of each call after the page's values have been serialized, and
    // the handler's post operation is bound now, before any page script runs: neither a page's
    // toJSON, nor a replaced JSON or postMessage ever sees the key.
    const keyMember = "{\"key\":" + JSON.stringify(__VELKA_INVOCATION_KEY__) + ",";
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    let post;

    function handler() {
        const handlers = window.webkit && window.webkit.messageHandlers;
        return handlers ? handlers.velka : undefined;
    }

    function ready() {
        if (post === undefined) {
            const found = handler();
            if (found !== undefined)
                post = found.postMessage.bind(found);
        }
        return post !== undefined;
    }
    ready();

    // The host answers every call it accepts with one JSON text: the outcome and a value that
    // is JSON, a text or bytes.
    function decode(reply) {
        if (Object.prototype.hasOwnProperty.call(reply, "json"))
            return reply.json;
        if (Object.prototype.hasOwnProperty.call(reply, "bytes"))
            return new Uint8Array(reply.bytes).buffer;
        return reply.text;
    }

    function send(message) {
        const text = keyMember + stringify(message, bridge.serializeValue).slice(1);
        post(text).then(function (answer) {
            const reply = parse(answer);
            bridge.runCallback(reply.ok ? message.callback : message.error, decode(reply));
        });
    }

    Object.defineProperty(bridge, "transport", {
        value: Object.freeze({ os: os, ready: ready, send: send }),
        enumerable: true,
        writable: false,
        configurable: false,
    });
})();
