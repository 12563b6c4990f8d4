(function () {
    const bridge = window.__VELKA_BRIDGE__;
    const os = __VELKA_OS_NAME__;
    // Everything that goes into an envelope besides the call is taken now, before any page script
    // runs. The key and this document's origin are joined to the text of each call after the
    // page's values have been serialized, so neither a page's toJSON nor a replaced JSON or
    // channel ever sees the key; and the origin is the one this document was created with, so a
    // document that is being replaced cannot speak for the one that follows it.
    const key = __VELKA_INVOCATION_KEY__;
    const origin = String(window.location.origin);
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    const keysOf = Object.keys;
    const prototypeOf = Object.getPrototypeOf;
    const plainPrototype = Object.prototype;
    // Calls that the host has not answered yet, by reply id.
    const waiting = new Map();
    let lastReplyId = 0;

    __VELKA_PAGE_CHANNEL__

    let post;

    function ready() {
        if (post === undefined)
            post = connectChannel(receive);
        return post !== undefined;
    }

    // The host answers every call it accepts with one JSON text: the call's reply id, the outcome
    // and a value that is JSON, a text or bytes.
    function decode(reply) {
        if (Object.prototype.hasOwnProperty.call(reply, "json"))
            return reply.json;
        if (Object.prototype.hasOwnProperty.call(reply, "bytes"))
            return new Uint8Array(reply.bytes).buffer;
        return reply.text;
    }

    function receive(text) {
        if (typeof text !== "string")
            return;
        const reply = parse(text);
        const message = waiting.get(reply.id);
        if (message === undefined)
            return;
        waiting.delete(reply.id);
        bridge.runCallback(reply.ok ? message.callback : message.error, decode(reply));
    }

    // Values the replacer may change: objects, and big integers, which a page may give a toJSON
    // that returns an object.
    function mayConvert(value) {
        return (value !== null && typeof value === "object") || typeof value === "bigint";
    }

    // False for a big integer too: its prototype is not a plain object's.
    function isFlatPlainObject(value) {
        const prototype = prototypeOf(value);
        if ((prototype !== plainPrototype && prototype !== null) || typeof value.toJSON === "function")
            return false;
        for (const name of keysOf(value)) {
            if (mayConvert(value[name]))
                return false;
        }
        return true;
    }

    // JSON.stringify with a replacer takes the engine's slow path for the whole text. The bridge's
    // replacer changes objects only, so a call whose arguments are texts, numbers or a flat plain
    // object is written without it, to the same text. The raw bytes are an array of numbers that
    // invoke itself made.
    function needsReplacer(message) {
        for (const name of keysOf(message)) {
            const value = message[name];
            if (name !== "raw" && mayConvert(value) && !isFlatPlainObject(value))
                return true;
        }
        return false;
    }

    // The envelope: the key, the reply id in decimal, a space, the origin, a line break, the call.
    function send(message) {
        lastReplyId = (lastReplyId % 4294967295) + 1;
        waiting.set(lastReplyId, message);
        const call = needsReplacer(message) ? stringify(message, bridge.serializeValue) : stringify(message);
        post(key + lastReplyId + " " + origin + "\n" + call);
    }

    ready();

    Object.defineProperty(bridge, "transport", {
        value: Object.freeze({ os: os, ready: ready, send: send }),
        enumerable: true,
        writable: false,
        configurable: false,
    });
})();
