// Keeps DOSBox-X's sound in the emulated time, whatever the host's load.
//
// The package's DOSBox-X hands its sound over from its mixer the way an
// audio device would take it: each emulated millisecond it mixes that
// millisecond into a ring, and when the host's clock says that 512 or more
// samples' time has passed it takes that many from the ring and pushes them.
// An emulator that falls behind the host's clock (a process kept waiting on
// a busy machine) finds the ring short: the push is made up with stale
// samples, and until the ring holds its prebuffer again every push repeats
// them (with stress-ng beside, a CARDMEAS run pushed 58.9 s of sound for
// the 57.1 s mixed, and 71.9 s in another); one that gets ahead has
// samples dropped.
//
// So the clock DOSBox-X reads (performance.now, through emscripten) is
// held to the emulated time (in a run at fixed cycles, watch()): it follows the host's clock but never gets
// more than LEAD_MS ahead of what the mixer has mixed. An emulator kept
// waiting sees its clock wait too and runs on from there; the ring always
// has what a push takes, and every sample mixed is pushed, once, in order.
//
// The mixer's state is read from the emulator's memory, at the addresses
// of the pinned package's build (emulators 8.4.2, wdosbox-x.wasm); the
// state is checked to look like that mixer before the clock is held, and
// every push is accounted for against the mixer's own count (gaps()).
"use strict";

const PACKAGE_VERSION = "8.4.2";
// The mixer's state in wdosbox-x.wasm's memory (bytes).
const MIXED_SAMPLES = 40667968;  // u64: samples mixed since the start
const RING_IN = 40651460;        // u32: next slot the mixer writes
const RING_OUT = 40651464;       // u32: next slot a push takes
const RING_END = 40651468;       // u32: where the ring wraps (the mixer moves it)
const MIXER_RATE = 40651500;     // u32: samples a second
const BLOCK = 40651504;          // u32: the mixer's block size
const WAITING = 40651547;        // u8: 1 while the mixer refills its prebuffer
const PREBUFFER = 40651548;      // u32: samples the ring must hold to end a refill
const RING_SLOTS = 16384;        // the most the ring may use

// The mixer's settings for the session (appended to its dosbox.conf).
// After a push the ring holds its prebuffer (50 ms, 2400 samples) give or
// take a push and what the clock ran ahead of the emulated time: 2016 to
// 3121 samples in the DOSBox-X runs of the tests beside stress-ng, never
// none, and never the twice the block (4096 samples) from which the mixer
// drops. (Its defaults, 25 ms and 1024, leave half the room either side.)
const MIXER_CONF = "[mixer]\nblocksize=2048\nprebuffer=50\n";
const BLOCK_SAMPLES = 2048;
const PREBUFFER_SAMPLES = 2400;

let memory = null;
let view = null;
function state() {
  if (view === null || view.buffer !== memory.buffer) view = new DataView(memory.buffer);
  return view;
}

// The emulator's memory, as its module is instantiated: the one exported
// memory large enough to hold the mixer's state.
function watchInstances() {
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = async function (...args) {
    const result = await instantiate.apply(this, args);
    const instance = result instanceof WebAssembly.Instance ? result : result.instance;
    for (const value of Object.values(instance.exports)) {
      if (value instanceof WebAssembly.Memory && value.buffer.byteLength > MIXED_SAMPLES + 8) memory = value;
    }
    return result;
  };
}

// Why the mixer's state cannot be read, or null when it can.
function mixerProblem(version, rate) {
  if (version !== PACKAGE_VERSION) return `the emulators package is ${version}, not ${PACKAGE_VERSION}`;
  if (memory === null) return "DOSBox-X's memory was not found";
  const s = state();
  const end = s.getUint32(RING_END, true);
  if (s.getUint32(MIXER_RATE, true) !== rate || s.getUint32(BLOCK, true) !== BLOCK_SAMPLES ||
      s.getUint32(PREBUFFER, true) !== PREBUFFER_SAMPLES || end === 0 || end > RING_SLOTS ||
      s.getUint32(RING_IN, true) > end || s.getUint32(RING_OUT, true) > end) {
    return `no mixer at its place (rate ${s.getUint32(MIXER_RATE, true)}, block ${s.getUint32(BLOCK, true)}, ` +
           `prebuffer ${s.getUint32(PREBUFFER, true)}, ring end ${end}; wanted ${rate}, ${BLOCK_SAMPLES}, ` +
           `${PREBUFFER_SAMPLES}, 1 to ${RING_SLOTS})`;
  }
  return null;
}

// How far the clock may run ahead of the emulated time: a few of the
// emulator's milliseconds, which its pacing runs at once, and well under
// the ring's prebuffer (MIXER_CONF), so a push never finds the ring short.
const LEAD_MS = 4;
// A mixer that mixes nothing for this long (host time) while the clock
// waits for it is not coming: the clock follows the host's again until it
// mixes, rather than hold the emulator still for good (the pushes'
// accounting then tells whether the sound suffered).
const STUCK_MS = 2000;

let watched = false;   // the mixer's state known to be there
let held = false;
let anchor = null;     // the clock's reading, less the emulated time, as it was held
let last = 0;          // the clock's last reading
let mixed = -1;        // the emulated time (ms) last seen, and when (host time)
let mixedAt = 0;
let released = false;
let releases = 0;

function mixedMs() {
  const s = state();
  return Number(s.getBigUint64(MIXED_SAMPLES, true)) * 1000 / s.getUint32(MIXER_RATE, true);
}

// Replaces performance.now, the clock emscripten gives DOSBox-X, with one
// that follows the host's clock (hostNow) but never gets more than LEAD_MS
// ahead of the emulated time once held.
const hostNow = performance.now.bind(performance);
function install() {
  watchInstances();
  // An own property of the performance object: Node 18 gives now as a
  // read-only one of its prototype, which a plain assignment cannot shadow.
  Object.defineProperty(performance, "now", { configurable: true, writable: true, value: () => {
    const host = hostNow();
    let now = host;
    if (held) {
      const emulated = mixedMs();
      if (emulated !== mixed) {
        mixed = emulated;
        mixedAt = host;
        if (anchor === null || released) anchor = last - emulated;
        released = false;
      }
      if (host - mixedAt <= STUCK_MS) {
        now = Math.min(host, anchor + emulated + LEAD_MS);
      } else if (!released) {
        released = true;
        releases++;
      }
    }
    last = Math.max(last, now);
    return last;
  } });
}

// The pushes against the mixer's count: the samples pushed less those the
// mixer has let go of from its ring stay the same from push to push unless
// a push was made up with stale samples (the difference grows) or samples
// were dropped (it shrinks). The first pushes, made while the mixer fills
// its prebuffer at the start, set it. Each push is given with the mixer's
// state just after it: { mixed, ringIn, ringOut, ringEnd, waiting }.
function pushAccount() {
  let steady = null;
  let pushed = 0;
  const gaps = [];
  const ring = [Infinity, -Infinity];   // the least and most the ring held after a push
  function onPush(count, mixer) {
    pushed += count;
    const { ringIn, ringOut, ringEnd } = mixer;
    const inRing = ringIn >= ringOut ? ringIn - ringOut : ringIn - ringOut + ringEnd;
    const extra = pushed - (mixer.mixed - inRing);
    if (steady === null) {
      if (!mixer.waiting) steady = extra;
      return;
    }
    ring[0] = Math.min(ring[0], inRing);
    ring[1] = Math.max(ring[1], inRing);
    if (extra !== steady) {
      gaps.push({ at_sample: pushed - count, samples: extra - steady });
      steady = extra;
    }
  }
  return { onPush, gaps, ring };
}

const account = pushAccount();

// A push the package hands over.
function onPush(count) {
  if (!watched) return;
  const s = state();
  account.onPush(count, {
    mixed: Number(s.getBigUint64(MIXED_SAMPLES, true)),
    ringIn: s.getUint32(RING_IN, true),
    ringOut: s.getUint32(RING_OUT, true),
    ringEnd: s.getUint32(RING_END, true),
    waiting: s.getUint8(WAITING) !== 0,
  });
}

// From the first push on: accounts for the pushes and, with holdClock,
// holds the clock, once the mixer's state is known to be there; returns
// why not otherwise. (A run at "max" or "auto" cycles, which DOSBox-X
// adapts to the host's speed, keeps the host's clock.)
function watch(version, rate, holdClock) {
  const problem = mixerProblem(version, rate);
  if (problem === null) {
    watched = true;
    held = holdClock;
  }
  return problem;
}

// Samples the mixer has mixed so far (0 before it is known).
function mixedSamples() {
  return watched ? Number(state().getBigUint64(MIXED_SAMPLES, true)) : 0;
}

module.exports = {
  MIXER_CONF, install, watch, onPush, mixedSamples, pushAccount,
  gaps: () => account.gaps,
  ringHeld: () => account.ring,
  releases: () => releases,
};
