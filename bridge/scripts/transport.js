(function () {
    const bridge = window.__VELKA_BRIDGE__;
    const key = __VELKA_INVOCATION_KEY__;
    const os = __VELKA_OS_NAME__;

    // Looked up once it exists: each lookup on the handlers' namespace costs as much as a good
    // part of a round trip.
    let found;
    function handler() {
        if (found === undefined) {
            const handlers = window.webkit && window.webkit.messageHandlers;
            found = handlers ? handlers.velka : undefined;
        }
        return found;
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

    function send(message) {
        message.key = key;
        const text = JSON.stringify(message, bridge.serializeValue);
        handler().postMessage(text).then(function (answer) {
            const reply = JSON.parse(answer);
            bridge.runCallback(reply.ok ? message.callback : message.error, decode(reply));
        });
    }

    Object.defineProperty(bridge, "transport", {
        value: Object.freeze({
            os: os,
            ready: function () { return handler() !== undefined; },
            send: send,
        }),
        enumerable: true,
        writable: false,
        configurable: false,
    });
})();
