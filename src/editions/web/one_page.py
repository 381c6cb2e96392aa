#!/usr/bin/env python3
"""Writes the greeting as one self-contained HTML file from the built site:
the styles, the scripts, the worker's script and the program (as base64) all
inside, so that it plays opened from disk or as an e-mail attachment.

usage: one_page.py SITE_DIR OUTPUT"""
import base64
import os
import re
import sys


def script(text):
    # "</script" inside a script would end it early.
    return "<script>" + text.replace("</script", "<\\/script") + "</script>\n"


def main():
    site, output = sys.argv[1], sys.argv[2]
    read = lambda name: open(os.path.join(site, name), encoding="utf-8").read()
    html = read("index.html")
    wasm = base64.b64encode(open(os.path.join(site, "frostwhim.wasm"), "rb").read()).decode("ascii")
    html, n_preload = re.subn(r'<link rel="preload"[^>]*>\n', "", html)
    html, n_css = re.subn(r'<!--[^>]*-->\n<link rel="stylesheet" href="frostwhim.css">',
                          lambda _: "<style>\n" + read("frostwhim.css") + "</style>", html)
    html, n_scripts = re.subn(r'<script src="[^"]*"[^>]*></script>\n', "", html)
    if (n_preload, n_css, n_scripts) != (1, 1, 2):
        sys.exit("one_page.py: index.html is not laid out as expected")
    scripts = (script("window.frostwhimWasm = %r;\nwindow.frostwhimSleeper = %s;"
                      % (wasm, repr_js(read("sleeper.js"))))
               + script(read("page.js")) + script(read("frostwhim.js")))
    html = html.replace("</body>", scripts + "</body>")
    with open(output + ".part", "w", encoding="utf-8") as f:
        f.write(html)
    os.replace(output + ".part", output)


def repr_js(text):
    import json
    return json.dumps(text)


if __name__ == "__main__":
    main()
