#!/usr/bin/python3
"""Layout agreement of our PDFs with LibreOffice's, per file and on average.

usage: /usr/bin/python3 bench/fidelity/fidelity.py [--build DIR] [--corpus DIR]
           [--compare layout_compare.py] [--keep DIR] [--json FILE]
           [--only TEXT ...]

Renders every RTF file of the shared corpus (--corpus, default
../shared/rtf-corpus beside the repository, or $QV_RTF_CORPUS) and of our own
letters (tests/data/zirur, the demo template, the invoice letter and
bench/fidelity/letters) twice: with the editor library through its entry
function (zirur_topdf) and with LibreOffice (one office through UNO). Each
pair goes to layout_compare.py (--compare, default
../shared/tools/layout_compare.py), whose figures are printed: rel (share of
LibreOffice's words that sit where ours do once each page's shift is taken
out), pages ours/LibreOffice, recall (share of LibreOffice's words ours has, in
order), and rel_pos: rel again with both sides' words taken in position
order (page, line from the top, left to right) instead of the reading order
pdftotext infers; where rel_pos is high and rel low, the words stand where
LibreOffice's do and only the inferred reading order differs (table columns
read across or down). A file only one side renders is listed with the reason and left out
of the averages, as is a file whose reference PDF holds no words. --only
keeps the files whose name (as listed) contains one of the given texts, so a
change can be looked at on a few files; the averages then cover those only.
Local use only; needs libreoffice-writer, python3-uno and poppler-utils
(bench/install-bench-deps.sh).
"""
import argparse
import contextlib
import glob
import importlib.util
import io
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "bench", "libreoffice"))
from lo_office import Office  # noqa: E402

SHARED = os.path.normpath(os.path.join(ROOT, "..", "shared"))


def inputs(corpus):
    """(group, name, path) of every file, with a name unique across folders."""
    found = []
    for path in sorted(glob.glob(os.path.join(corpus, "**", "*.rtf"), recursive=True)):
        found.append(("corpus", os.path.relpath(path, corpus), path))
    letters = sorted(glob.glob(os.path.join(ROOT, "tests", "data", "zirur", "*.rtf")))
    letters += [os.path.join(ROOT, "app", "demo", "Mailing_Template.rtf"),
                os.path.join(ROOT, "bench", "zirur", "invoice-letter.rtf")]
    letters += sorted(glob.glob(os.path.join(HERE, "letters", "*.rtf")))
    for path in letters:
        found.append(("letters", os.path.relpath(path, ROOT), path))
    return found


def flat(name):
    return name.replace(os.sep, "__")


def render_ours(topdf, files, outdir):
    """PDFs from zirur_topdf; {flat name: reason} of the files it did not render."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    failed = {}

    def run(batch, timeout):
        try:
            done = subprocess.run([topdf, outdir] + batch, capture_output=True, text=True,
                                  env=env, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        for line in done.stderr.splitlines():
            prefix = "zirur_topdf: "
            if line.startswith(prefix) and ": " in line[len(prefix):]:
                path, reason = line[len(prefix):].split(": ", 1)
                reason = reason.removeprefix(path + ": ")  # the library names the file too
                failed[os.path.splitext(os.path.basename(path))[0]] = reason
        return done.returncode

    code = run(files, 1200)
    if code is None or code < 0:
        # A crash or hang takes the whole batch down: go on file by file.
        for path in files:
            name = os.path.splitext(os.path.basename(path))[0]
            if os.path.exists(os.path.join(outdir, name + ".pdf")) or name in failed:
                continue
            code = run([path], 60)
            if code is None:
                failed[name] = "no PDF within 60 s"
            elif code < 0:
                failed[name] = f"ended by signal {-code}"
    return failed


def render_lo(files, outdir):
    failed = {}
    with Office() as office:
        for path in files:
            name = os.path.splitext(os.path.basename(path))[0]
            try:
                office.convert(path, outdir, ("pdf",))
            except RuntimeError as e:
                failed[name] = str(e).split(": ", 1)[-1]
    return failed


def compare(script, ours, reference):
    done = subprocess.run([sys.executable, script, ours, reference], capture_output=True,
                          text=True)
    if done.returncode:
        raise RuntimeError(done.stderr.strip().splitlines()[-1] if done.stderr else "failed")
    return json.loads(done.stdout)


def compare_in_position_order(script, ours, reference):
    """The same figures with each side's words in position order: the compare
    script's own reader, its words sorted into lines top to bottom (a word
    within 3 pt of a line's top joins it), each line left to right."""
    found = importlib.util.spec_from_file_location("layout_compare", script)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    read = module.words

    def in_position_order(pdf):
        found, pages = read(pdf)
        lines, top, key = [], None, None
        for word in sorted(found, key=lambda w: (w[1], w[3])):
            if key is None or word[1] != key[0] or word[3] - top > 3:
                top, key = word[3], (word[1], len(lines))
            lines.append((key, word[2], word))
        return [entry[2] for entry in sorted(lines, key=lambda e: (e[0], e[1]))], pages

    module.words = in_position_order
    out = io.StringIO()
    argv = sys.argv
    try:
        sys.argv = [script, ours, reference]
        with contextlib.redirect_stdout(out):
            module.main()
    finally:
        sys.argv = argv
    return json.loads(out.getvalue())


def averages(rows):
    scored = [r for r in rows if "rel" in r and r["ref_words"] > 0]
    if not scored:
        return None
    same_pages = sum(1 for r in scored if r["pages"].split("/")[0] == r["pages"].split("/")[1])
    return {
        "files": len(scored),
        "rel": statistics.mean(r["rel"] for r in scored),
        "rel_pos": statistics.mean(r["rel_pos"] for r in scored),
        "recall": statistics.mean(r["recall"] for r in scored),
        "placed": statistics.mean(r["placed"] for r in scored),
        "same_pages": same_pages,
    }


def print_table(rows):
    print(f"{'group':8} {'file':52} {'rel':>6} {'pages':>7} {'recall':>7} {'placed':>7}"
          f" {'rel_pos':>7}  note")
    for r in rows:
        if "rel" in r:
            note = "reference has no words" if r["ref_words"] == 0 else ""
            print(f"{r['group']:8} {r['name'][:52]:52} {r['rel']:6.3f} {r['pages']:>7}"
                  f" {r['recall']:7.3f} {r['placed']:7.3f} {r['rel_pos']:7.3f}  {note}")
        else:
            print(f"{r['group']:8} {r['name'][:52]:52} {'-':>6} {'-':>7} {'-':>7} {'-':>7} {'-':>7}"
                  f"  {r['note'][:90]}")
    print()
    for group in ("corpus", "letters"):
        avg = averages([r for r in rows if r["group"] == group])
        listed = sum(1 for r in rows if r["group"] == group)
        if avg:
            print(f"average {group:8} over {avg['files']} of {listed} files: rel {avg['rel']:.3f},"
                  f" recall {avg['recall']:.3f}, placed {avg['placed']:.3f},"
                  f" same page count {avg['same_pages']}/{avg['files']};"
                  f" rel in position order {avg['rel_pos']:.3f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--corpus", default=os.environ.get("QV_RTF_CORPUS",
                                                           os.path.join(SHARED, "rtf-corpus")))
    parser.add_argument("--compare", default=os.path.join(SHARED, "tools", "layout_compare.py"))
    parser.add_argument("--keep", help="a folder to keep the inputs and both PDFs in")
    parser.add_argument("--json", help="a file to write every row to")
    parser.add_argument("--only", nargs="+", metavar="TEXT",
                        help="only the files whose name contains one of these texts")
    args = parser.parse_args()
    topdf = next((p for p in (os.path.join(args.build, "bin", "zirur_topdf"),
                              os.path.join(args.build, "bench", "zirur", "zirur_topdf"))
                  if os.access(p, os.X_OK)), None)
    if not topdf:
        sys.exit(f"zirur_topdf not found under {args.build}; build the target zirur_topdf first")
    for needed in (args.corpus, args.compare):
        if not os.path.exists(needed):
            sys.exit(f"{needed} not found (--corpus / --compare)")

    work = args.keep or tempfile.mkdtemp(prefix="qvbench-fidelity-")
    try:
        folders = {k: os.path.join(work, k) for k in ("in", "ours", "lo")}
        for folder in folders.values():
            os.makedirs(folder, exist_ok=True)
        files = inputs(args.corpus)
        if args.only:
            files = [f for f in files if any(text in f[1] for text in args.only)]
            if not files:
                sys.exit(f"no file's name contains {' or '.join(args.only)}")
        copies = []
        for group, name, path in files:
            copy = os.path.join(folders["in"], flat(name))
            shutil.copyfile(path, copy)
            copies.append(copy)
        print(f"{len(files)} files; rendering with the editor library...", flush=True)
        ours_failed = render_ours(topdf, copies, folders["ours"])
        print("rendering with LibreOffice...", flush=True)
        lo_failed = render_lo(copies, folders["lo"])
        rows = []
        for (group, name, _), copy in zip(files, copies):
            base = os.path.splitext(os.path.basename(copy))[0]
            row = {"group": group, "name": name}
            ours = os.path.join(folders["ours"], base + ".pdf")
            ref = os.path.join(folders["lo"], base + ".pdf")
            if base in ours_failed or not os.path.exists(ours):
                row["note"] = "ours: " + ours_failed.get(base, "no PDF")
            elif base in lo_failed or not os.path.exists(ref):
                row["note"] = "LibreOffice: " + lo_failed.get(base, "no PDF")
            else:
                try:
                    row.update(compare(args.compare, ours, ref))
                    row["rel_pos"] = compare_in_position_order(args.compare, ours, ref)["rel"]
                except (RuntimeError, ValueError) as e:
                    row["note"] = f"layout_compare: {e}"
            rows.append(row)
        print()
        print_table(rows)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(rows, f, indent=1)
        if args.keep:
            print(f"inputs and PDFs kept in {work}")
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
