// Drives the web page in Debian's Chromium (headless, through puppeteer-core)
// for one test case and writes what it saw as JSON: when the canvas first
// matched each expected image (ms after Start was pressed), the page's
// status line and exit code, and, if asked, the sound the page handed to
// Web Audio (tapped between the page's output node and the destination,
// 16-bit stereo at the context's rate, raw). With "probe", at each moment
// (Start ready, after Start, the greeting, the picture, the end) it notes
// what a screen reader gets (the text screen's lines, the canvas's name, the
// focus, the status's role) and what axe-core finds. With "statusChecks",
// it loads each URL in turn and notes the line the page says.
//
// Usage: node drive_page.js REQUEST.json   (see run_page_case.py)
"use strict";

const fs = require("fs");
const puppeteer = require("puppeteer-core");

const AXE_SOURCE = require.resolve("axe-core/axe.min.js");

// Waits for fn in the page to be true; fails naming what it waited for.
async function waitFor(page, what, fn, timeoutMs, ...args) {
  try {
    await page.waitForFunction(fn, { timeout: timeoutMs, polling: 20 }, ...args);
  } catch (e) {
    throw new Error("waited " + timeoutMs + " ms for " + what + ": " + e.message);
  }
}

// What a screen reader would be given now, and axe-core's violations.
async function probe(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.addScriptTag({ path: AXE_SOURCE });
  return page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ["violations"] });
    const canvas = document.getElementById("screen");
    const text = document.getElementById("text-screen");
    const status = document.getElementById("status");
    return {
      violations: results.violations.map((v) => v.id + ": " + v.help + " (" + v.nodes.map((n) => n.target.join(" ")).join(", ") + ")"),
      lines: Array.from(text.children, (e) => e.textContent),
      textLang: text.lang,
      textLive: text.getAttribute("aria-live"),
      canvasRole: canvas.getAttribute("role"),
      canvasName: canvas.getAttribute("aria-label"),
      focus: document.activeElement ? document.activeElement.id || document.activeElement.tagName : null,
      statusRole: status.getAttribute("role"),
      pageLang: document.documentElement.lang,
      headings: Array.from(document.querySelectorAll("h1"), (e) => e.textContent),
      status: status.textContent,
    };
  });
}

// The canvas's place against the layout viewport, and what can be scrolled.
function measureLayout() {
  const r = document.getElementById("screen").getBoundingClientRect();
  const root = document.documentElement;
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, clientWidth: root.clientWidth,
           clientHeight: root.clientHeight, scrollWidth: root.scrollWidth, innerWidth: window.innerWidth };
}

// Installed before the page's own script: every AudioWorklet gets a
// pass-through processor that records its input, and a connection to the
// destination goes through one.
function installAudioTap() {
  const tapSource = `
    class KvTestTap extends AudioWorkletProcessor {
      process(inputs, outputs) {
        const input = inputs[0];
        const output = outputs[0];
        const left = input[0] || new Float32Array(128);
        const right = input[1] || left;
        output[0].set(left);
        if (output[1]) output[1].set(right);
        this.port.postMessage([left.slice(), right.slice()]);
        return true;
      }
    }
    registerProcessor("kv-test-tap", KvTestTap);`;
  const tapUrl = URL.createObjectURL(new Blob([tapSource], { type: "text/javascript" }));
  const tapped = new WeakMap();
  window.__kvTap = { blocks: [] };
  const addModule = AudioWorklet.prototype.addModule;
  AudioWorklet.prototype.addModule = async function (url, options) {
    if (!tapped.has(this)) {
      tapped.set(this, true);
      await addModule.call(this, tapUrl);
    }
    return addModule.call(this, url, options);
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode && !(this instanceof AudioWorkletNode && this.__kvTap)) {
      const tap = new AudioWorkletNode(this.context, "kv-test-tap", { outputChannelCount: [2] });
      tap.__kvTap = true;
      tap.port.onmessage = (e) => window.__kvTap.blocks.push(e.data);
      window.__kvTap.rate = this.context.sampleRate;
      connect.call(this, tap, ...rest);
      return connect.call(tap, target);
    }
    return connect.call(this, target, ...rest);
  };
}

// In the page: compares the canvas with the expected images every few ms
// and notes when each first matched.
function watchCanvas(expected) {
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { willReadFrequently: true });
  const images = {};
  for (const [name, variants] of Object.entries(expected)) {
    images[name] = variants.map((b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
  }
  window.__kvSeen = {};
  window.__kvStartedAt = null;
  const same = (a, b) => {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  };
  const poll = () => {
    if (window.__kvStartedAt !== null) {
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      for (const [name, variants] of Object.entries(images)) {
        if (window.__kvSeen[name] !== undefined) continue;
        if (variants.some((v) => same(pixels, v))) window.__kvSeen[name] = performance.now() - window.__kvStartedAt;
      }
    }
    setTimeout(poll, 10);
  };
  poll();
}

async function main() {
  const request = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
  const args = ["--headless=new", "--autoplay-policy=user-gesture-required",
                "--window-size=" + request.viewport.width + "," + request.viewport.height];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: request.chromium, headless: true, args,
    defaultViewport: { width: request.viewport.width, height: request.viewport.height,
                       deviceScaleFactor: request.viewport.scale, isMobile: !!request.viewport.mobile,
                       hasTouch: !!request.viewport.touch },
  });
  // A press of a button: a tap on a touch screen, else a mouse click.
  const press = (page, selector) => (request.viewport.touch ? page.tap(selector) : page.click(selector));
  const result = { seen: {}, console: [] };
  try {
    const page = await browser.newPage();
    page.on("console", (m) => result.console.push(m.type() + ": " + m.text()));
    page.on("pageerror", (e) => result.console.push("pageerror: " + e.message));
    await page.evaluateOnNewDocument(installAudioTap);
    // A browser without these: the page's script finds them missing.
    for (const name of request.hideGlobals || []) {
      await page.evaluateOnNewDocument((n) => { delete window[n]; }, name);
    }
    if (request.statusChecks) {
      // Each URL's line, once the page has settled on one.
      result.statusChecks = [];
      for (const url of request.statusChecks) {
        await page.goto(url, { waitUntil: "load" });
        await waitFor(page, "a line other than Loading… at " + url,
                      () => document.getElementById("status").textContent !== "Loading…", 20000);
        result.statusChecks.push({
          url,
          status: await page.$eval("#status", (e) => e.textContent),
          startShown: await page.$eval("#start", (e) => !e.hidden && !e.disabled),
        });
      }
      return;
    }
    await page.goto(request.url, { waitUntil: "load" });
    if (request.expectStatusOnly) {
      await new Promise((r) => setTimeout(r, 500));
      result.status = await page.$eval("#status", (e) => e.textContent);
      result.startShown = await page.$eval("#start", (e) => !e.hidden && !e.disabled);
      return;
    }
    await waitFor(page, "Start to be ready", () => {
      const start = document.getElementById("start");
      return !start.hidden && !start.disabled;
    }, 20000);
    result.readyMs = await page.evaluate(() => window.kvillerboStats.readyAt);
    result.canvas = await page.$eval("#screen", (c) => [c.width, c.height]);
    result.cssSize = await page.$eval("#screen", (c) => [c.clientWidth, c.clientHeight]);
    result.layout = await page.evaluate(measureLayout);
    if (request.layoutOnly) return;
    result.probes = {};
    if (request.probe) result.probes.ready = await probe(page);
    const expected = {};
    for (const [name, files] of Object.entries(request.expected)) {
      expected[name] = files.map((f) => fs.readFileSync(f).toString("base64"));
    }
    await page.evaluate(watchCanvas, expected);
    await page.evaluate(() => { window.__kvStartedAt = performance.now(); });
    await press(page, "#start");
    const startedAt = Date.now();
    if (request.probe) {
      await waitFor(page, "the Stop button after Start", () => !document.getElementById("stop").hidden, 20000);
      result.probes.started = await probe(page);
      await waitFor(page, "the greeting", () => window.__kvSeen.greeting !== undefined, 60000);
      result.probes.greeting = await probe(page);
      await waitFor(page, "the picture", () => window.__kvSeen.picture !== undefined, 60000);
      result.probes.picture = await probe(page);
    }

    if (request.breakAfter) {
      const { image, delayMs, presses } = request.breakAfter;
      await waitFor(page, "the canvas to show the " + image, (n) => window.__kvSeen[n] !== undefined, 60000, image);
      await new Promise((r) => setTimeout(r, delayMs));
      result.breakAtMs = Date.now() - startedAt;
      result.breakStatus = [];
      for (let i = 0; i < presses; ++i) {
        if (request.breakAfter.via === "stop") {
          result.stopShown = await page.$eval("#stop", (e) => !e.hidden);
          await press(page, "#stop");
        } else {
          await page.keyboard.down("Control");
          await page.keyboard.press("KeyC");
          await page.keyboard.up("Control");
        }
        // The line right after the press.
        result.breakStatus.push(await page.$eval("#status", (e) => e.textContent));
      }
    }
    if (request.background) {
      // Another tab in front: the page is hidden, its timers throttled.
      await waitFor(page, "the canvas to show the " + request.background.after,
                    (n) => window.__kvSeen[n] !== undefined, 60000, request.background.after);
      const other = await browser.newPage();
      await other.goto("about:blank");
      await other.bringToFront();
      await new Promise((r) => setTimeout(r, 1000));
      result.hiddenState = await page.evaluate(() => document.visibilityState);
    }
    await waitFor(page, "the run's exit code", () => window.kvillerboStats && window.kvillerboStats.exitCode !== null,
                  request.timeoutMs);
    // The last of the sound, and the last screen, settle; a screenshot
    // needs the page in front.
    await new Promise((r) => setTimeout(r, 600));
    if (request.background) await page.bringToFront();
    result.exitCode = await page.evaluate(() => window.kvillerboStats.exitCode);
    result.lateFrames = await page.evaluate(() => window.kvillerboStats.lateFrames);
    result.status = await page.$eval("#status", (e) => e.textContent);
    result.againShown = await page.$eval("#again", (e) => !e.hidden);
    result.seen = await page.evaluate(() => window.__kvSeen);
    if (request.probe) result.probes.end = await probe(page);
    if (request.runAgain) {
      await press(page, "#again");
      await waitFor(page, "the second run's exit code",
                    () => window.kvillerboStats.runs === 2 && window.kvillerboStats.exitCode !== null, request.timeoutMs);
      result.againExitCode = await page.evaluate(() => window.kvillerboStats.exitCode);
    }
    result.runs = await page.evaluate(() => window.kvillerboStats.runs);
    result.runMs = await page.evaluate(() => window.kvillerboStats.endedAt - window.kvillerboStats.startedAt);
    if (request.screenshot) await (await page.$("#screen")).screenshot({ path: request.screenshot });
    if (request.canvasDump) {
      const b64 = await page.evaluate(() => {
        const c = document.getElementById("screen");
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        let s = "";
        for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
        return btoa(s);
      });
      fs.writeFileSync(request.canvasDump, Buffer.from(b64, "base64"));
    }
    if (request.audio) {
      const tap = await page.evaluate(() => {
        const blocks = window.__kvTap.blocks;
        const frames = blocks.reduce((n, b) => n + b[0].length, 0);
        const out = new Int16Array(frames * 2);
        let k = 0;
        for (const [left, right] of blocks) {
          for (let i = 0; i < left.length; ++i) {
            out[k++] = Math.max(-32768, Math.min(32767, Math.round(left[i] * 32768)));
            out[k++] = Math.max(-32768, Math.min(32767, Math.round(right[i] * 32768)));
          }
        }
        const bytes = new Uint8Array(out.buffer);
        let s = "";
        for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return { rate: window.__kvTap.rate, data: btoa(s) };
      });
      fs.writeFileSync(request.audio, Buffer.from(tap.data, "base64"));
      result.audioRate = tap.rate;
    }
  } finally {
    await browser.close();
    fs.writeFileSync(request.result, JSON.stringify(result, null, 1));
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
