#!/usr/bin/python3
"""Puts the page together: web/page.html with web/page.css, web/page.js and
the worker's script (the converter's WebAssembly and glue, then
web/worker.js) inline, and a Content-Security-Policy that lets only those
two scripts and that style run and forbids every connection.

Usage: make_page.py CONVERTER_JS VERSION OUTPUT_HTML
"""
import base64
import hashlib
import pathlib
import sys

WEB = pathlib.Path(__file__).resolve().parent.parent / "web"
# Put before the worker's scripts: a binding of the script's own that hides
# the browser's fetch from all of them.
NO_FETCH = "const fetch = undefined;\n"


def digest(text):
    """The CSP source that allows exactly this inline text."""
    value = base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii")
    return f"'sha256-{value}'"


def main():
    converter, version, output = sys.argv[1:]
    style = (WEB / "page.css").read_text(encoding="utf-8")
    script = (WEB / "page.js").read_text(encoding="utf-8")
    # The worker's script sees no fetch: it makes no connection, and the
    # converter's loader, which would first fetch its embedded WebAssembly
    # from a data: address, then decodes the text itself at once.  (The
    # fetch would only be refused by the page's policy, and browsers report
    # that refusal, Firefox as an error, before the loader falls back.)
    worker = (NO_FETCH + pathlib.Path(converter).read_text(encoding="utf-8") + "\n" +
              (WEB / "worker.js").read_text(encoding="utf-8"))
    # The worker's text stays inert inside the page; no "</script" may end
    # it early (in the scripts it could only be inside a string).
    for name, text in (("worker", worker), ("page.js", script)):
        if "</script" in text.lower():
            sys.exit(f"make_page.py: {name} holds </script")
    # No connection of any kind (connect-src, and default-src for whatever
    # has no rule of its own: fonts, media, frames, manifests); the page's
    # own script and style only, by hash; the worker made from a Blob of
    # its text; WebAssembly compiled; the export saved from a Blob.
    csp = "; ".join([
        "default-src 'none'",
        "connect-src 'none'",
        f"script-src {digest(script)} 'wasm-unsafe-eval'",
        f"style-src {digest(style)}",
        "worker-src blob:",
        "img-src 'none'",
        "form-action 'none'",
        "base-uri 'none'",
    ])
    page = (WEB / "page.html").read_text(encoding="utf-8")
    for mark, text in (("@CSP@", csp), ("@VERSION@", version), ("@STYLE@", style),
                       ("@WORKER@", worker), ("@SCRIPT@", script)):
        page = page.replace(mark, text)
    pathlib.Path(output).write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
