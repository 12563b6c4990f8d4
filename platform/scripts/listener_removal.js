Object.defineProperty(window.__VELKA_BRIDGE__.facilities, "event", {
    value: Object.freeze({
        // A listener is a bridge channel's callback: removing it stops every later delivery.
        unregisterListener: function (event, id) {
            window.__VELKA_BRIDGE__.unregisterCallback(id);
        },
    }),
    enumerable: true,
    writable: false,
    configurable: false,
});
