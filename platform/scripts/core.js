{
    const bridge = window.__VELKA_BRIDGE__;
    const serializeMethod = "__VELKA_SERIALIZE__";
    const replySlots = new Map();

    function define(name, value) {
        Object.defineProperty(bridge, name, { value: value, enumerable: true, writable: false, configurable: false });
    }

    // Random numbers are drawn in blocks: each draw from the page's random source is a call
    // into the engine that costs more than the rest of a slot's bookkeeping.
    const drawn = new Uint32Array(64);
    let next = drawn.length;
    function freshId() {
        for (;;) {
            if (next === drawn.length) {
                crypto.getRandomValues(drawn);
                next = 0;
            }
            const id = drawn[next++];
            if (!replySlots.has(id))
                return id;
        }
    }

    function registerCallback(callback, once) {
        const id = freshId();
        replySlots.set(id, once ? function (value) { replySlots.delete(id); callback(value); } : callback);
        return id;
    }

    function unregisterCallback(id) {
        replySlots.delete(id);
    }

    function runCallback(id, value) {
        const slot = replySlots.get(id);
        if (slot === undefined) {
            console.warn("[VELKA] no reply slot " + id + " in this document; the answer is ignored");
            return;
        }
        slot(value);
    }

    function serializeValue(key, value) {
        if (value !== null && typeof value === "object" && typeof value[serializeMethod] === "function")
            return value[serializeMethod]();
        if (value instanceof Map)
            return Object.fromEntries(value);
        if (value instanceof ArrayBuffer)
            return Array.from(new Uint8Array(value));
        if (value instanceof Uint8Array)
            return Array.from(value);
        return value;
    }

    function isRaw(value) {
        return Array.isArray(value) || value instanceof ArrayBuffer || ArrayBuffer.isView(value);
    }

    function bytesOf(value) {
        if (value instanceof ArrayBuffer)
            return Array.from(new Uint8Array(value));
        if (ArrayBuffer.isView(value))
            return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
        return Array.from(Uint8Array.from(value));
    }

    function headersOf(options) {
        if (options === undefined || options === null || options.headers === undefined)
            return undefined;
        const headers = options.headers;
        if (typeof Headers !== "undefined" && headers instanceof Headers)
            return Object.fromEntries(headers.entries());
        return headers;
    }

    function invoke(cmd, args, options) {
        const argumentsValue = args === undefined ? {} : args;
        return new Promise(function (resolve, reject) {
            const callback = registerCallback(function (value) { replySlots.delete(error); resolve(value); }, true);
            const error = registerCallback(function (value) { replySlots.delete(callback); reject(value); }, true);
            const message = { cmd: cmd, callback: callback, error: error };
            const headers = headersOf(options);
            if (headers !== undefined)
                message.headers = headers;
            if (isRaw(argumentsValue))
                message.raw = bytesOf(argumentsValue);
            else
                message.payload = argumentsValue;
            bridge.route(message);
        });
    }

    // A receiver that the host can send any number of messages to, once passed as an argument.
    class Channel {
        constructor(onmessage) {
            this.onmessage = onmessage || function () {};
            const self = this;
            this.id = registerCallback(function (message) { self.onmessage(message); }, false);
        }

        [serializeMethod]() {
            return "__CHANNEL__:" + this.id;
        }
    }

    define("registerCallback", registerCallback);
    define("unregisterCallback", unregisterCallback);
    define("runCallback", runCallback);
    define("serializeValue", serializeValue);
    define("invoke", invoke);
    define("Channel", Channel);
}
