#!/usr/bin/env python3
"""Loads the viewer's example page in headless Chromium: the page must log nothing to the
console, and the viewer script must have run (it sizes the print sheet from the pages).
Exit 77 (skipped) when Chromium is not installed."""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    bundle = sys.argv[1]
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if browser is None:
        print("chromium not installed: skipped")
        return 77
    with tempfile.TemporaryDirectory() as profile:
        run = subprocess.run(
            [browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0",
             "--dump-dom", "file://" + os.path.join(os.path.abspath(bundle), "example.html")],
            capture_output=True, text=True, timeout=120)
    console = [line for line in run.stderr.splitlines() if ":CONSOLE" in line]
    failures = []
    if run.returncode != 0:
        failures.append("chromium exited with %d" % run.returncode)
    if console:
        failures.append("console messages:\n" + "\n".join(console))
    if "@page { size: 420pt 595pt; margin: 0; padding: 0; }" not in run.stdout:
        failures.append("the viewer script did not size the print sheet")
    for name in ("jx-pdf-viewer.css", "jx-pdf-viewer.min.js"):
        if not os.path.isfile(os.path.join(bundle, name)):
            failures.append("missing " + name)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
