const invoke = window.__VELKA_BRIDGE__.invoke;
// Set when the facility is registered: true where the system grants notifications without asking.
const grantedAtOnce = __VELKA_PLATFORM_FLAG__;
let permissionValue = "default";
let settingPermission = false;

function setPermission(value) {
    settingPermission = true;
    try {
        window.Notification.permission = value;
    } finally {
        settingPermission = false;
    }
}

function isPermissionGranted() {
    if (permissionValue !== "default")
        return Promise.resolve(permissionValue === "granted");
    if (grantedAtOnce)
        return Promise.resolve(true);
    return invoke("plugin:notification|is_permission_granted");
}

window.Notification = function (title, options) {
    const record = options || {};
    record.title = title;
    Object.freeze(record);
    invoke("plugin:notification|notify", { options: record });
};

window.Notification.requestPermission = function () {
    return invoke("plugin:notification|request_permission").then(function (answer) {
        setPermission(answer === "prompt" || answer === "prompt-with-rationale" ? "default" : answer);
        return answer;
    });
};

Object.defineProperty(window.Notification, "permission", {
    enumerable: true,
    get: function () {
        return permissionValue;
    },
    set: function (value) {
        if (!settingPermission)
            throw new Error("Readonly property");
        permissionValue = value;
    },
});

isPermissionGranted().then(function (granted) {
    setPermission(granted === null ? "default" : granted ? "granted" : "denied");
});
