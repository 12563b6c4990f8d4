const invoke = window.__VELKA_BRIDGE__.invoke;

// The count as an [EnforceRange] unsigned long long: what cannot be a number, is not finite or
// lies outside 0 to 2^53 - 1 after truncation is a TypeError. Unary plus converts as the
// standard's ToNumber does, so a BigInt or a Symbol throws a TypeError of its own.
function enforceRange(value) {
    const number = +value;
    if (!Number.isFinite(number))
        throw new TypeError("The badge's count is not a finite number.");
    const integer = Math.trunc(number);
    if (integer < 0 || integer > Number.MAX_SAFE_INTEGER)
        throw new TypeError("The badge's count is outside the range of an unsigned long long.");
    return integer + 0;
}

// The host refuses the badge to every page but the service's own in the main window.
function setBadge(count) {
    return invoke("plugin:badge|set_badge", count === null ? {} : { count: count }).then(
        function () {
            return undefined;
        },
        function (error) {
            throw new DOMException(String(error), "NotAllowedError");
        });
}

const methods = {
    setAppBadge() {
        let count = null;
        try {
            if (arguments.length > 0 && arguments[0] !== undefined)
                count = enforceRange(arguments[0]);
        } catch (error) {
            return Promise.reject(error);
        }
        return setBadge(count);
    },
    clearAppBadge() {
        return setBadge(0);
    },
};

for (const name of ["setAppBadge", "clearAppBadge"])
    Object.defineProperty(Navigator.prototype, name, { value: methods[name], writable: true, enumerable: true, configurable: true });
