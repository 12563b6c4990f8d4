// The Chromium that the page tests drive: the system's own, found on PATH, never a download.
const { execFileSync } = require("node:child_process");
const { chromium } = require("playwright-core");

function chromiumOnPath() {
  return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
}

function launchChromium() {
  return chromium.launch({ executablePath: chromiumOnPath() });
}

module.exports = { launchChromium };
