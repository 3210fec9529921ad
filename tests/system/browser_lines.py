#!/usr/bin/env python3
"""Letters' HTML against their PDF's first page, line by line, in headless
Chromium; and every fixture and corpus file's HTML on a narrow and a wide
screen.

Each letter is saved as the harness saves a record (zirur_save, the same
field values), as PDF and as HTML. The HTML is shown at the page's width; the
browser's words (Range rectangles of each character) and the PDF's
(pdftotext -bbox) are grouped into lines by one rule on both sides: words on
one row, parted where the gap passes GAP px (a tab's jump). Leader-only
words (dots, dashes, underscores) are left out on both sides, as the HTML
draws leaders as borders. A PDF line matches when the HTML has a line with
its text, in the same order, whose left and right edges lie within TOLERANCE
px of its own.

Checked per letter: the share of matching lines reaches its least share;
lines the PDF sets on one row (the cells of a table row, the columns of an
address block) stand on one row in the HTML too; no horizontal scrolling at
360 and 1,200 px; every family the browser drew text with is one the PDF
embeds and one of the project's installed fonts; the HTML holds no
construct mail clients strip (script, external style sheet, <style>,
position).

Checked per file of the folders in GROUPS (fixtures, documents of other
programs, the shared RTF corpus): no horizontal scrolling at 360 and
1,200 px and nothing mail clients strip. A file the reader refuses is
skipped with its reason; the corpus is skipped when it is missing, unless
CI=true.

usage: browser_lines.py ZIRUR_SAVE ROOT [--corpus DIR] [--report] [--lines] [NAME ...]
  --corpus DIR  the shared RTF corpus (default: $QV_RTF_CORPUS, else ROOT/../shared/rtf-corpus)
  --report      prints each line pair and never fails on the shares (for tuning)
  --lines       also compares the lines of each file of the groups with its PDF and
                prints the share that matches per file and per group; the files of
                the held-out groups that are not letters of the table are the
                held-out figure (never fails on the shares)
  NAME          only the letters and files whose name or path holds one of them
Exits 77 (skipped) when Chromium is missing, unless CI=true.
"""
import argparse
import difflib
import glob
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
    ("nested tables and tab stops in cells", "tests/data/zirur/letters/letter_nested_table.rtf",
     0.9, None),
]

# The folders whose every file (.rtf, .rvf) is checked on a narrow and a wide
# screen: (name, folder under ROOT, or None for the shared corpus; held
# out: no line of it was tuned on, save the letters above).
GROUPS = [
    ("demo letter", "app/demo", False),
    ("fidelity letters", "bench/fidelity/letters", False),
    ("fixtures", "tests/data/zirur", True),
    ("documents of other programs", "tests/data/realdocs", True),
    ("shared corpus", None, True),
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


REFUSED = 3  # zirur_save's exit code when the library refuses to load the file


class Refused(Exception):
    """The reader refused the file; its reason is the message."""


def run(command, what):
    result = subprocess.run(command, capture_output=True, text=True, timeout=120,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if result.returncode == REFUSED:
        reason = [line for line in result.stderr.splitlines() if line.startswith("zirur_save:")]
        raise Refused((reason or [result.stderr.strip()])[-1].split("zirur_save: ", 1)[-1])
    if result.returncode != 0:
        raise RuntimeError("%s failed (exit code %d): %s" % (what, result.returncode,
                                                             result.stderr.strip()))
    return result.stdout


def save(zirur_save, path, output):
    run([zirur_save, path, output, FIELDS, "Zorez"], "zirur_save (%s)" % output.rsplit(".")[-1])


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


def rows_parted(pairs):
    """Lines the PDF sets on one row whose HTML lines stand apart: each pair
    once, as a failure."""
    found = []
    placed = [(line, other) for line, other, _ in pairs if other is not None]
    for i, (a, a_html) in enumerate(placed):
        for b, b_html in placed[i + 1:]:
            # lines_of gives every line of a row that row's height
            if a[3] == b[3] and abs(a_html[3] - b_html[3]) > TOLERANCE:
                found.append("\"%s\" and \"%s\" share a row in the PDF, not in the HTML "
                             "(%.1f px apart)" % (a[0][:30], b[0][:30], b_html[3] - a_html[3]))
    return found


def stripped(page):
    """What the HTML file holds that mail clients strip, as failures."""
    with open(page, encoding="utf-8") as f:
        parser = StrippedConstructs()
        parser.feed(f.read())
    return ["the HTML holds " + what for what in sorted(set(parser.found))]


def scrolling(browser):
    """The widths at which the page open in the browser scrolls sideways, as failures."""
    failures = []
    for view in (360, 1200):
        browser.resize(view)
        scroll, inner = browser.evaluate(SCROLL)
        if scroll > inner:
            failures.append("scrolls sideways at %d px (%d px wide)" % (view, scroll))
    return failures


def compare_lines(browser, zirur_save, path, folder, report):
    """The document saved as PDF and HTML, the HTML open at the page's width:
    the pairs of lines (compare), and the paths of both files."""
    pdf = os.path.join(folder, "letter.pdf")
    page = os.path.join(folder, "letter.html")
    save(zirur_save, path, pdf)
    save(zirur_save, path, page)
    words, (width, _) = pdf_words(pdf, folder)
    browser.open("file://" + page, round(width))
    pairs = compare(lines_of(words), lines_of(browser.evaluate(MEASURE)))
    if report:
        for line, other, ok in pairs:
            print("  %s %-60.60s pdf %6.1f..%6.1f  html %s" % (
                "ok" if ok else "--", line[0], line[1], line[2],
                "%6.1f..%6.1f" % (other[1], other[2]) if other else "(none)"))
    return pairs, pdf, page


def check_letter(browser, zirur_save, path, folder, report):
    """Failures of one letter, and its share of matching lines."""
    pairs, pdf, page = compare_lines(browser, zirur_save, path, folder, report)
    matched = sum(ok for *_, ok in pairs)
    share = matched / len(pairs) if pairs else 0.0
    failures = stripped(page) + rows_parted(pairs)
    used = browser.used_fonts()
    embedded = pdf_families(pdf)
    for family in sorted(used):
        if family not in INSTALLED:
            failures.append("the browser drew text with %s, not one of the project's fonts"
                            % family)
        elif family.replace(" ", "") not in embedded:
            failures.append("the browser drew text with %s, which the PDF does not embed (%s)"
                            % (family, ", ".join(sorted(embedded))))
    failures += scrolling(browser)
    return failures, share, matched, len(pairs)


def check_file(browser, zirur_save, path, folder, lines, report):
    """Failures of one file of a group, and its matching and compared lines
    (0, 0 unless `lines`). Raises Refused when the reader refuses it."""
    matched = total = 0
    if lines:
        pairs, _, page = compare_lines(browser, zirur_save, path, folder, report)
        matched, total = sum(ok for *_, ok in pairs), len(pairs)
    else:
        page = os.path.join(folder, "file.html")
        save(zirur_save, path, page)
        browser.open("file://" + page, 816)
    return stripped(page) + scrolling(browser), matched, total


def group_files(root, corpus, folder):
    """The files of a group's folder, sorted; None when the corpus is missing."""
    base = corpus if folder is None else os.path.join(root, folder)
    if not os.path.isdir(base):
        return None
    found = [p for p in glob.glob(os.path.join(base, "**", "*"), recursive=True)
             if p.lower().endswith((".rtf", ".rvf")) and os.path.isfile(p)]
    return base, sorted(found)


def check_letters(browser, zirur_save, args, work):
    """Runs the table of letters; whether one failed."""
    failed = False
    for n, (name, relative, least, known) in enumerate(LETTERS):
        if args.names and not any(o in name or o in relative for o in args.names):
            continue
        folder = os.path.join(work, "letter%d" % n)
        os.mkdir(folder)
        if args.report:
            print("%s (%s)" % (name, relative))
        try:
            failures, share, matched, total = check_letter(
                browser, zirur_save, os.path.join(args.root, relative), folder, args.report)
        except (RuntimeError, Refused) as error:  # the letter could not be saved
            failures, share, matched, total = [str(error)], 0.0, 0, 0
        if share < least and not args.report:
            failures.append("%d of %d lines match the PDF (%.0f %%, at least %.0f %% "
                            "wanted)" % (matched, total, 100 * share, 100 * least))
        verdict = "FAIL" if failures else "ok"
        if known and not args.report:
            verdict = "known fault" if failures else "FAIL (passes now: drop its mark)"
        print("%s %s: %d/%d lines match (%.1f %%)" % (verdict, name, matched, total,
                                                   100 * share))
        for failure in failures:
            print("    " + failure)
        if known:
            print("    known: " + known)
        failed = failed or verdict.startswith("FAIL")
    return failed


def check_groups(browser, zirur_save, args, work):
    """Runs every file of the groups; whether one failed."""
    failed = False
    letters = {os.path.normpath(os.path.join(args.root, r)) for _, r, *_ in LETTERS}
    held_matched = held_total = held_files = 0
    for name, folder, held_out in GROUPS:
        found = group_files(args.root, args.corpus, folder)
        if found is None:
            missing = "the shared RTF corpus is not at %s (--corpus DIR)" % args.corpus
            if os.environ.get("CI") == "true":
                print("FAIL %s: %s" % (name, missing))
                failed = True
            else:
                print("SKIP %s: %s" % (name, missing))
            continue
        base, files = found
        matched_sum = total_sum = 0
        for n, path in enumerate(files):
            relative = os.path.relpath(path, base)
            if args.names and not any(o in relative for o in args.names):
                continue
            scratch = os.path.join(work, "%s-%d" % (name.replace(" ", "-"), n))
            os.mkdir(scratch)
            if args.lines and args.report:
                print("%s: %s" % (name, relative))
            try:
                failures, matched, total = check_file(browser, zirur_save, path, scratch,
                                                      args.lines, args.report)
            except Refused as refused:
                print("skipped %s: %s (%s)" % (name, relative, refused))
                continue
            except RuntimeError as error:
                failures, matched, total = [str(error)], 0, 0
            counted = args.lines and os.path.normpath(path) not in letters
            if counted:
                matched_sum += matched
                total_sum += total
                if held_out:
                    held_matched += matched
                    held_total += total
                    held_files += 1
            print("%s %s: %s%s" % ("FAIL" if failures else "ok", name, relative,
                                   ": %d/%d lines match" % (matched, total) if counted else ""))
            for failure in failures:
                print("    " + failure)
            failed = failed or bool(failures)
        if args.lines and total_sum:
            print("lines of %s: %d/%d match (%.1f %%)" % (name, matched_sum, total_sum,
                                                         100 * matched_sum / total_sum))
    if args.lines and held_total:
        print("held out (%d files, the letters above left out): %d/%d lines match (%.1f %%)"
              % (held_files, held_matched, held_total, 100 * held_matched / held_total))
    return failed


def main():
    parser = argparse.ArgumentParser(usage=__doc__.split("usage: ")[1].split("\n")[0])
    parser.add_argument("zirur_save")
    parser.add_argument("root")
    parser.add_argument("names", nargs="*")
    parser.add_argument("--corpus", default=os.environ.get("QV_RTF_CORPUS"))
    parser.add_argument("--report", action="store_true")
    parser.add_argument("--lines", action="store_true")
    args = parser.parse_intermixed_args()
    if not args.corpus:
        args.corpus = os.path.join(args.root, "..", "shared", "rtf-corpus")
    chromium = find_chromium()
    with tempfile.TemporaryDirectory(prefix="qv-lines-") as work:
        browser = Browser(chromium, os.path.join(work, "profile"))
        try:
            failed = check_letters(browser, args.zirur_save, args, work)
            failed = check_groups(browser, args.zirur_save, args, work) or failed
        finally:
            browser.close()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
