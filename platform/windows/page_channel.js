// The WebView2 channel: envelopes go out with chrome.webview.postMessage, and the host's replies
// come back as web messages of their own (PostWebMessageAsString). The web view's object and its
// operations are taken when the channel connects, at document start, so that a page that later
// replaces them neither sees the envelopes nor speaks for the host.
function connectChannel(receive) {
    const webview = window.chrome && window.chrome.webview;
    if (!webview)
        return undefined;
    const post = webview.postMessage.bind(webview);
    webview.addEventListener.call(webview, "message", function (event) {
        receive(event.data);
    });
    return function (text) {
        post(text);
    };
}
