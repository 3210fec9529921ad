#!/usr/bin/env python3
"""Letters' HTML against their PDF's first page, line by line, in headless
Chromium.

Each letter is saved as the harness saves a record (zirur_save, the same
field values), as PDF and as HTML. The HTML is shown at the page's width; the
browser's words (Range rectangles of each character) and the PDF's
(pdftotext -bbox) are grouped into lines by one rule on both sides: words on
one row, parted where the gap passes GAP px (a tab's jump). Leader-only
words (dots, dashes, underscores) are left out on both sides, as the HTML
draws leaders as borders. A PDF line matches when the HTML has a line with
its text, in the same order, whose left and right edges lie within TOLERANCE
px of its own.

Checked per letter: the share of matching lines reaches its least share; no
horizontal scrolling at 360 and 1,200 px; every family the browser drew text
with is one the PDF embeds and one of the project's installed fonts; the
HTML holds no construct mail clients strip (script, external style sheet,
<style>, position).

usage: browser_lines.py ZIRUR_SAVE ROOT [--report] [NAME ...]
  --report  prints each line pair and never fails on the shares (for tuning)
Exits 77 (skipped) when Chromium is missing, unless CI=true.
"""
import difflib
import html.parser
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp_browser import Browser, find_chromium  # noqa: E402

TOLERANCE = 3.0  # px
GAP = 24.0  # px: wider than any justified space of a letter, narrower than a tab's jump
PX_PER_PT = 96 / 72
FIELDS = "Anrede=Sehr geehrter Herr\nName=Zorez"

# (name, file under ROOT, least share of matching lines, known fault): a
# letter with a known fault must fail, and says so; once it passes, the
# fault is gone and its mark must go too.
LETTERS = [
    ("demo letter", "app/demo/Mailing_Template.rtf", 0.9, None),
    ("invoice with a table", "bench/fidelity/letters/rechnung-lo-de.rtf", 0.9, None),
    ("tab stops and leaders", "tests/data/zirur/letters/letter_tabs.rtf", 0.9, None),
    ("pandoc letter", "bench/fidelity/letters/angebot-pandoc-de.rtf", 0.9, None),
    ("two-column address block", "tests/data/zirur/letters/letter_address_columns.rtf", 0.9,
     None),
    ("Word invoice", "bench/fidelity/letters/invoice-word-en.rtf", 0.9, None),
    ("order confirmation", "bench/fidelity/letters/order-confirmation-en.rtf", 0.9, None),
    ("payment reminder", "bench/fidelity/letters/zahlungserinnerung-de.rtf", 0.9, None),
    ("Word invoice (German)", "bench/fidelity/letters/rechnung-word-de.rtf", 0.9, None),
    ("offer", "bench/fidelity/letters/angebot-de.rtf", 0.9, None),
]

# The families scripts/install-deps.sh installs (fonts-liberation2,
# fonts-crosextra-carlito, fonts-crosextra-caladea, fonts-wqy-microhei,
# fonts-dejavu-core).
INSTALLED = {"Liberation Sans", "Liberation Serif", "Liberation Mono", "Liberation Sans Narrow",
             "Carlito", "Caladea", "WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono",
             "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}

LEADER = re.compile(r"^[.\-_·=…‧]+$")

# The browser's words: the rectangle of each character, joined while they
# touch on one row (across elements, as a PDF's glyph runs are).
MEASURE = r"""
(function () {
  var words = [], word = null;
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  var range = document.createRange();
  function end() { if (word) words.push(word); word = null; }
  for (var node = walker.nextNode(); node; node = walker.nextNode()) {
    var text = node.data;
    for (var i = 0; i < text.length; ++i) {
      var c = text[i];
      if (/\s/.test(c)) { end(); continue; }
      var n = (c.charCodeAt(0) >= 0xd800 && c.charCodeAt(0) < 0xdc00) ? 2 : 1;
      range.setStart(node, i);
      range.setEnd(node, i + n);
      var rects = range.getClientRects();
      if (!rects.length || rects[0].width === 0) { i += n - 1; continue; }
      var r = rects[0];
      var ch = text.substr(i, n);
      i += n - 1;
      if (word && Math.abs(r.bottom - word.b) < 2 && r.left - word.r < 1 &&
          r.left - word.r > -1) {
        word.t += ch; word.r = r.right;
      } else {
        end();
        word = {t: ch, l: r.left + scrollX, r: r.right + scrollX,
                y: r.top + scrollY, b: r.bottom, h: r.height};
      }
    }
  }
  end();
  return words.map(function (w) { return [w.t, w.l, w.r, w.y, w.y + w.h]; });
})()
"""

SCROLL = "[document.documentElement.scrollWidth, window.innerWidth]"


def run(command, what):
    result = subprocess.run(command, capture_output=True, text=True, timeout=120,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (what, result.stderr.strip()))
    return result.stdout


def lines_of(words):
    """Words (text, left, right, top, bottom) grouped into lines, top to bottom."""
    words = [w for w in words if not LEADER.match(w[0])]
    words.sort(key=lambda w: ((w[3] + w[4]) / 2, w[1]))
    rows, row = [], []
    for w in words:
        middle = (w[3] + w[4]) / 2
        if row and abs(middle - row[0][5]) > max(3.0, (row[0][4] - row[0][3]) / 3):
            rows.append(row)
            row = []
        row.append(tuple(w) + (row[0][5] if row else middle,))
    if row:
        rows.append(row)
    lines = []
    for row in rows:
        row.sort(key=lambda w: w[1])
        line = [row[0]]
        for w in row[1:]:
            if w[1] - line[-1][2] > GAP:
                lines.append(line)
                line = []
            line.append(w)
        lines.append(line)
    return [(" ".join(w[0] for w in line), line[0][1], max(w[2] for w in line),
             line[0][5]) for line in lines]


def pdf_words(pdf, folder):
    out = os.path.join(folder, "bbox.html")
    run(["pdftotext", "-f", "1", "-l", "1", "-bbox", pdf, out], "pdftotext")
    root = ET.parse(out).getroot()
    words = []
    for element in root.iter():
        if element.tag.endswith("page"):
            size = (float(element.get("width")) * PX_PER_PT,
                    float(element.get("height")) * PX_PER_PT)
        if element.tag.endswith("word") and element.text:
            words.append((element.text, float(element.get("xMin")) * PX_PER_PT,
                          float(element.get("xMax")) * PX_PER_PT,
                          float(element.get("yMin")) * PX_PER_PT,
                          float(element.get("yMax")) * PX_PER_PT))
    return words, size


def pdf_families(pdf):
    listing = run(["pdffonts", pdf], "pdffonts").splitlines()[2:]
    names = set()
    for row in listing:
        name = row.split()[0]
        name = name.split("+", 1)[-1]
        names.add(re.sub(r"[-,].*$", "", name))
    return names


# Style declarations mail clients drop or refuse (docs/mail-html.md).
STRIPPED_STYLES = [
    ("position", r"(^|;)\s*position\s*:"),
    ("float", r"(^|;)\s*float\s*:"),
    ("flex or grid layout", r"(^|;)\s*display\s*:\s*(inline-)?(flex|grid)"),
    ("@import", r"@import"),
    ("an external resource", r"url\("),
]


class StrippedConstructs(html.parser.HTMLParser):
    """What mail clients commonly strip or refuse, found in the HTML."""

    def __init__(self):
        super().__init__()
        self.found = []

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag in ("script", "style", "iframe", "object", "embed", "form"):
            self.found.append("<%s>" % tag)
        if tag == "link":
            self.found.append("<link rel=%s>" % attributes.get("rel"))
        if tag == "img" and not (attributes.get("src") or "").startswith("data:"):
            self.found.append("a picture loaded from elsewhere")
        for name, value in attrs:
            if name.startswith("on"):
                self.found.append("%s attribute on <%s>" % (name, tag))
        style = attributes.get("style") or ""
        for what, pattern in STRIPPED_STYLES:
            if re.search(pattern, style):
                self.found.append("%s in the style of <%s>" % (what, tag))


def compare(pdf_lines, html_lines):
    """Pairs (pdf line, html line or None, edges match) in the PDF's order."""
    key = [t for t, *_ in pdf_lines]
    matcher = difflib.SequenceMatcher(None, key, [t for t, *_ in html_lines], autojunk=False)
    paired = {}
    for block in matcher.get_matching_blocks():
        for k in range(block.size):
            paired[block.a + k] = block.b + k
    used = set(paired.values())
    # A line the order did not pair (a footer, a cell read in another order)
    # takes the nearest unused line with its text.
    for i, line in enumerate(pdf_lines):
        if i in paired:
            continue
        same = [j for j, h in enumerate(html_lines) if h[0] == line[0] and j not in used]
        if same:
            j = min(same, key=lambda j: abs(html_lines[j][1] - line[1]))
            paired[i] = j
            used.add(j)
    result = []
    for i, line in enumerate(pdf_lines):
        other = html_lines[paired[i]] if i in paired else None
        ok = other is not None and abs(other[1] - line[1]) <= TOLERANCE and \
            abs(other[2] - line[2]) <= TOLERANCE
        result.append((line, other, ok))
    return result


def check_letter(browser, save, path, folder, report):
    """Failures of one letter, and its share of matching lines."""
    pdf = os.path.join(folder, "letter.pdf")
    page = os.path.join(folder, "letter.html")
    run([save, path, pdf, FIELDS, "Zorez"], "zirur_save (PDF)")
    run([save, path, page, FIELDS, "Zorez"], "zirur_save (HTML)")
    words, (width, _) = pdf_words(pdf, folder)
    pdf_lines = lines_of(words)
    failures = []

    with open(page, encoding="utf-8") as f:
        parser = StrippedConstructs()
        parser.feed(f.read())
    failures += ["the HTML holds " + what for what in sorted(set(parser.found))]

    browser.open("file://" + page, round(width))
    html_lines = lines_of(browser.evaluate(MEASURE))
    pairs = compare(pdf_lines, html_lines)
    matched = sum(ok for *_, ok in pairs)
    share = matched / len(pairs) if pairs else 0.0
    if report:
        for line, other, ok in pairs:
            print("  %s %-60.60s pdf %6.1f..%6.1f  html %s" % (
                "ok" if ok else "--", line[0], line[1], line[2],
                "%6.1f..%6.1f" % (other[1], other[2]) if other else "(none)"))

    used = browser.used_fonts()
    embedded = pdf_families(pdf)
    for family in sorted(used):
        if family not in INSTALLED:
            failures.append("the browser drew text with %s, not one of the project's fonts"
                            % family)
        elif family.replace(" ", "") not in embedded:
            failures.append("the browser drew text with %s, which the PDF does not embed (%s)"
                            % (family, ", ".join(sorted(embedded))))
    for view in (360, 1200):
        browser.resize(view)
        scroll, inner = browser.evaluate(SCROLL)
        if scroll > inner:
            failures.append("scrolls sideways at %d px (%d px wide)" % (view, scroll))
    return failures, share, matched, len(pairs)


def main():
    args = [a for a in sys.argv[1:] if a != "--report"]
    report = "--report" in sys.argv
    if len(args) < 2:
        print(__doc__)
        sys.exit(2)
    save, root, only = args[0], args[1], args[2:]
    chromium = find_chromium()
    failed = False
    with tempfile.TemporaryDirectory(prefix="qv-lines-") as work:
        browser = Browser(chromium, os.path.join(work, "profile"))
        try:
            for n, (name, relative, least, known) in enumerate(LETTERS):
                if only and not any(o in name or o in relative for o in only):
                    continue
                folder = os.path.join(work, str(n))
                os.mkdir(folder)
                if report:
                    print("%s (%s)" % (name, relative))
                try:
                    failures, share, matched, total = check_letter(
                        browser, save, os.path.join(root, relative), folder, report)
                except RuntimeError as error:  # the letter could not be saved
                    failures, share, matched, total = [str(error)], 0.0, 0, 0
                if share < least and not report:
                    failures.append("%d of %d lines match the PDF (%.0f %%, at least %.0f %% "
                                    "wanted)" % (matched, total, 100 * share, 100 * least))
                verdict = "FAIL" if failures else "ok"
                if known and not report:
                    verdict = "known fault" if failures else "FAIL (passes now: drop its mark)"
                print("%s %s: %d/%d lines match (%.1f %%)" % (verdict, name, matched, total,
                                                           100 * share))
                for failure in failures:
                    print("    " + failure)
                if known:
                    print("    known: " + known)
                failed = failed or verdict.startswith("FAIL")
        finally:
            browser.close()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
