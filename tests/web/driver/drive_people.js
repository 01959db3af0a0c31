// Drives the web page for one of the cases about the people using it and
// writes what it saw as JSON: every change of the captions, the announced
// picture and the progress line (ms after Start), the canvas's place and
// the status line's at moments of the run, fullscreen, a steady or
// blinking screen, the dropped-sound line, the audio context's state after
// the run, and the sound (tapped as drive_page.js does).
//
// Usage: node drive_people.js REQUEST.json   (see run_people_case.py)
"use strict";

const fs = require("fs");
const { openSession, sleep } = require("./engines");
const probes = require("./page_probes");
const stubs = require("./fault_stubs");

const startReady = () => {
  const start = document.getElementById("start");
  return !start.hidden && !start.disabled;
};
const ended = () => window.kvillerboStats.exitCode !== null;
const atStage = (stage) => window.kvillerboStats.stage === stage;
const inFullscreen = (m) => m.fullscreen === "stage";

// In the page: each change of these lines, with its time after Start.
function recordLines() {
  window.__kvLines = [];
  window.__kvStartedAt = null;
  for (const id of ["captions", "announce", "progress", "status", "dropped"]) {
    const e = document.getElementById(id);
    new MutationObserver(() => {
      if (window.__kvStartedAt === null) return;
      window.__kvLines.push([Math.round(performance.now() - window.__kvStartedAt), id,
                             e.hidden ? "" : e.textContent]);
    }).observe(e, { childList: true, characterData: true, subtree: true, attributes: true });
  }
  // Before the page's own handler of the press.
  window.addEventListener("click", (e) => {
    if (e.target.id === "start" && window.__kvStartedAt === null) window.__kvStartedAt = performance.now();
  }, true);
}

// The places of the canvas, the status line, the captions, the bar, the
// lines under it that the page shows, main and the footer, and the
// window's; and whether the page says the canvas is laid out for the window
// as it is now.
function measure() {
  const rect = (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  const byId = (id) => rect(document.getElementById(id));
  const line = (id) => {
    const e = document.getElementById(id);
    return e.hidden ? null : { ...byId(id), text: e.textContent };
  };
  const canvas = document.getElementById("screen");
  const root = document.documentElement;
  return { canvas: byId("screen"), status: byId("status"), captions: byId("captions"), bar: byId("bar"),
           sound: line("sound"), dropped: line("dropped"), main: rect(document.querySelector("main")),
           footer: rect(document.querySelector("footer")), pixels: [canvas.width, canvas.height],
           innerWidth: window.innerWidth, innerHeight: window.innerHeight, clientWidth: root.clientWidth,
           clientHeight: root.clientHeight, scrollHeight: root.scrollHeight, ratio: window.devicePixelRatio,
           fullscreen: document.fullscreenElement ? document.fullscreenElement.id : null,
           laidOut: window.kvillerboStats.laidOut };
}

// The layout at the first look where the page says it is laid out for the
// window as it is then (and `wanted` holds of it): a busy machine may take
// a while after a zoom, a resize or fullscreen, and the look judged is the
// settled one.
async function settledLayout(session, wanted, what) {
  const limitMs = 20000;
  const until = Date.now() + limitMs;
  for (;;) {
    const m = await session.evaluate(measure);
    if (m.laidOut && wanted(m)) return m;
    if (Date.now() > until) {
      throw new Error("waited " + limitMs + " ms for the page laid out " + what + "; last " + JSON.stringify(m));
    }
    await sleep(20);
  }
}

// A short fingerprint of the canvas's pixels.
function canvasPrint() {
  const c = document.getElementById("screen");
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let h = 0;
  for (let i = 0; i < d.length; i += 4) h = (h * 31 + d[i] + d[i + 1] * 7 + d[i + 2] * 13) | 0;
  return h;
}

async function main() {
  const request = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
  const result = { moments: {} };
  const session = await openSession(request);
  const state = () => session.evaluate(() => ({ ...window.kvillerboStats, lines: window.__kvLines,
                                                status: document.getElementById("status").textContent,
                                                startShown: !document.getElementById("start").hidden }));
  try {
    await session.beforeLoad(probes.installAudioTap);
    if (request.stub) await session.beforeLoad(stubs[request.stub] || probes[request.stub]);
    await session.goto(request.url);
    await session.evaluate(recordLines);
    await session.waitFor(startReady, null, 20000, "Start to be shown and usable");
    result.moments.ready = await settledLayout(session, () => true, "at Start");
    await session.click("#start");
    const scenario = request.scenario;
    if (scenario === "break-starting") {
      await session.ctrlC();
      result.afterBreak = await state();
      await session.waitFor(startReady, null, 20000, "Start again after the break while starting");
      result.stopped = await state();
      await session.click("#start");
      await session.waitFor(() => window.kvillerboStats.runs === 1, null, 20000, "the run after Start again");
    } else if (scenario === "fullscreen") {
      await session.waitFor(atStage, "the greeting", 20000, "the greeting");
      await session.click("#fullscreen");
      await session.waitFor(() => document.fullscreenElement !== null, null, 5000, "fullscreen after its button");
      result.moments.fullscreen = await settledLayout(session, inFullscreen, "in fullscreen");
      await session.press("f");
      await session.waitFor(() => document.fullscreenElement === null, null, 5000, "F to leave fullscreen");
      result.moments.left = await settledLayout(session, (m) => m.fullscreen === null, "after fullscreen");
      await session.doubleClick("#screen");
      await session.waitFor(() => document.fullscreenElement !== null, null, 5000, "fullscreen after a double click");
      result.moments.doubleClick = await settledLayout(session, inFullscreen, "in fullscreen again");
    } else if (scenario === "still") {
      await session.waitFor(atStage, "the greeting", 20000, "the greeting");
      await sleep(500);
      result.prints = [];
      for (let i = 0; i < 12; ++i) {
        result.prints.push(await session.evaluate(canvasPrint));
        await sleep(90);
      }
    } else if (scenario === "mute") {
      await session.waitFor(atStage, "the picture", 30000, "the picture");
      await sleep(1000);
      await session.click("#mute");
      result.mutedAtMs = await session.evaluate(() => performance.now() - window.__kvStartedAt);
      result.mutePressed = await session.evaluate(() => document.getElementById("mute").getAttribute("aria-pressed"));
    } else if (scenario === "pixel-ratio") {
      await session.waitFor(atStage, "the greeting", 20000, "the greeting");
      await session.evaluate(() => { window.__kvResizes = 0; window.addEventListener("resize", () => ++window.__kvResizes); });
      await session.setPixelRatio(2);
      result.moments.twice = await settledLayout(session, (m) => m.ratio === 2, "at the pixel ratio 2");
      result.resizes = await session.evaluate(() => window.__kvResizes);
    } else if (scenario === "double-tap") {
      await session.waitFor(atStage, "the greeting", 20000, "the greeting");
      await session.tap("#screen");
      await session.tap("#screen");
      await session.waitFor(() => document.fullscreenElement !== null, null, 5000, "fullscreen after a double tap");
      result.moments.fullscreen = await settledLayout(session, inFullscreen, "in fullscreen after a double tap");
    } else if (scenario === "zoom") {
      await session.waitFor(atStage, "the greeting", 20000, "the greeting");
      result.moments.running = await settledLayout(session, () => true, "while the show runs");
    }
    if (request.breakAfter) {
      // Two Ctrl-C end the run at once.
      await session.ctrlC();
      await session.ctrlC();
    }
    await session.waitFor(ended, null, 60000, "the show's exit code");
    await sleep(1500);
    result.end = await state();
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
