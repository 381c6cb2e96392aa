// The card maker's form (card.html): the sender types the three texts, the
// program draws the card on the screen above as they type, and the form
// gives the link to send (the texts in its fragment, which a browser never
// sends to a server) and the greeting in one file with the card inside,
// which needs no fragment and plays from disk. A file of the site, loaded
// only by the maker's page; card.js takes it up when the program asks.
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).cardForm = function createCardForm({ rootEl }) {
  const $ = (id) => document.getElementById(id);
  const formEl = $("card-form");
  const fieldEls = { to: $("card-to"), from: $("card-from"), say: $("card-say") };
  const linkEl = $("card-link");
  const copyEl = $("card-copy");
  const downloadEl = $("card-download");
  const noteEl = $("card-note");
  // Where the greeting in one file carries a card: the maker writes the
  // hex digits of its query between the quotes.
  const kCarried = 'window.frostwhimCard = "";';
  const kOneFile = "frostwhim.html";
  const kDownloadName = "frostwhim-card.html";
  const encoder = new TextEncoder();
  rootEl.classList.add("card-maker");

  // The form's keys are its own: the page's keys (the show's answer, its
  // Ctrl-C) never see them.
  for (const type of ["keydown", "keypress", "keyup"]) formEl.addEventListener(type, (event) => event.stopPropagation());
  formEl.addEventListener("submit", (event) => event.preventDefault());

  const texts = () => ({ to: fieldEls.to.value, from: fieldEls.from.value, say: fieldEls.say.value });
  // A lone surrogate (half of a character, pasted) would not encode.
  const wellFormed = (text) =>
    Array.from(text, (c) => (c.length === 1 && c >= "\uD800" && c <= "\uDFFF" ? "\uFFFD" : c)).join("");
  function query() {
    const given = texts();
    return Object.keys(fieldEls)
      .filter((name) => given[name].trim() !== "")
      .map((name) => name + "=" + encodeURIComponent(wellFormed(given[name])))
      .join("&");
  }

  function say(text) {
    noteEl.textContent = text;
  }

  let changedSinceRead = true;
  let waiter = null;
  function update() {
    const asked = query();
    linkEl.value = asked ? new URL("./#" + asked, location.href).href : "";
    copyEl.disabled = downloadEl.disabled = !asked;
    say("");
    changedSinceRead = true;
    if (waiter) {
      const wake = waiter;
      waiter = null;
      wake();
    }
  }
  formEl.addEventListener("input", update);
  update();

  copyEl.addEventListener("click", async function () {
    try {
      await navigator.clipboard.writeText(linkEl.value);
      say("The link is copied.");
    } catch (e) {
      linkEl.select();
      say("Copy the selected link (Ctrl+C).");
    }
  });

  downloadEl.addEventListener("click", async function () {
    const asked = query();
    if (!asked) return;
    let page;
    try {
      const response = await fetch(kOneFile, { credentials: "same-origin" });
      if (!response.ok) throw new Error("the host answered " + response.status);
      page = await response.text();
    } catch (error) {
      say("The greeting in one file could not be fetched (" + (error && error.message ? error.message : String(error)) + ").");
      return;
    }
    if (page.split(kCarried).length !== 2) {
      say("The greeting in one file on this site has no place for a card.");
      return;
    }
    const hex = Array.from(encoder.encode(asked), (byte) => byte.toString(16).padStart(2, "0")).join("");
    const file = new Blob([page.replace(kCarried, () => 'window.frostwhimCard = "' + hex + '";')], { type: "text/html" });
    const url = URL.createObjectURL(file);
    const link = document.createElement("a");
    link.href = url;
    link.download = kDownloadName;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    say("Downloaded as " + kDownloadName + ": send it as it is; it plays opened from disk.");
  });

  return {
    texts() {
      changedSinceRead = false;
      return texts();
    },
    // Once the texts have changed since they were last read.
    changed() {
      if (changedSinceRead) return Promise.resolve();
      return new Promise((wake) => (waiter = wake));
    },
  };
};
