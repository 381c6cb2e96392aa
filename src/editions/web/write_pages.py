#!/usr/bin/env python3
"""Writes the greeting's page from the page's template and the one list of
its script's parts (in the order they run):

- SITE_DIR/page.js, the page's script: the parts one after the other, as
  they are (one file, so that the site costs no more requests for being
  written in parts);
- SITE_DIR/index.html, the site's page: the program's wasm asked for by a
  line of script in the head (not a preload, which one engine fetches a
  second time for the page's own request; where a strict Content Security
  Policy refuses that line, page.js asks as soon as it runs), page.js and
  then the program's frostwhim.js linked (deferred), the stylesheet linked
  after the screen;
- SITE_DIR/frostwhim.html, the greeting in one file, for opening from disk
  or sending as an attachment: the styles inline where the site links them,
  the scripts inline at the end of the body, the program as base64 (handed
  to the page's script, which compiles it) and the worker's script as text,
  and an empty place for a sender's card (which the card maker fills);
- SITE_DIR/card.html, the card maker's page: the site's page with the form
  of PAGE_DIR/card_form.html below the screen and its script, card_form.js,
  after the page's.

Each placeholder of the template (@NAME@ on a line of its own) is replaced
by its part of the page, an empty part taking its line with it.

usage: write_pages.py TEMPLATE PAGE_DIR SITE_DIR WORKER_SCRIPT PART..."""
import base64
import json
import os
import sys

PLACEHOLDERS = ("@WASM_FETCH@", "@SCRIPTS@", "@STYLES@", "@INLINE_SCRIPTS@", "@CARD@")
SCRIPT = "page.js"
STYLESHEET = "frostwhim.css"
PROGRAM = "frostwhim.js"
WASM = "frostwhim.wasm"
CARD_FORM = "card_form.html"
CARD_SCRIPT = "card_form.js"
# Where the site's page tells of the card maker (the page in one file has
# no maker beside it).
CARD_LINK = '<p id="make-card"><a href="card.html">Make a card</a> to send this greeting with your own words.</p>\n'
# The place the card maker fills with the hex digits of a card's query.
CARD_CARRIED = 'window.frostwhimCard = "";'


def fill(template, parts):
    """The template with each placeholder's line replaced by its part."""
    for name in PLACEHOLDERS:
        line = name + "\n"
        if template.count(line) != 1:
            sys.exit("write_pages.py: the template needs %s once, on a line of its own" % name)
        template = template.replace(line, parts[name])
    return template


def joined(page_dir, parts):
    texts = []
    for name in parts:
        text = open(os.path.join(page_dir, name), encoding="utf-8").read()
        # A part that does not end its last statement would run into the next.
        if not text.rstrip().endswith(";"):
            sys.exit("write_pages.py: %s does not end with a semicolon" % name)
        texts.append("// ---- %s\n%s" % (name, text))
    return "\n".join(texts)


def inline_script(text):
    # "</script" inside a script would end it early.
    return "<script>" + text.replace("</script", "<\\/script") + "</script>\n"


def site_page(template, card=CARD_LINK, card_script=""):
    return fill(template, {
        # Not from a file (no fetch there), nor where the page is about to be
        # sent on to its folder's address (the head's first script), where
        # the wasm's address would be wrong.
        "@WASM_FETCH@": ('<script>if (location.protocol !== "file:" && /(\\/|\\.html?)$/.test(location.pathname)) '
                         '(window.frostwhimWasmFetch = fetch("%s", { credentials: "same-origin" })).catch(() => {});</script>\n'
                         % WASM),
        # Should the page's script not arrive, its own attribute says so
        # (where the host allows it); the script itself watches the program's.
        "@SCRIPTS@": ('<script src="%s" defer onerror="document.documentElement.className+=\' no-page-js\'"></script>\n'
                      '%s<script src="%s" defer></script>\n'
                      % (SCRIPT, card_script and '<script src="%s" defer></script>\n' % card_script, PROGRAM)),
        "@STYLES@": '<link rel="stylesheet" href="%s">\n' % STYLESHEET,
        "@INLINE_SCRIPTS@": "",
        "@CARD@": card,
    })


def card_page(template, page_dir):
    form = open(os.path.join(page_dir, CARD_FORM), encoding="utf-8").read()
    page = site_page(template, form, CARD_SCRIPT)
    return page.replace("<title>Frostwhim</title>", "<title>Make a card: Frostwhim</title>", 1)


def one_file_page(template, site, worker):
    read = lambda name: open(os.path.join(site, name), encoding="utf-8").read()
    wasm = base64.b64encode(open(os.path.join(site, WASM), "rb").read()).decode("ascii")
    carried = "window.frostwhimWasm = %s;\nwindow.frostwhimSleeper = %s;\n%s" % (
        json.dumps(wasm), json.dumps(read(worker)), CARD_CARRIED)
    return fill(template, {
        "@WASM_FETCH@": "",
        "@SCRIPTS@": "",
        "@STYLES@": "<style>\n" + read(STYLESHEET) + "</style>\n",
        "@INLINE_SCRIPTS@": "".join(inline_script(text) for text in (carried, read(SCRIPT), read(PROGRAM))),
        "@CARD@": "",
    })


def write(path, text):
    with open(path + ".part", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".part", path)


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    template_path, page_dir, site, worker, parts = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
    template = open(template_path, encoding="utf-8").read()
    write(os.path.join(site, SCRIPT), joined(page_dir, parts))
    write(os.path.join(site, "index.html"), site_page(template))
    write(os.path.join(site, "frostwhim.html"), one_file_page(template, site, worker))
    write(os.path.join(site, "card.html"), card_page(template, page_dir))


if __name__ == "__main__":
    main()
