// Boot: the run's state as the tests and the benchmark read it, the program's
// module for emscripten, and whatever keeps the program from starting, said
// on the page in words. The first part of the page's script, so that it
// listens before anything else can fail.
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).boot = (function () {
  // The program should be running this long after the page has loaded.
  const kLongestStartMs = 5000;
  const kWasm = "frostwhim.wasm";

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

  // A part of the page that does not arrive (frostwhim.js), or that arrives
  // but will not run whole: one of the site's scripts whose text is cut or
  // damaged stops at once with a syntax error (page.js itself cannot say
  // so: the program's script looks for it, program_check.js); this
  // script's own parts stopping in a browser that lacks what they need.
  const fileOf = (url) => decodeURIComponent(String(url || "").split(/[?#]/)[0].split("/").pop());
  window.addEventListener(
    "error",
    function (event) {
      const el = event.target;
      if (el && el.tagName === "SCRIPT") {
        fail(fileOf(el.src) + " could not be loaded.");
      } else if (el && el.tagName === "LINK") {
        stylesFailed(fileOf(el.href) + " could not be loaded.");
      } else if (event.filename && status.state === "loading") {
        const said = event.message ? " (" + event.message + ")" : "";
        if (fileOf(event.filename) === "frostwhim.js") fail("its program's script, frostwhim.js, is damaged" + said + ".");
        else if (!wired) fail("its script stopped before the page was ready" + said + ".");
      }
    },
    true
  );
  // The page's script has run, all of it that arrived: one cut short where
  // one of its parts ends runs without an error, and never wires the page.
  const pageScript = document.currentScript;
  if (pageScript && pageScript.src) {
    pageScript.addEventListener("load", function () {
      if (!wired) fail("its script, " + fileOf(pageScript.src) + ", is incomplete.");
    });
  }
  // The program's script has run (it asks for its wasm as it runs): one that
  // ran without asking was cut short where a statement ends.
  // One that did not arrive fired its error before this script listened, in
  // one engine: by the page's load event, every script has run or failed.
  const programScript = document.querySelector('script[src$="frostwhim.js"]');
  if (programScript) {
    let programLoaded = false;
    programScript.addEventListener("load", function () {
      programLoaded = true;
      if (!wasmAsked) fail("its program's script, frostwhim.js, is incomplete.");
    });
    window.addEventListener("load", function () {
      if (!programLoaded) fail(fileOf(programScript.src) + " could not be loaded.");
    });
  }

  // The styles: the screen is sized from them and the program waits for
  // them, and a page without them would be a jumble of the screen's layers,
  // so a stylesheet that does not come (or comes cut short: its last rule
  // is the sign that it is whole) is said in words instead. Inline in the
  // page in one file; linked after the screen on the site, where one engine
  // runs this script before they apply.
  const styleLink = document.querySelector('link[rel~="stylesheet"]');
  const styleWaiters = [];
  let stylesReady = false;
  const stylesWhole = () => getComputedStyle(rootEl).getPropertyValue("--styles-whole").trim() === "1";
  function stylesApplied() {
    if (!stylesReady && stylesWhole()) {
      stylesReady = true;
      while (styleWaiters.length) styleWaiters.shift()();
    }
    return stylesReady;
  }
  function stylesFailed(what) {
    if (!stylesApplied()) fail("its styles, " + what);
  }
  // A stylesheet that has settled without applying is missing or damaged.
  function stylesSettled() {
    if (!stylesApplied()) stylesFailed(fileOf(styleLink ? styleLink.href : "frostwhim.css") + " is missing or damaged.");
  }
  if (!stylesApplied()) {
    if (styleLink) {
      styleLink.addEventListener("load", stylesSettled);
      styleLink.addEventListener("error", stylesSettled);
      // It may have settled before this script ran.
      if (performance.getEntriesByName && performance.getEntriesByName(styleLink.href).length) {
        setTimeout(stylesSettled, 0);
      }
    }
    window.addEventListener("load", stylesSettled);
  }

  // The load event comes once the page's own files are in, not the
  // program's wasm, which may take its time on a slow network: the
  // program should be running this long after it unless its wasm is still
  // on its way (and then the sign says so).
  window.addEventListener("load", function () {
    setTimeout(function () {
      if (status.state !== "loading") return;
      if (!wasmComing) {
        fail("the program did not start (its files may be incomplete).");
        return;
      }
      const note = document.getElementById("loading");
      if (note) note.textContent = "Loading the greeting: its program, frostwhim.wasm, is still on its way…";
    }, kLongestStartMs);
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

  // The program's wasm, fetched by the page rather than by emscripten: by
  // a line in the head as the page arrives (in place of a preload, which
  // one engine fetches a second time for the page's own request), else
  // (a strict Content Security Policy refuses that line) here, as soon as
  // this script runs. Once a load (emscripten would ask again whenever
  // streaming compilation refused a host's type for it), and known to be
  // on its way while it is. Compiled from its bytes: it is small.
  // A host whose Content Security Policy lets scripts run but not compile
  // WebAssembly: its program is fine, the host must allow it. Two engines
  // refuse even the smallest module then; the third compiles that and
  // refuses only the program, saying why in its error.
  function wasmRefused(what) {
    if (/Content Security Policy|\bCSP\b/.test(what)) return true;
    try {
      new WebAssembly.Module(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
      return false;
    } catch (error) {
      return true;
    }
  }
  function wasmFailed(what) {
    if (wasmRefused(what)) {
      fail(
        "this site's Content Security Policy does not allow WebAssembly, which its program is.",
        "The host must allow 'wasm-unsafe-eval' (script-src 'self' 'wasm-unsafe-eval'); opening the page from another host may help."
      );
    } else {
      fail("its program, frostwhim.wasm, is missing or damaged (" + what + ").");
    }
  }
  const said = (error) => (error && error.message ? error.message : String(error));
  let wasmComing = false;
  let wasmBytes = null;
  if (embeddedWasm) {
    // The page in one file carries the program as base64.
    const text = atob(window.frostwhimWasm);
    const carried = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) carried[i] = text.charCodeAt(i);
    wasmBytes = Promise.resolve(carried);
  } else if (!failed) {
    wasmComing = true;
    const asked = window.frostwhimWasmFetch || fetch(kWasm, { credentials: "same-origin" });
    wasmBytes = asked.then(function (response) {
      if (!response.ok) throw new Error("the host answered " + response.status);
      return response.arrayBuffer();
    });
    wasmBytes.then(
      () => (wasmComing = false),
      function (error) {
        wasmComing = false;
        wasmFailed(said(error));
      }
    );
  }
  let wasmAsked = false;
  function instantiateWasm(imports, receive) {
    wasmAsked = true;
    if (failed || !wasmBytes) return {};
    wasmBytes
      .then((wasm) => WebAssembly.instantiate(wasm, imports))
      .then(function (result) {
        if (!failed) receive(result.instance, result.module);
      })
      .catch((error) => wasmFailed(said(error)));
    return {};
  }

  const module = {
    // Runs once the page's script has had its turn: a page whose script
    // stopped before it was wired (a part that throws in this browser), or
    // that failed, never starts its program.
    preRun: [
      function () {
        if (!wired) fail("its script stopped before the page was ready.");
        if (failed) {
          addRunDependency("never");
        } else if (!stylesApplied()) {
          addRunDependency("styles");
          styleWaiters.push(() => removeRunDependency("styles"));
        }
      },
    ],
    instantiateWasm,
    onRuntimeInitialized() {
      if (failed) return;
      status.state = "running";
      onRunning();
    },
    onAbort(what) {
      wasmFailed(String(what).replace(/^Aborted\((.*)\)$/, "$1"));
    },
    print() {},
    printErr(text) {
      console.warn(text);
    },
  };
  window.Module = module;

  return {
    status,
    fail,
    // Whether the page's styles apply by now; `then` is called once they do
    // (at once if they do).
    stylesApplied,
    whenStyled(then) {
      if (stylesApplied()) then();
      else styleWaiters.push(then);
    },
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
