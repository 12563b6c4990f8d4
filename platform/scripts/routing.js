{
    const bridge = window.__VELKA_BRIDGE__;
    const queue = [];
    let timer = null;

    function transportReady() {
        return bridge.transport !== undefined && bridge.transport.ready();
    }

    // Calls made before the transport exists wait here; the queue is looked at every 50 ms.
    function flush() {
        if (!transportReady())
            return;
        clearInterval(timer);
        timer = null;
        for (const message of queue.splice(0))
            bridge.transport.send(message);
    }

    function route(message) {
        if (transportReady() && queue.length === 0) {
            bridge.transport.send(message);
            return;
        }
        queue.push(message);
        if (timer === null)
            timer = setInterval(flush, 50);
    }

    Object.defineProperty(bridge, "route", { value: route, enumerable: true, writable: false, configurable: false });
}
