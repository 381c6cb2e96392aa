// The sender's card: its three texts as the page was opened with them (the
// link's fragment, #to=...&from=...&say=..., or carried in the page in one
// file by the card maker), handed to the program as UTF-8 bytes, which
// maps them to the PC's characters and draws the card; and the hold: the
// card stays until the receiver presses a key or taps. The texts are the
// sender's, so untrusted: they are read once, as the page starts, and go
// nowhere but into the program's memory; never into the page's HTML, an
// attribute, an address or a file name. On the card maker's page (the
// part `cardForm`, from card_form.js) they come from its form instead.
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).card = function createCard({
  parts, rootEl, statusEl, displayEl, stopEl,
}) {
  const kFields = ["to", "from", "say"];
  // Far more than the card holds, so that the program cuts the text at a
  // word of its own; little enough that a huge fragment costs nothing.
  const kLongestText = 8192;
  const encoder = new TextEncoder();

  // A text as the program takes it: well-formed (a lone surrogate would
  // not encode) and composed, so that an accent typed apart stays on its
  // letter.
  function tidy(text) {
    text = String(text || "").slice(0, kLongestText);
    try {
      return text.normalize("NFC");
    } catch (e) {
      return text;
    }
  }

  // Percent-escapes that do not decode are kept as they are written, and
  // bytes that are no UTF-8 become U+FFFD, by URLSearchParams itself; it
  // never throws.
  function fromQuery(query) {
    const params = new URLSearchParams(query.replace(/^#/, ""));
    const texts = {};
    for (const name of kFields) texts[name] = tidy(params.get(name));
    return texts;
  }

  // What a page in one file carries: the query's UTF-8 as hex digits, which
  // nothing in a script can take for anything but a string.
  function fromCarried(hex) {
    if (typeof hex !== "string" || !/^(?:[0-9a-f]{2})+$/.test(hex)) return null;
    const bytes = new Uint8Array(hex.length / 2);
    for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
    return fromQuery(new TextDecoder("utf-8").decode(bytes));
  }

  // Read once, now: a fragment changed later (by the page's visitor, or by
  // a page that framed this one) changes nothing.
  const opened = fromCarried(window.frostwhimCard) || fromQuery(location.hash || "");

  let form = null;
  function maker() {
    if (!form && parts.cardForm) form = parts.cardForm({ rootEl });
    return form;
  }

  function texts() {
    const making = maker();
    if (!making) return opened;
    const typed = making.texts();
    const tidied = {};
    for (const name of kFields) tidied[name] = tidy(typed[name]);
    return tidied;
  }

  // ---- the hold ------------------------------------------------------------
  let holding = null; // wakes the program

  function isBreakKey(event) {
    return event.ctrlKey && (event.key === "c" || event.key === "C" || event.key === "Pause" ||
      event.key === "Cancel" || event.code === "Pause");
  }

  function open() {
    if (!holding) return;
    const wake = holding;
    holding = null;
    statusEl.textContent = "";
    wake();
  }

  // Before every other listener: the key that opens the card is not typed
  // at the prompt. A Ctrl-C or Ctrl-Break goes on as well, and ends the run
  // as it would the show.
  window.addEventListener(
    "keydown",
    function (event) {
      if (!holding) return;
      if (["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "Dead", "Process"].includes(event.key)) return;
      if (event.isComposing || event.keyCode === 229) return;
      if (isBreakKey(event)) {
        // Once the keys' own handler has asked for the break: the program
        // goes on as soon as it is woken, and must find it asked.
        setTimeout(open, 0);
        return;
      }
      event.preventDefault();
      event.stopImmediatePropagation();
      open();
    },
    true
  );
  // A tap or a click opens it too, but not one on the page's own controls
  // (Stop apart, which ends the run).
  document.addEventListener("click", function (event) {
    if (!holding) return;
    const on = event.target;
    if (on === stopEl || displayEl.contains(on) || !(on.closest && on.closest("a, button, input, label, textarea"))) open();
  });

  return {
    // The program's calls.
    text(which, heap, into, capacity) {
      const text = texts()[kFields[which]] || "";
      return encoder.encodeInto(text, heap.subarray(into, into + capacity)).written;
    },
    makesCards: () => maker() !== null,
    hold() {
      return new Promise(function (wake) {
        holding = wake;
        const touch = window.matchMedia && window.matchMedia("(hover: none) and (pointer: coarse)").matches;
        statusEl.textContent = touch ? "A card for you. Tap the screen to open it." : "A card for you. Press a key or click to open it.";
      });
    },
    changed: () => maker().changed(),
  };
};
