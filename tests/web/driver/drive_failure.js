// Drives the web page through a failure it cannot get past (a file the
// server fails, an instance the browser refuses, no JavaScript) and writes
// what it saw as JSON: the page's one line, which buttons it offers and
// where the focus is; that Stop and Ctrl-C then do nothing; and, after
// Try again, whether the page loaded afresh reached Start.
//
// Usage: node drive_failure.js REQUEST.json   (see run_failure_case.py)
"use strict";

const fs = require("fs");
const { openSession, sleep } = require("./engines");
const stubs = require("./fault_stubs");

const startReady = () => {
  const start = document.getElementById("start");
  return !start.hidden && !start.disabled;
};
const failedNow = () => window.kvillerboStats && window.kvillerboStats.failure !== null;

// The page's line and its buttons as a person finds them.
function pageState() {
  const shown = (id) => !document.getElementById(id).hidden;
  const noScript = document.getElementById("no-script");
  return {
    status: document.getElementById("status").textContent,
    failure: window.kvillerboStats ? window.kvillerboStats.failure : null,
    buttons: ["start", "stop", "again", "retry"].filter(shown),
    focus: document.activeElement ? document.activeElement.id : null,
    barShown: getComputedStyle(document.getElementById("bar")).display !== "none",
    noScript: noScript ? noScript.textContent.replace(/\s+/g, " ").trim() : null,
  };
}

async function main() {
  const request = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
  const result = {};
  const session = await openSession(request);
  try {
    if (request.stub) await session.beforeLoad(stubs[request.stub]);
    const loadedAt = Date.now();
    await session.goto(request.url);
    if (request.javaScript === false) {
      await sleep(500);
      result.failed = await session.evaluate(pageState);
      return;
    }
    if (request.pressStart) {
      await session.waitFor(startReady, null, 20000, "Start to be shown and usable");
      await session.click("#start");
    }
    await session.waitFor(failedNow, null, request.failWithinMs, "the page to say what failed");
    result.failedAfterMs = Date.now() - loadedAt;
    result.failed = await session.evaluate(pageState);
    result.consoleAtFailure = session.console.length;
    // No instance: Stop (hidden, so pressed from the page) and Ctrl-C do
    // nothing and break nothing.
    await session.evaluate(() => document.getElementById("stop").click());
    await session.ctrlC();
    await session.ctrlC();
    await sleep(300);
    result.afterBreaks = await session.evaluate(pageState);
    await session.click("#retry");
    await session.waitFor(startReady, null, 30000, "Start, in the page loaded afresh by Try again");
    result.retried = await session.evaluate(pageState);
    result.retriedFresh = await session.evaluate(() => window.kvillerboStats.failure === null &&
                                                       performance.getEntriesByType("navigation")[0].type);
  } finally {
    await session.close();
    result.console = session.console;
    fs.writeFileSync(request.result, JSON.stringify(result, null, 1));
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
