{
    const bridge = window.__VELKA_BRIDGE__;

    // The host delivers each message of a bridge channel by running this with the channel's id.
    function deliver(id, message) {
        bridge.runCallback(id, message);
    }

    Object.defineProperty(bridge, "deliver", { value: deliver, enumerable: true, writable: false, configurable: false });
}
