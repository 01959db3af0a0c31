// Faults of the browser itself that the page's failure cases put in before
// the page's script runs (each a plain function sent to the page).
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

module.exports = { refuseInstantiation };
