// Drives the web page through a visit with no network after one with it:
// the first visit, until the page's service worker controls it and keeps
// its build; with "update", a second visit after the server has a new
// build, until the new build's worker and cache have replaced the old (with
// "workerHeld", the server holds the new worker's script, and the visit
// ends at Start, the update not done); then the server stops and the page is
// loaded again and plays the show.
// With "failPage", the server answers the page's next request with HTTP
// 500 instead, and the page must come up all the same.
// Writes the builds and caches seen and the offline run's exit code.
//
// Usage: node drive_offline.js REQUEST.json   (see run_offline_case.py)
"use strict";

const fs = require("fs");
const http = require("http");
const { openSession } = require("./engines");

const startReady = () => {
  const start = document.getElementById("start");
  return !start.hidden && !start.disabled;
};
// The worker controls the page, is done activating (no other on its way)
// and has kept exactly this build.
const keptOnly = async (build) => {
  const r = await navigator.serviceWorker.getRegistration();
  return navigator.serviceWorker.controller !== null && r !== undefined && r.active !== null &&
    r.active.state === "activated" && r.installing === null && r.waiting === null &&
    JSON.stringify(await caches.keys()) === JSON.stringify(["kvillerbo-" + build]);
};

function ask(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => { res.resume(); res.on("end", resolve); }).on("error", reject);
  });
}

async function main() {
  const request = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
  const result = { visits: [] };
  const session = await openSession(request);
  const visit = async (what) => {
    await session.goto(request.url);
    await session.waitFor(startReady, null, 20000, "Start, " + what);
    const build = await session.evaluate(() => window.kvillerboStats.build);
    result.visits.push({ what, build });
    return build;
  };
  try {
    let build = await visit("on the first visit");
    await session.waitFor(keptOnly, build, 30000, "the service worker to keep build " + build);
    if (request.update) {
      await ask(request.url + "__kv/new-build" + (request.workerHeld ? "?worker=held" : ""));
      const old = build;
      build = await visit("once the server has a new build");
      // The page comes from the server while it answers: the new build at once.
      if (build === old) throw new Error("with a new build served the page showed the old one, " + old);
      if (!request.workerHeld) {
        await session.waitFor(keptOnly, build, 30000, "the new build's worker to keep build " + build + " alone");
      }
    }
    if (request.failPage) {
      await ask(request.url + "__kv/fail-page");
      result.failedBuild = await visit("with the server failing the page");
      return;
    }
    await ask(request.url + "__kv/offline");
    build = await visit("with no network");
    result.caches = await session.evaluate(() => caches.keys());
    await session.click("#start");
    await session.waitFor(() => window.kvillerboStats.exitCode !== null, null, 60000, "the show's exit code, offline");
    result.exitCode = await session.evaluate(() => window.kvillerboStats.exitCode);
    result.status = await session.evaluate(() => document.getElementById("status").textContent);
  } catch (e) {
    // What the page showed when the case failed, for the report.
    result.atFailure = await session.evaluate(async () => ({
      status: document.getElementById("status").textContent,
      build: window.kvillerboStats ? window.kvillerboStats.build : null,
      controller: navigator.serviceWorker.controller !== null,
      caches: await caches.keys(),
    })).catch((e2) => String(e2));
    throw e;
  } finally {
    await session.close();
    result.console = session.console;
    fs.writeFileSync(request.result, JSON.stringify(result, null, 1));
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
