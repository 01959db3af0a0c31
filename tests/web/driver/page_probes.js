// What the tests run inside the page, in every engine: the sound tap, the
// canvas watch, and the readers that hand the tap and the canvas back. Each
// is a plain function the driver sends to the page (so it may use only its
// arguments and the page's globals).
"use strict";

// Every AudioWorklet gets a pass-through processor that records its input,
// and a connection to the destination goes through one. Installed before
// the page's own script, or at least before Start (the page makes its
// audio graph only then). The processor keeps what it hears in buffers of
// its own, made once, and hands them over only when asked (readTap): a
// message a render quantum, and the garbage of it, would load the page's
// thread as the page itself does not.
function installAudioTap() {
  const tapSource = `
    class KvTestTap extends AudioWorkletProcessor {
      constructor() {
        super();
        this.capacity = 40 * sampleRate;
        this.left = new Float32Array(this.capacity);
        this.right = new Float32Array(this.capacity);
        this.frames = 0;
        this.port.onmessage = () => {
          const left = this.left.slice(0, this.frames);
          const right = this.right.slice(0, this.frames);
          this.port.postMessage({ left, right, full: this.frames === this.capacity }, [left.buffer, right.buffer]);
        };
      }
      process(inputs, outputs) {
        const input = inputs[0];
        const output = outputs[0];
        const left = input[0] || new Float32Array(128);
        const right = input[1] || left;
        output[0].set(left);
        if (output[1]) output[1].set(right);
        const n = Math.min(left.length, this.capacity - this.frames);
        this.left.set(left.subarray(0, n), this.frames);
        this.right.set(right.subarray(0, n), this.frames);
        this.frames += n;
        return true;
      }
    }
    registerProcessor("kv-test-tap", KvTestTap);`;
  const tapUrl = URL.createObjectURL(new Blob([tapSource], { type: "text/javascript" }));
  const tapped = new WeakMap();
  window.__kvTap = { node: null };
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
      window.__kvTap.node = tap;
      window.__kvTap.rate = this.context.sampleRate;
      connect.call(this, tap, ...rest);
      return connect.call(tap, target);
    }
    return connect.call(this, target, ...rest);
  };
}

// A browser whose sound never starts: resume() never settles.
function hangAudioResume() {
  AudioContext.prototype.resume = () => new Promise(() => {});
}

// A browser without this global.
function hideGlobal(name) {
  delete window[name];
}

// Compares the canvas with the expected images after every change drawn
// into it (looked for every few ms) and notes when each first matched (ms
// after window.__kvStartedAt is set). Only after a change: reading and
// comparing the whole canvas costs the page's thread some ms, which it
// needs for the show.
function watchCanvas(expected) {
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { willReadFrequently: true });
  let changed = true;
  for (const method of ["putImageData", "drawImage", "fillRect", "clearRect"]) {
    const original = CanvasRenderingContext2D.prototype[method];
    CanvasRenderingContext2D.prototype[method] = function (...args) {
      changed = true;
      return original.apply(this, args);
    };
  }
  new ResizeObserver(() => { changed = true; }).observe(canvas);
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
    if (window.__kvStartedAt !== null && changed) {
      changed = false;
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

// The canvas's pixels, RGBA, base64.
function readCanvas() {
  const c = document.getElementById("screen");
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let s = "";
  for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
  return btoa(s);
}

// The tapped sound, 16-bit stereo raw, base64, and the context's rate
// (no sound at all if the page made no audio graph).
async function readTap() {
  const tap = window.__kvTap;
  let heard = { left: new Float32Array(0), right: new Float32Array(0), full: false };
  if (tap.node !== null) {
    heard = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("waited 5000 ms for the sound tap's recording")), 5000);
      tap.node.port.onmessage = (e) => { clearTimeout(timer); resolve(e.data); };
      tap.node.port.postMessage("send");
    });
  }
  if (heard.full) throw new Error("the sound tap's recording is full");
  const out = new Int16Array(heard.left.length * 2);
  for (let i = 0, k = 0; i < heard.left.length; ++i) {
    out[k++] = Math.max(-32768, Math.min(32767, Math.round(heard.left[i] * 32768)));
    out[k++] = Math.max(-32768, Math.min(32767, Math.round(heard.right[i] * 32768)));
  }
  const bytes = new Uint8Array(out.buffer);
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return { rate: tap.rate, data: btoa(s) };
}

// What a screen reader would be given now (the text screen's lines, the
// canvas's name, the focus, the status's role), and axe-core's violations
// (window.axe, put in the page by the driver first).
async function readerView() {
  const results = await window.axe.run(document, { resultTypes: ["violations"] });
  const canvas = document.getElementById("screen");
  const text = document.getElementById("text-screen");
  const status = document.getElementById("status");
  return {
    violations: results.violations.map((v) => v.id + ": " + v.help + " ("
                                              + v.nodes.map((n) => n.target.join(" ")).join(", ") + ")"),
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
}

// The canvas's place against the layout viewport, and what can be scrolled.
function measureLayout() {
  const r = document.getElementById("screen").getBoundingClientRect();
  const root = document.documentElement;
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, clientWidth: root.clientWidth,
           clientHeight: root.clientHeight, scrollWidth: root.scrollWidth, innerWidth: window.innerWidth };
}

module.exports = { installAudioTap, hangAudioResume, hideGlobal, watchCanvas, readCanvas, readTap, readerView,
                   measureLayout };
