// Boot: the run's state as the tests and the benchmark read it, the program's
// module for emscripten, and whatever keeps the program from starting, said
// on the page in words. The first part of the page's script, so that it
// listens before anything else can fail.
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).boot = (function () {
  // The program should be running this long after the page has loaded.
  const kLongestStartMs = 5000;

  // `state`: loading, running, ended or failed; `log`: every screen change,
  // tone and hold with its moment. page.js shows it as window.frostwhim.
  const status = { log: [], state: "loading", exitCode: null };
  const rootEl = document.documentElement;
  const messageEl = document.getElementById("message");
  let failed = false;
  let wired = false;
  let drawn = false;
  let onRunning = () => {};

  // `advice` says what may help; a page opened from disk is told its own.
  function fail(what, advice = "Reloading the page, or opening it from another host, may help.") {
    if (failed || status.state !== "loading") return;
    failed = true;
    status.state = "failed";
    messageEl.className = "failed";
    messageEl.textContent = "";
    for (const text of ["The greeting could not start: " + what, advice].filter(Boolean)) {
      const p = document.createElement("p");
      p.textContent = text;
      messageEl.appendChild(p);
    }
  }

  // A part of the page that does not arrive (frostwhim.js).
  window.addEventListener(
    "error",
    function (event) {
      const el = event.target;
      if (el && el.tagName === "SCRIPT") fail(decodeURIComponent(el.src.split("/").pop()) + " could not be loaded.");
    },
    true
  );
  window.addEventListener("load", function () {
    setTimeout(() => fail("the program did not start (its files may be incomplete)."), kLongestStartMs);
  });
  const embeddedWasm = typeof window.frostwhimWasm === "string";
  if (typeof WebAssembly !== "object") {
    fail("this browser does not run WebAssembly.");
  } else if (location.protocol === "file:" && !embeddedWasm) {
    fail(
      "browsers do not let a page opened from a file load its program.",
      "Open frostwhim.html (the greeting in one file, beside this one) instead, or put this folder on a web server."
    );
  }

  const module = {
    // Runs once the page's script has had its turn: a page whose script
    // stopped before it was wired (a part that throws in this browser), or
    // that failed, never starts its program.
    preRun: [
      function () {
        if (!wired) fail("its script stopped before the page was ready.");
        if (failed) addRunDependency("never");
      },
    ],
    onRuntimeInitialized() {
      if (failed) return;
      status.state = "running";
      onRunning();
    },
    onAbort(what) {
      fail("its program, frostwhim.wasm, is missing or damaged (" + String(what).replace(/^Aborted\((.*)\)$/, "$1") + ").");
    },
    print() {},
    printErr(text) {
      console.warn(text);
    },
  };
  if (embeddedWasm) {
    // The page in one file carries the program as base64.
    const text = atob(window.frostwhimWasm);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    module.wasmBinary = bytes;
  }
  window.Module = module;

  return {
    status,
    fail,
    // The page is wired; `then` is called once the program runs.
    wired(then) {
      wired = true;
      onRunning = then;
    },
    // The program has drawn its screen: the loading sign goes, the cursor comes.
    drawn() {
      if (drawn || status.state !== "running") return;
      drawn = true;
      rootEl.classList.add("started");
    },
  };
})();
