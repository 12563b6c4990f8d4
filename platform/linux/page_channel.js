// WebKitGTK: a script message handler with reply. The host answers each call it accepts as the
// reply to the call's message; a message that it drops is answered with undefined by the web
// view itself, which carries nothing and is ignored.
function connectChannel(receive) {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers ? handlers.velka : undefined;
    if (handler === undefined)
        return undefined;
    const postMessage = handler.postMessage.bind(handler);
    return function (text) {
        postMessage(text).then(receive);
    };
}
