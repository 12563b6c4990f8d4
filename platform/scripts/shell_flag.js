(function () {
    Object.defineProperty(window, "__VELKA_SHELL__", { value: true, enumerable: false, writable: false, configurable: false });
    if (Object.prototype.hasOwnProperty.call(window, "__VELKA_BRIDGE__"))
        return;
    const bridge = {};
    Object.defineProperty(bridge, "facilities", { value: {}, enumerable: true, writable: false, configurable: false });
    Object.defineProperty(window, "__VELKA_BRIDGE__", { value: bridge, enumerable: false, writable: false, configurable: false });
})();
