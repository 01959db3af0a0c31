// The pushes' accounting (emulated_clock.js) against a small model of
// DOSBox-X's mixer: its ring, which wraps early where the next millisecond
// would not fit, its prebuffer, and pushes that take what the host's clock
// asks for, made up with stale samples when the ring runs short.
"use strict";

const assert = require("assert");
const { pushAccount } = require("./emulated_clock");

const PREBUFFER = 2400;
const SLOTS = 16384;

function mixer() {
  const m = { mixed: 0, ringIn: 0, ringOut: 0, ringEnd: SLOTS, waiting: true };
  const held = () => (m.ringIn >= m.ringOut ? m.ringIn - m.ringOut : m.ringIn - m.ringOut + m.ringEnd);
  return {
    state: m,
    mix(samples) {               // one emulated millisecond
      if (m.ringIn + samples >= SLOTS + 1) {
        m.ringEnd = m.ringIn;
        m.ringIn = 0;
      }
      m.ringIn += samples;
      m.mixed += samples;
    },
    take(samples) {              // samples leave the ring
      for (let i = 0; i < samples; i++) m.ringOut = m.ringOut + 1 < m.ringEnd ? m.ringOut + 1 : 0;
    },
    push(samples) {              // what a push takes; the count it hands over
      if (m.waiting && held() >= PREBUFFER) m.waiting = false;
      if (m.waiting) return samples;
      const there = Math.min(samples, held());
      this.take(there);
      if (there < samples) m.waiting = true;
      return samples;
    },
  };
}

// Each case: the milliseconds mixed between pushes, what each push asks
// for, and what is done to the ring at a given push; then the gaps wanted.
// Steady, the ring holds 2112 samples after each push (the prebuffer's
// 2640 reached, less a push of 528).
const CASES = [
  { what: "pushes in step with the mixing, through many ring wraps (it wraps at 16368): no gap",
    pushes: 400, wanted: [] },
  { what: "a push asking for more than the ring holds: its stale samples, then each push's while it refills",
    pushes: 100, at: 60, ask: 4000, wanted: [4000 - 2640, 528, 528, 528, 528] },
  { what: "samples dropped from the ring: as many missing",
    pushes: 100, at: 70, drop: 300, wanted: [-300] },
  { what: "the pushes while the prebuffer first fills set the count: no gap",
    pushes: 6, wanted: [] },
];

function run(c) {
  const m = mixer();
  const account = pushAccount();
  for (let n = 0; n < c.pushes; n++) {
    for (let ms = 0; ms < 11; ms++) m.mix(48);
    if (n === c.at && c.drop) m.take(c.drop);
    const count = m.push(n === c.at && c.ask ? c.ask : 528);
    account.onPush(count, { ...m.state });
  }
  return account;
}

let failed = 0;
for (const c of CASES) {
  const account = run(c);
  try {
    assert.deepStrictEqual(account.gaps.map((g) => g.samples), c.wanted);
    console.log(`ok: ${c.what}`);
  } catch (e) {
    failed++;
    console.log(`FAIL: ${c.what}: gaps ${JSON.stringify(account.gaps)}`);
  }
}
process.exit(failed ? 1 : 0);
