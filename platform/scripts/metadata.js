(function () {
    Object.defineProperty(window.__VELKA_BRIDGE__, "metadata", {
        value: Object.freeze({
            currentWindow: Object.freeze({ label: __VELKA_WINDOW_LABEL__ }),
            currentWebview: Object.freeze({ label: __VELKA_WEBVIEW_LABEL__ }),
        }),
        enumerable: true,
        writable: false,
        configurable: false,
    });
})();
