const schemes = ["http:", "https:", "mailto:", "tel:"];

window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey)
        return;
    const anchor = event.composedPath().find(function (node) {
        return typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A";
    });
    if (anchor === undefined || !anchor.href)
        return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey)
        return;
    const url = new URL(anchor.href);
    if (!schemes.includes(url.protocol))
        return;
    event.preventDefault();
    window.__VELKA_BRIDGE__.invoke("plugin:opener|open_url", { url: url });
});
