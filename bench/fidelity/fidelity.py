#!/usr/bin/python3
"""Layout agreement of our PDFs with LibreOffice's and AbiWord's, per file and on average.

usage: /usr/bin/python3 bench/fidelity/fidelity.py [--build DIR] [--corpus DIR]
           [--realdocs DIR] [--compare layout_compare.py] [--keep DIR] [--json FILE]
           [--only TEXT ...]

Renders every RTF file of three groups, reported apart: the shared corpus
(--corpus, default ../shared/rtf-corpus beside the repository, or
$QV_RTF_CORPUS), our own letters (tests/data/zirur, the demo template, the
invoice letter and bench/fidelity/letters) and our corpus of documents other
programs wrote (--realdocs, default tests/data/realdocs, origins in its
SOURCES.md). Each file is rendered three times: with the editor library
through its entry function (zirur_topdf), with LibreOffice (one office
through UNO) and with AbiWord (abiword --to=pdf). Ours goes to
layout_compare.py (--compare, default ../shared/tools/layout_compare.py)
against each reference, whose figures are printed: rel (share of the
reference's words that sit where ours do once each page's shift is taken
out), recall (share of the reference's words ours has, in order), precision
(share of our words the reference has), pages ours/LibreOffice/AbiWord, and
rel_pos: rel again with both sides' words taken in position order (page,
line from the top, left to right) instead of the reading order pdftotext
infers; where rel_pos is high and rel low, the words stand where the
reference's do and only the inferred reading order differs (table columns
read across or down). Each reference has faults of its own, so a file counts
with the better of the two per measure (the starred columns and averages).
The files whose better recall or precision is below 0.97 are listed last,
each with the words, counted regardless of order, that every reference has
and ours lacks and those only ours has: there we may lose or add words. A file only we or neither reference renders is
listed with the reason and left out of the averages, as is a reference whose
PDF holds no words. --only keeps the files whose name (as listed) contains one
of the given texts, so a change can be looked at on a few files; the averages
then cover those only. Local use only; needs libreoffice-writer, python3-uno,
abiword and poppler-utils (bench/install-bench-deps.sh).
"""
import argparse
import collections
import concurrent.futures
import contextlib
import functools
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


def inputs(corpus, realdocs):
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
    for path in sorted(glob.glob(os.path.join(realdocs, "**", "*.rtf"), recursive=True)):
        found.append(("realdocs", os.path.relpath(path, realdocs), path))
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


def render_abiword(files, outdir, jobs=3):
    """PDFs from AbiWord (abiword --to=pdf), a few files at a time; {name: reason} of failures."""
    def one(path):
        name = os.path.splitext(os.path.basename(path))[0]
        out = os.path.join(outdir, name + ".pdf")
        try:
            done = subprocess.run(["abiword", "--to=pdf", "--to-name=" + out, path],
                                  capture_output=True, text=True, timeout=120)
        except subprocess.TimeoutExpired:
            return name, "no PDF within 120 s"
        if done.returncode < 0:
            return name, f"ended by signal {-done.returncode}"
        if not os.path.exists(out) or os.path.getsize(out) == 0:
            last = done.stderr.strip().splitlines()[-1:] or [f"exit code {done.returncode}"]
            return name, "no PDF: " + last[0]
        return name, None

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return {name: why for name, why in pool.map(one, files) if why}


# The references, in the order the table shows them: (key, name, renderer).
REFERENCES = (("lo", "LibreOffice", render_lo), ("abi", "AbiWord", render_abiword))
# A file whose best recall or precision is below this loses or adds words.
WORDS_KEPT = 0.97


def compare(script, ours, reference):
    done = subprocess.run([sys.executable, script, ours, reference], capture_output=True,
                          text=True)
    if done.returncode:
        raise RuntimeError(done.stderr.strip().splitlines()[-1] if done.stderr else "failed")
    return json.loads(done.stdout)


def load_compare(script):
    """The compare script as a module, for its PDF word reader."""
    found = importlib.util.spec_from_file_location("layout_compare", script)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def word_differences(script, ours, references):
    """Words, counted regardless of order: those every reference has more often than ours
    (missing from ours), and those ours has more often than any reference (only ours)."""
    read = load_compare(script).words

    def counts(pdf):
        return collections.Counter(w[0] for w in read(pdf)[0])

    mine = counts(ours)
    theirs = [counts(pdf) for pdf in references]
    every = functools.reduce(lambda a, b: a & b, theirs)
    anyone = functools.reduce(lambda a, b: a | b, theirs)
    return sorted((every - mine).elements()), sorted((mine - anyone).elements())


def compare_in_position_order(script, ours, reference):
    """The same figures with each side's words in position order: the compare
    script's own reader, its words sorted into lines top to bottom (a word
    within 3 pt of a line's top joins it), each line left to right."""
    module = load_compare(script)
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


def score(row):
    """The better figure of the two references, per measure (a reference with no words or no
    PDF does not count); None where neither scored the file."""
    scored = [row[key] for key, _, _ in REFERENCES if key in row and row[key]["ref_words"] > 0]
    if not scored:
        return None
    return {m: max(ref[m] for ref in scored)
            for m in ("rel", "rel_pos", "recall", "precision", "placed")}


def averages(rows):
    scored = [(r, score(r)) for r in rows]
    scored = [(r, best) for r, best in scored if best]
    if not scored:
        return None
    out = {"files": len(scored)}
    for m in ("rel", "rel_pos", "recall", "precision", "placed"):
        out[m] = statistics.mean(best[m] for _, best in scored)
    for key, _, _ in REFERENCES:
        mine = [r[key] for r, _ in scored if key in r and r[key]["ref_words"] > 0]
        out[key] = {"files": len(mine), "rel": statistics.mean(m["rel"] for m in mine) if mine else None}
    return out


def page_counts(row):
    """ours/LibreOffice/AbiWord, '-' for a side without a PDF."""
    scored = [row[key]["pages"].split("/") for key, _, _ in REFERENCES if key in row]
    ours = scored[0][0] if scored else "-"
    return "/".join([ours] + [row[key]["pages"].split("/")[1] if key in row else "-"
                              for key, _, _ in REFERENCES])


def cell(row, key, measure):
    ref = row.get(key)
    return f"{ref[measure]:6.3f}" if ref and ref["ref_words"] > 0 else f"{'-':>6}"


def print_table(rows):
    names = {key: name for key, name, _ in REFERENCES}
    print(f"{'group':8} {'file':48} {'pages':>9} {'rec_lo':>6} {'pre_lo':>6} {'rel_lo':>6}"
          f" {'rec_ab':>6} {'pre_ab':>6} {'rel_ab':>6} {'rel*':>6} {'relpos*':>7}  note")
    for r in rows:
        best = score(r)
        pages = page_counts(r)
        notes = [f"{names[k]}: {r[k + '_note']}" for k in names if k + "_note" in r]
        notes += [f"{names[k]} has no words" for k in names if k in r and r[k]["ref_words"] == 0]
        if "note" in r:
            notes.insert(0, r["note"])
        if best is None:
            print(f"{r['group']:8} {r['name'][:48]:48} {pages:>9}"
                  f" {'-':>6} {'-':>6} {'-':>6} {'-':>6} {'-':>6} {'-':>6} {'-':>6} {'-':>7}"
                  f"  {'; '.join(notes)[:100]}")
            continue
        print(f"{r['group']:8} {r['name'][:48]:48} {pages:>9}"
              f" {cell(r, 'lo', 'recall')} {cell(r, 'lo', 'precision')} {cell(r, 'lo', 'rel')}"
              f" {cell(r, 'abi', 'recall')} {cell(r, 'abi', 'precision')} {cell(r, 'abi', 'rel')}"
              f" {best['rel']:6.3f} {best['rel_pos']:7.3f}  {'; '.join(notes)[:100]}")
    print()
    print("pages: ours/LibreOffice/AbiWord; rec/pre/rel vs LibreOffice (lo) and AbiWord (ab);"
          " rel* and relpos*: the better reference per file")
    for group in ("corpus", "letters", "realdocs"):
        avg = averages([r for r in rows if r["group"] == group])
        listed = sum(1 for r in rows if r["group"] == group)
        if avg:
            per_ref = ", ".join(f"rel vs {names[k]} {avg[k]['rel']:.3f} over {avg[k]['files']}"
                                for k in names if avg[k]["rel"] is not None)
            print(f"average {group:8} over {avg['files']} of {listed} files: rel* {avg['rel']:.3f},"
                  f" recall* {avg['recall']:.3f}, precision* {avg['precision']:.3f},"
                  f" placed* {avg['placed']:.3f}, rel* in position order {avg['rel_pos']:.3f}"
                  f" ({per_ref})")
    print()
    lossy = [(r, best) for r in rows for best in [score(r)]
             if best and (best["recall"] < WORDS_KEPT or best["precision"] < WORDS_KEPT)]
    print(f"files that lose or add words (the better reference's recall or precision"
          f" < {WORDS_KEPT}): {len(lossy)}")
    for r, best in lossy:
        print(f"  {r['group']:8} {r['name']}: recall* {best['recall']:.3f},"
              f" precision* {best['precision']:.3f}")
        if "missing" in r:
            print(f"      {len(r['missing'])} words every reference has and ours lacks:"
                  f" {' '.join(r['missing'][:12])}")
            print(f"      {len(r['only_ours'])} words only ours has: {' '.join(r['only_ours'][:12])}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--corpus", default=os.environ.get("QV_RTF_CORPUS",
                                                           os.path.join(SHARED, "rtf-corpus")))
    parser.add_argument("--realdocs", default=os.path.join(ROOT, "tests", "data", "realdocs"))
    parser.add_argument("--compare", default=os.path.join(SHARED, "tools", "layout_compare.py"))
    parser.add_argument("--keep", help="a folder to keep the inputs and every PDF in")
    parser.add_argument("--json", help="a file to write every row to")
    parser.add_argument("--only", nargs="+", metavar="TEXT",
                        help="only the files whose name contains one of these texts")
    args = parser.parse_args()
    topdf = next((p for p in (os.path.join(args.build, "bin", "zirur_topdf"),
                              os.path.join(args.build, "bench", "zirur", "zirur_topdf"))
                  if os.access(p, os.X_OK)), None)
    if not topdf:
        sys.exit(f"zirur_topdf not found under {args.build}; build the target zirur_topdf first")
    for needed in (args.corpus, args.realdocs, args.compare):
        if not os.path.exists(needed):
            sys.exit(f"{needed} not found (--corpus / --realdocs / --compare)")

    work = args.keep or tempfile.mkdtemp(prefix="qvbench-fidelity-")
    try:
        folders = {k: os.path.join(work, k) for k in ["in", "ours"] + [r[0] for r in REFERENCES]}
        for folder in folders.values():
            os.makedirs(folder, exist_ok=True)
        files = inputs(args.corpus, args.realdocs)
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
        ref_failed = {}
        for key, name, render in REFERENCES:
            print(f"rendering with {name}...", flush=True)
            ref_failed[key] = render(copies, folders[key])
        rows = []
        for (group, name, _), copy in zip(files, copies):
            base = os.path.splitext(os.path.basename(copy))[0]
            row = {"group": group, "name": name}
            ours = os.path.join(folders["ours"], base + ".pdf")
            if base in ours_failed or not os.path.exists(ours):
                row["note"] = "ours: " + ours_failed.get(base, "no PDF")
                rows.append(row)
                continue
            for key, _, _ in REFERENCES:
                ref = os.path.join(folders[key], base + ".pdf")
                if base in ref_failed[key] or not os.path.exists(ref):
                    row[key + "_note"] = ref_failed[key].get(base, "no PDF")
                    continue
                try:
                    row[key] = compare(args.compare, ours, ref)
                    row[key]["rel_pos"] = compare_in_position_order(args.compare, ours, ref)["rel"]
                except (RuntimeError, ValueError) as e:
                    row[key + "_note"] = f"layout_compare: {e}"
            references = [os.path.join(folders[key], base + ".pdf") for key, _, _ in REFERENCES
                          if key in row and row[key]["ref_words"] > 0]
            if references:
                row["missing"], row["only_ours"] = word_differences(args.compare, ours,
                                                                    references)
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
