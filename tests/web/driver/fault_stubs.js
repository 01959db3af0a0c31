// Faults and settings of the browser itself that the page's failure and
// people cases put in before the page's script runs (each a plain function
// sent to the page).
"use strict";

// The browser refuses the program's instance once a tab session (as when
// it will not give the memory), so that the page's Try again then starts.
function refuseInstantiation() {
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (...args) {
    if (sessionStorage.getItem("kvRefused") === null) {
      sessionStorage.setItem("kvRefused", "1");
      return Promise.reject(new RangeError("WebAssembly.instantiate(): Out of memory: Cannot allocate Wasm memory for new instance"));
    }
    return instantiate.apply(this, args);
  };
}

// A reader who asks for reduced motion.
function preferReducedMotion() {
  const matchMedia = window.matchMedia.bind(window);
  window.matchMedia = (query) => {
    const list = matchMedia(query);
    if (!/prefers-reduced-motion:\s*reduce/.test(query)) return list;
    return { matches: true, media: list.media, addEventListener() {}, removeEventListener() {} };
  };
}

// A page thread the CPU leaves waiting, from Start on: 400 ms of every 500
// held by other work, as a throttled or overloaded CPU does; a hold longer
// than the page's most latency (330 ms), so frames come late in any engine.
function busyCpu() {
  window.addEventListener("click", (e) => {
    if (e.target.id !== "start") return;
    setInterval(() => {
      const until = performance.now() + 400;
      while (performance.now() < until) { /* held */ }
    }, 500);
  });
}

module.exports = { refuseInstantiation, preferReducedMotion, busyCpu };
