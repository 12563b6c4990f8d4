Object.defineProperty(window.__VELKA_BRIDGE__.facilities, "path", {
    value: Object.freeze({ sep: __VELKA_PATH_SEPARATOR__, delimiter: __VELKA_LIST_DELIMITER__ }),
    enumerable: true,
    writable: false,
    configurable: false,
});
