// Drives the web page in one browser engine (engines.js: Chromium, Firefox
// or WebKitGTK) for one test case and writes what it saw as JSON: when the
// canvas first matched each expected image (ms after Start was pressed),
// the page's status line and exit code, the share of a core its renderer
// process used from the picture to the exit code, and, if asked, the sound the
// page handed to Web Audio (tapped between the page's output node and the
// destination, 16-bit stereo at the context's rate, raw). With "probe", at
// each moment (Start ready, after Start, the greeting, the picture, the end)
// it notes what a screen reader gets (the text screen's lines, the canvas's
// name, the focus, the status's role) and what axe-core finds. With
// "statusChecks", it loads each URL in turn and notes the line the page
// says. With "layoutOnly", the canvas's size and place once Start is ready.
//
// Usage: node drive_page.js REQUEST.json   (see run_page_case.py)
"use strict";

const fs = require("fs");
const { openSession, sleep } = require("./engines");
const probes = require("./page_probes");
const { sampleRendererCpu } = require("./renderer_cpu");

const AXE_SOURCE = require.resolve("axe-core/axe.min.js");

const seen = (name) => window.__kvSeen[name] !== undefined;
const ended = () => window.kvillerboStats && window.kvillerboStats.exitCode !== null;
const startReady = () => {
  const start = document.getElementById("start");
  return !start.hidden && !start.disabled;
};

// What a screen reader would be given now, and axe-core's violations;
// axe-core's script put in the page (as its text: the same in every
// engine) the first time.
async function probe(session) {
  if (!(await session.evaluate(() => typeof window.axe === "object"))) {
    await session.addScript(fs.readFileSync(AXE_SOURCE, "utf8"));
    if (!(await session.evaluate(() => typeof window.axe === "object"))) {
      throw new Error("axe-core's script ran in the page but left no window.axe");
    }
  }
  return session.evaluate(probes.readerView);
}

async function main() {
  const request = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
  const result = { seen: {}, console: [] };
  const session = await openSession(request);
  // A press of a button: a tap on a touch screen, else a mouse click.
  const press = (selector) => (request.viewport.touch ? session.tap(selector) : session.click(selector));
  try {
    await session.beforeLoad(probes.installAudioTap);
    if (request.stub) await session.beforeLoad(probes[request.stub]);
    // A browser without these: the page's script finds them missing.
    for (const name of request.hideGlobals || []) await session.beforeLoad(probes.hideGlobal, name);
    const page = (selector, what) => session.evaluate((s, w) => {
      const e = document.querySelector(s);
      return w === "text" ? e.textContent : w === "shown" ? !e.hidden : !e.hidden && !e.disabled;
    }, selector, what);
    if (request.statusChecks) {
      // Each URL's line, once the page has settled on one.
      result.statusChecks = [];
      for (const url of request.statusChecks) {
        await session.goto(url);
        await session.waitFor(() => document.getElementById("status").textContent !== "Loading…", null, 20000,
                              "a line other than Loading… at " + url);
        result.statusChecks.push({ url, status: await page("#status", "text"), startShown: await page("#start", "usable") });
      }
      return;
    }
    await session.goto(request.url);
    if (request.expectStatusOnly) {
      await sleep(500);
      result.status = await page("#status", "text");
      result.startShown = await page("#start", "usable");
      return;
    }
    await session.waitFor(startReady, null, 20000, "Start to be shown and usable");
    // The canvas's size once the page has laid itself out around the ready bar.
    await session.waitFor(() => window.kvillerboStats.laidOut, null, 20000, "the page laid out at Start");
    result.readyMs = await session.evaluate(() => window.kvillerboStats.readyAt);
    result.canvas = await session.evaluate(() => [document.getElementById("screen").width,
                                                  document.getElementById("screen").height]);
    result.cssSize = await session.evaluate(() => [document.getElementById("screen").clientWidth,
                                                   document.getElementById("screen").clientHeight]);
    result.layout = await session.evaluate(probes.measureLayout);
    if (request.layoutOnly) return;
    result.probes = {};
    if (request.probe) result.probes.ready = await probe(session);
    const expected = {};
    for (const [name, files] of Object.entries(request.expected)) {
      expected[name] = files.map((f) => fs.readFileSync(f).toString("base64"));
    }
    await session.evaluate(probes.watchCanvas, expected);
    await session.evaluate(() => { window.__kvStartedAt = performance.now(); });
    const cpu = sampleRendererCpu(request.engine);
    await press("#start");
    const startedAt = Date.now();
    if (request.probe) {
      await session.waitFor(() => !document.getElementById("stop").hidden, null, 20000, "the Stop button after Start");
      result.probes.started = await probe(session);
      await session.waitFor(seen, "greeting", 60000, "the canvas to show the greeting");
      result.probes.greeting = await probe(session);
      await session.waitFor(seen, "picture", 60000, "the canvas to show the picture");
      result.probes.picture = await probe(session);
    }

    if (request.breakAfter) {
      const { image, delayMs, presses, via } = request.breakAfter;
      await session.waitFor(seen, image, 60000, "the canvas to show the " + image);
      await sleep(delayMs);
      result.breakAtMs = Date.now() - startedAt;
      result.breakStatus = [];
      for (let i = 0; i < presses; ++i) {
        if (via === "stop") {
          result.stopShown = await page("#stop", "shown");
          await press("#stop");
        } else {
          await session.ctrlC();
        }
        // The line right after the press.
        result.breakStatus.push(await page("#status", "text"));
      }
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
    if (request.probe) result.probes.end = await probe(session);
    if (request.runAgain) {
      await press("#again");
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
