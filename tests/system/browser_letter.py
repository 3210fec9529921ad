#!/usr/bin/env python3
"""The demo letter's HTML, as a mailing writes it for the first sample record,
in headless Chromium at 800 px: its text, table and picture are there, the
picture is decoded, and nothing needs horizontal scrolling.

usage: browser_letter.py ZIRUR_SAVE TEMPLATE
Exits 77 (skipped) when Chromium is missing, unless CI=true.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp_browser import find_chromium  # noqa: E402

WIDTH = 800
FIELDS = "Anrede=Sehr geehrter Herr\nName=Zorez"

# Appended to a copy of the letter: after loading, the page writes what it
# measured into an element that --dump-dom prints.
PROBE = """<script>
window.addEventListener('load', function () {
  var img = document.images[0];
  var cells = Array.prototype.map.call(document.querySelectorAll('table td'),
                                       function (c) { return c.innerText.trim(); });
  var out = document.createElement('pre');
  out.id = 'qv-probe';
  out.textContent = JSON.stringify({
    text: document.body.innerText,
    rows: document.querySelectorAll('table tr').length,
    cells: cells,
    images: document.images.length,
    imageWidth: img ? img.naturalWidth : 0,
    imageComplete: img ? img.complete : false,
    scrollWidth: document.documentElement.scrollWidth
  });
  document.body.appendChild(out);
});
</script>
"""


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def probe(chromium, page, profile):
    result = subprocess.run(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
         "--no-first-run", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--user-data-dir=" + profile, "--window-size=%d,1000" % WIDTH,
         "--virtual-time-budget=5000", "--dump-dom", "file://" + page],
        capture_output=True, text=True, timeout=120)
    dom = result.stdout
    start = dom.find('<pre id="qv-probe">')
    if result.returncode != 0 or start < 0:
        fail("chromium printed no measurement (exit %d):\n%s" % (result.returncode,
                                                                  result.stderr[-2000:]))
    end = dom.find("</pre>", start)
    raw = dom[start + len('<pre id="qv-probe">'):end]
    return json.loads(raw.replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">")
                      .replace("&amp;", "&"))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    save, template = sys.argv[1], sys.argv[2]
    chromium = find_chromium()
    work = tempfile.mkdtemp(prefix="qv-browser-")
    try:
        letter = os.path.join(work, "Mailing_0_Zorez.html")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        run = subprocess.run([save, template, letter, FIELDS, "Zorez"], env=env,
                             capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            fail("zirur_save failed: " + run.stderr)
        with open(letter, encoding="utf-8") as f:
            html = f.read()
        page = os.path.join(work, "probe.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(html.replace("</body>", PROBE + "</body>") if "</body>" in html
                    else html + PROBE)
        seen = probe(chromium, page, os.path.join(work, "profile"))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    checks = [
        ("the filled salutation", "Sehr geehrter Herr Zorez," in seen["text"]),
        ("the closing", "Mit freundlichen Grüßen" in seen["text"]),
        ("the table's two rows", seen["rows"] == 2),
        ("the table's cells", seen["cells"] == ["Ihre Anfrage", "Bearbeitung", "Katalog 2026",
                                                 "Versand in zwei Werktagen"]),
        ("one decoded picture", seen["images"] == 1 and seen["imageWidth"] > 0
         and seen["imageComplete"]),
        ("no horizontal scrolling at %d px" % WIDTH, seen["scrollWidth"] <= WIDTH),
    ]
    failed = [name for name, ok in checks if not ok]
    for name, ok in checks:
        print(("ok: " if ok else "FAIL: ") + name)
    if failed:
        print("measured: " + json.dumps(seen, ensure_ascii=False))
        sys.exit(1)


if __name__ == "__main__":
    main()
