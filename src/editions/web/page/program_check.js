// The first lines of the program's script (emscripten's --pre-js): the
// page's script, page.js, runs before it and sets up its module. Where it
// did not run (it did not arrive, or arrived cut short or damaged, which
// stops it before its first line; a strict Content Security Policy refuses
// the page's own word for it), this says so in place of the loading sign,
// and the program is not started.
if (!(window.frostwhimParts && window.frostwhimParts.boot)) {
  (function () {
    const note = document.getElementById("no-page-js");
    const loading = document.getElementById("loading");
    const message = document.getElementById("message");
    if (note && !document.documentElement.classList.contains("no-page-js")) {
      note.textContent = "The greeting could not start: its script, page.js, is missing or damaged.";
    }
    document.documentElement.classList.add("no-page-js");
    if (message) message.className = "failed";
    if (loading) loading.hidden = true;
    if (note) note.hidden = false;
  })();
  Module["instantiateWasm"] = function () {
    return {};
  };
}
