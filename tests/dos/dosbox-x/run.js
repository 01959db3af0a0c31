// Runs one DOS session in DOSBox-X (the WebAssembly build of the npm
// package "emulators"), headless and offline under Node, as a JSON request
// on the command line describes it, and prints a JSON report.
//
// Request: {"files": {"NAME.EXT": "/host/path", ...}, "conf": "dosbox.conf
// text", "done": "FILE.TXT" (the session ends once this file appears),
// "timeout_s": real seconds, "keys": [{"after": "start"|"greeting"|
// "graphics", "delay_s": emulated seconds, "keys": [codes], "hold_s": s}],
// "read": ["NAME", ...] (files copied back), "out": "/host/folder",
// "frame": true (writes the last frame as raw RGB to out/frame.rgb),
// "sound": true (writes every sound sample the emulator pushes, one channel
// as the package mixes it, as 32-bit floats to out/sound.f32; the report
// gives their rate as "sound_rate"), "hold_clock": false (the emulator
// reads the host's clock, for cycles that adapt to the host's speed)}.
//
// Times are the count of sound samples the emulator has pushed over its
// sound rate: a clock the DOS program does not use. The clock DOSBox-X
// reads is held to the emulated time (emulated_clock.js), so every sample
// its mixer makes is pushed once, in order, and this is the emulated time
// however busy the host is; the report's "sound_gaps" lists any push that
// was not (made up with stale samples, or with samples dropped). The
// report gives, in seconds: "greeting" (the first text
// frame with text on rows 1 and 2 only, as the show's greeting screen),
// "graphics" (the first graphics frame: 320x200, or 640x400 as DOSBox-X
// doubles it), "picture_done" (the last graphics frame before the picture
// stands still), "text_again" (the first frame after the still picture, or
// the first text frame after graphics), the keys' times, the sound's
// loudness per 10 ms, the frames' size changes, and up to the graphics each
// change of which text rows are lit ([time, bit mask]).
"use strict";

global.window = global;
global.addEventListener = () => {};
global.removeEventListener = () => {};
const fs = require("fs");
const path = require("path");
const clock = require("./emulated_clock");
clock.install();
require("emulators");
const emulators = global.emulators;
const emulatorsVersion = require("emulators/package.json").version;
emulators.pathPrefix = path.join(__dirname, "node_modules", "emulators", "dist") + "/";

const request = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
// Sound samples the emulator has pushed: none yet means it trapped while
// starting, before the DOS session ran (the runner tells the two apart).
let pushed = 0;
function trapped(e) {
  process.stderr.write("run.js: " + (e && e.stack ? e.stack : e) + "\n");
  process.stderr.write(pushed === 0 ? "run.js: trapped while starting\n" : "run.js: trapped while running\n");
  process.exit(1);
}
process.on("uncaughtException", trapped);
// A gap between graphics frames this long (emulated seconds) is the hold.
const STILL_S = 1.0;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The promise's value, or an error naming what it waited for once seconds
// have passed without one.
function within(promise, seconds, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${seconds} s`)), 1000 * seconds);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// Rows of an 80x25 text frame (height / 25 pixel lines each) that hold any
// pixel unlike the frame's top-left one.
function litRows(rgb, width, height) {
  const rowHeight = height / 25;
  const rows = [];
  for (let row = 0; row < 25; row++) {
    let lit = false;
    for (let y = row * rowHeight; y < (row + 1) * rowHeight && !lit; y++) {
      for (let x = 0; x < width; x++) {
        const i = 3 * (y * width + x);
        if (rgb[i] !== rgb[0] || rgb[i + 1] !== rgb[1] || rgb[i + 2] !== rgb[2]) {
          lit = true;
          break;
        }
      }
    }
    if (lit) rows.push(row);
  }
  return rows;
}

async function main() {
  const init = [];
  for (const [name, file] of Object.entries(request.files)) {
    // A copy of its own: a small Buffer shares a pool that the emulator
    // would take whole.
    init.push({ path: name, contents: Uint8Array.from(fs.readFileSync(file)) });
  }
  init.push({ dosboxConf: request.conf + "\n" + clock.MIXER_CONF, jsdosConf: { version: "8" } });
  const ci = await within(emulators.dosboxXNode(init), 60, "starting DOSBox-X");

  const report = { greeting: null, graphics: null, picture_done: null, text_again: null,
                   keys: [], sizes: [], loudness: [], text_frames: [],
                   timed_out: false };
  let samples = 0;
  let rate = ci.soundFrequency() || 48000;
  fs.mkdirSync(request.out, { recursive: true });
  let soundFile = request.sound ? fs.openSync(path.join(request.out, "sound.f32"), "w") : null;
  let blockPeak = 0;
  let blockFill = 0;
  const now = () => samples / rate;
  ci.events().onSoundPush((chunk) => {
    rate = ci.soundFrequency() || rate;
    if (samples === 0) {
      const problem = clock.watch(emulatorsVersion, rate, request.hold_clock !== false);
      if (problem !== null) {
        process.stderr.write(`run.js: DOSBox-X's mixer cannot be followed: ${problem}\n`);
        process.exit(1);
      }
    }
    clock.onPush(chunk.length);
    if (soundFile !== null) {
      fs.writeSync(soundFile, Buffer.from(chunk.buffer, chunk.byteOffset, chunk.byteLength));
    }
    const block = Math.round(rate / 100);
    for (const s of chunk) {
      blockPeak = Math.max(blockPeak, Math.abs(s));
      if (++blockFill === block) {
        report.loudness.push(Number(blockPeak.toFixed(4)));
        blockPeak = 0;
        blockFill = 0;
      }
    }
    samples += chunk.length;
    pushed = samples;
  });
  let width = ci.width();
  let height = ci.height();
  let lastFrame = null;
  ci.events().onFrameSize((w, h) => {
    width = w;
    height = h;
    report.sizes.push([Number(now().toFixed(3)), w, h]);
  });
  ci.events().onFrame((rgb, rgba) => {
    const frame = rgb || rgba;
    if (!frame) return;
    lastFrame = frame;
    const t = Number(now().toFixed(3));
    if ((width === 320 && height === 200) || (width === 640 && height === 400)) {
      // The drawing's frames follow each other closely; a frame after a
      // long still one is the switch back to text, shown before its size.
      if (report.graphics === null) report.graphics = t;
      if (report.picture_done === null || t - report.picture_done < STILL_S) {
        if (report.text_again === null) report.picture_done = t;
      } else if (report.text_again === null) {
        report.text_again = t;
      }
    } else if (report.graphics !== null) {
      if (report.text_again === null) report.text_again = t;
    } else if (rgb) {
      const rows = litRows(rgb, width, height);
      const mask = rows.reduce((m, r) => m | (1 << r), 0);
      if (report.text_frames.length === 0 || report.text_frames[report.text_frames.length - 1][1] !== mask) {
        report.text_frames.push([t, mask]);
      }
      if (report.greeting !== null) return;
      if (rows.includes(1) && rows.includes(2) && !rows.includes(0) && !rows.some((r) => r > 3)) {
        report.greeting = t;
      }
    }
  });

  const pending = (request.keys || []).map((k) => ({ ...k }));
  const started = Date.now();
  for (;;) {
    await sleep(20);
    for (const key of pending) {
      if (key.sent) continue;
      const base = key.after === "start" ? 0 : report[key.after];
      if (base === null || base === undefined || now() < base + key.delay_s) continue;
      key.sent = true;
      const at = Number(now().toFixed(3));
      for (const code of key.keys) ci.sendKeyEvent(code, true);
      await sleep(1000 * (key.hold_s || 0.1));
      for (const code of key.keys.slice().reverse()) ci.sendKeyEvent(code, false);
      report.keys.push({ after: key.after, delay_s: key.delay_s, at });
    }
    const tree = await within(ci.fsTree(), 30, "the emulator's file list");
    if (tree.nodes.some((n) => n.name === request.done)) break;
    if (Date.now() - started > 1000 * request.timeout_s) {
      report.timed_out = true;
      break;
    }
  }
  await sleep(300);  // the batch file's last line, and a frame after it
  report.end = Number(now().toFixed(3));
  report.sound_rate = rate;
  report.sound_gaps = clock.gaps();
  report.samples_pushed = samples;
  report.samples_mixed = clock.mixedSamples();
  report.ring_held = clock.ringHeld();
  report.clock_releases = clock.releases();
  if (soundFile !== null) {
    fs.closeSync(soundFile);
    soundFile = null;  // what the emulator pushes from now on is not kept
  }
  for (const name of request.read || []) {
    try {
      fs.writeFileSync(path.join(request.out, name), await within(ci.fsReadFile(name), 30, "reading " + name));
    } catch (e) {
      // missing: the Python side says which; a read given up is said here
      if (e instanceof Error && e.message.includes("no answer")) process.stderr.write("run.js: " + e.message + "\n");
    }
  }
  if (request.frame && lastFrame) {
    fs.writeFileSync(path.join(request.out, "frame.rgb"), lastFrame);
    report.frame_size = [width, height];
  }
  // The report first: the emulator's own shutdown sometimes traps.
  process.stdout.write(JSON.stringify(report) + "\n", () => process.exit(0));
  ci.exit().catch(() => {});
}

main().catch(trapped);
