Object.defineProperty(window.__VELKA_BRIDGE__, "isolation", {
    value: Object.freeze({ pattern: "none" }),
    enumerable: true,
    writable: false,
    configurable: false,
});
