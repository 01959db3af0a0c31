// Drives the web page in one browser engine (engines.js: Chromium, Firefox
// or WebKitGTK) for one test case and writes what it saw as JSON: when the
// canvas first matched each expected image (ms after Start was pressed),
// the page's status line and exit code, the share of a core its renderer
// process used from the picture to the exit code, and, if asked, the sound the
// page handed to Web Audio (tapped between the page's output node and the
// destination, 16-bit stereo at the context's rate, raw).
//
// Usage: node drive_page.js REQUEST.json   (see run_page_case.py)
"use strict";

const fs = require("fs");
const { openSession, sleep } = require("./engines");
const probes = require("./page_probes");
const { sampleRendererCpu } = require("./renderer_cpu");

const seen = (name) => window.__kvSeen[name] !== undefined;
const ended = () => window.kvillerboStats && window.kvillerboStats.exitCode !== null;

async function main() {
  const request = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
  const result = { seen: {}, console: [] };
  const session = await openSession(request);
  try {
    await session.beforeLoad(probes.installAudioTap);
    if (request.stub) await session.beforeLoad(probes[request.stub]);
    // A browser without these: the page's script finds them missing.
    for (const name of request.hideGlobals || []) await session.beforeLoad(probes.hideGlobal, name);
    await session.goto(request.url);
    const page = (selector, what) => session.evaluate((s, w) => {
      const e = document.querySelector(s);
      return w === "text" ? e.textContent : w === "shown" ? !e.hidden : !e.hidden && !e.disabled;
    }, selector, what);
    if (request.expectStatusOnly) {
      await sleep(500);
      result.status = await page("#status", "text");
      result.startShown = await page("#start", "usable");
      return;
    }
    await session.waitFor(() => !document.getElementById("start").disabled, null, 20000, "Start to be usable");
    result.canvas = await session.evaluate(() => [document.getElementById("screen").width,
                                                  document.getElementById("screen").height]);
    result.cssSize = await session.evaluate(() => [document.getElementById("screen").clientWidth,
                                                   document.getElementById("screen").clientHeight]);
    const expected = {};
    for (const [name, files] of Object.entries(request.expected)) {
      expected[name] = files.map((f) => fs.readFileSync(f).toString("base64"));
    }
    await session.evaluate(probes.watchCanvas, expected);
    await session.evaluate(() => { window.__kvStartedAt = performance.now(); });
    const cpu = sampleRendererCpu(request.engine);
    await session.click("#start");
    const startedAt = Date.now();

    if (request.breakAfter) {
      const { image, delayMs, presses } = request.breakAfter;
      await session.waitFor(seen, image, 60000, "the canvas to show the " + image);
      await sleep(delayMs);
      result.breakAtMs = Date.now() - startedAt;
      for (let i = 0; i < presses; ++i) await session.ctrlC();
    }
    if (request.background) {
      // Another tab in front: the page is hidden, its timers throttled.
      await session.waitFor(seen, request.background.after, 60000, "the canvas to show the " + request.background.after);
      await session.otherTabInFront();
      await sleep(1000);
      result.hiddenState = await session.evaluate(() => document.visibilityState);
    }
    await session.waitFor(ended, null, request.timeoutMs, "the show's exit code");
    cpu.stop();
    // The last of the sound, and the last screen, settle; a screenshot
    // needs the page in front.
    await sleep(600);
    if (request.background) await session.front();
    const stats = await session.evaluate(() => window.kvillerboStats);
    result.exitCode = stats.exitCode;
    result.latencyMs = stats.latencyMs;
    result.lateFrames = stats.lateFrames;
    result.silent = stats.silent;
    result.status = await page("#status", "text");
    result.soundNote = (await page("#sound", "shown")) ? await page("#sound", "text") : "";
    result.againShown = await page("#again", "shown");
    result.seen = await session.evaluate(() => window.__kvSeen);
    // The renderer's load while the speech plays: from the picture to the
    // exit code (the canvas is still then, so the test's own watch of it
    // costs nothing).
    const endedMs = await session.evaluate(() => window.kvillerboStats.endedAt - window.__kvStartedAt);
    if (result.seen.picture !== undefined) result.rendererCpu = cpu.share(result.seen.picture, endedMs);
    if (request.runAgain) {
      await session.click("#again");
      await session.waitFor(() => window.kvillerboStats.runs === 2 && window.kvillerboStats.exitCode !== null, null,
                            request.timeoutMs, "the second run's exit code");
      result.againExitCode = await session.evaluate(() => window.kvillerboStats.exitCode);
    }
    result.runs = await session.evaluate(() => window.kvillerboStats.runs);
    result.runMs = await session.evaluate(() => window.kvillerboStats.endedAt - window.kvillerboStats.startedAt);
    if (request.screenshot) await session.screenshotCanvas(request.screenshot);
    if (request.canvasDump) {
      fs.writeFileSync(request.canvasDump, Buffer.from(await session.evaluate(probes.readCanvas), "base64"));
    }
    if (request.audio) {
      const tap = await session.evaluate(probes.readTap);
      fs.writeFileSync(request.audio, Buffer.from(tap.data, "base64"));
      result.audioRate = tap.rate;
    }
  } finally {
    await session.close();
    result.console = session.console;
    fs.writeFileSync(request.result, JSON.stringify(result, null, 1));
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
