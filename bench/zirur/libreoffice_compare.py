#!/usr/bin/python3
"""One mail-merge letter in the editor library and in LibreOffice, on the same files.

usage: /usr/bin/python3 bench/zirur/libreoffice_compare.py [--build DIR] [--records N] [--runs R]

For each letter (the invoice letter of this folder and the demo template of
app/demo), zirur_mailmerge fills N letters from invoice-records.tsv and writes
them as RTF. Then both sides turn every filled letter into a PDF and an HTML
file, after one untimed warm-up each:
  ours         zirur_mailmerge convert: load, save HTML, save PDF (the last
               save gives the letter up, as LibreOffice's side closes it)
  ours, kept   the same with the letter kept, as the harness's editor keeps
               it (the PDF is laid out in a copy)
  LibreOffice  one office started once (its start-up timed apart), driven
               through UNO: loadComponentFromURL, storeToURL as PDF and as
               HTML, close
Each run measures both, taking turns at going first, each side only once the
office has gone idle; the summary gives the range over the runs. Output files are counted and every error is printed.
Local use only; needs libreoffice-writer and python3-uno
(bench/install-bench-deps.sh).
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "bench", "libreoffice"))
from lo_office import Office  # noqa: E402

LETTERS = {
    "invoice": os.path.join(HERE, "invoice-letter.rtf"),
    "demo": os.path.join(ROOT, "app", "demo", "Mailing_Template.rtf"),
}
RECORDS = os.path.join(HERE, "invoice-records.tsv")
FORMATS = ("pdf", "html")


def tool(build, name):
    for sub in ("bin", os.path.join("bench", "zirur")):
        path = os.path.join(build, sub, name)
        if os.access(path, os.X_OK):
            return path
    sys.exit(f"{name} not found under {build}; build the target {name} first")


def run_tool(args):
    done = subprocess.run(args, capture_output=True, text=True,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    for line in done.stderr.splitlines():
        if "XDG_RUNTIME_DIR" not in line:
            print(f"  {os.path.basename(args[0])}: {line}", file=sys.stderr)
    return done


def ours(cli, files, outdir, keep=False):
    shutil.rmtree(outdir, ignore_errors=True)
    done = run_tool([cli, "convert"] + (["--keep"] if keep else []) + [outdir] + files)
    line = next((l for l in done.stdout.splitlines() if l.startswith("RESULT ")), None)
    if line is None:
        sys.exit(f"zirur_mailmerge convert gave no result (exit {done.returncode})")
    values = dict(item.split("=", 1) for item in line.split()[1:])
    return {
        "ms_mean": float(values["ms_mean"]),
        "ms_median": float(values["ms_median"]),
        "load_ms": float(values["load_ms"]),
        "pdf_ms": float(values["pdf_ms"]),
        "html_ms": float(values["html_ms"]),
        "load_mbs": float(values["load_mbs"]),
        "parse_mbs": float(values["parse_mbs"]),
        "errors": int(values["errors"]),
        **outputs(outdir),
    }


def libreoffice(office, files, outdir, scratch):
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    os.makedirs(scratch, exist_ok=True)
    try:
        office.convert(files[0], scratch, FORMATS)  # untimed, like ours
    except RuntimeError as e:
        print(f"  LibreOffice warm-up: {e}", file=sys.stderr)
    totals, steps, errors, in_bytes = [], {"load": 0.0, "pdf": 0.0, "html": 0.0, "close": 0.0}, 0, 0
    for path in files:
        try:
            s = office.convert(path, outdir, FORMATS)
        except RuntimeError as e:
            errors += 1
            print(f"  {e}", file=sys.stderr)
            continue
        totals.append(sum(s.values()) * 1000)
        for key in steps:
            steps[key] += s[key]
        in_bytes += os.path.getsize(path)
    n = max(len(totals), 1)
    return {
        "ms_mean": sum(totals) / n,
        "ms_median": statistics.median(totals) if totals else 0.0,
        "load_ms": steps["load"] * 1000 / n,
        "pdf_ms": steps["pdf"] * 1000 / n,
        "html_ms": (steps["html"] + steps["close"]) * 1000 / n,
        "load_mbs": in_bytes / 1e6 / max(steps["load"], 1e-9),
        "parse_mbs": None,
        "errors": errors,
        **outputs(outdir),
    }


def outputs(outdir):
    pdfs = glob.glob(os.path.join(outdir, "*.pdf"))
    sizes = [os.path.getsize(p) for p in pdfs]
    return {
        "pdfs": len(pdfs),
        "htmls": len(glob.glob(os.path.join(outdir, "*.html"))),
        "pdf_avg": sum(sizes) / len(sizes) if sizes else 0,
        "pdf_min": min(sizes, default=0),
        "pdf_max": max(sizes, default=0),
    }


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def span(values, fmt):
    lo, hi = min(values), max(values)
    return fmt.format(lo) if fmt.format(lo) == fmt.format(hi) else f"{fmt.format(lo)}-{fmt.format(hi)}"


def report(results, records):
    print(f"\nPer letter, {records} letters a run; ranges over {len(results)} run(s)"
          " (ours: load + PDF + HTML; LibreOffice: load + PDF + HTML + close)")
    head = f"{'letter':8} {'side':12} {'ms mean':>13} {'ms median':>13} {'load/PDF/HTML ms':>30}" \
           f" {'load MB/s':>11} {'parse MB/s':>11} {'PDF bytes avg':>15} {'files':>9} {'errors':>6}"
    print(head)
    print("-" * len(head))
    for letter in LETTERS:
        for side in ("ours", "ours, kept", "LibreOffice"):
            rs = [r[letter][side] for r in results]
            parse = span([r["parse_mbs"] for r in rs], "{:.1f}") if rs[0]["parse_mbs"] else "-"
            steps = "/".join(span([r[k] for r in rs], "{:.1f}") for k in ("load_ms", "pdf_ms", "html_ms"))
            print(f"{letter:8} {side:12} {span([r['ms_mean'] for r in rs], '{:.2f}'):>13}"
                  f" {span([r['ms_median'] for r in rs], '{:.2f}'):>13} {steps:>30}"
                  f" {span([r['load_mbs'] for r in rs], '{:.2f}'):>11} {parse:>11}"
                  f" {span([r['pdf_avg'] for r in rs], '{:.0f}'):>15}"
                  f" {rs[-1]['pdfs']:>4}+{rs[-1]['htmls']:<4} {sum(r['errors'] for r in rs):>6}")
        for side, label in (("ours", "LO / ours"), ("ours, kept", "LO / kept")):
            ratio = [r[letter]["LibreOffice"]["ms_mean"] / r[letter][side]["ms_mean"] for r in results]
            ratio_med = [r[letter]["LibreOffice"]["ms_median"] / r[letter][side]["ms_median"]
                         for r in results]
            size = [r[letter][side]["pdf_avg"] / max(r[letter]["LibreOffice"]["pdf_avg"], 1)
                    for r in results]
            print(f"{letter:8} {label:12} {span(ratio, '{:.1f}x'):>13} {span(ratio_med, '{:.1f}x'):>13}"
                  f"   PDF size ours / LO: {span(size, '{:.2f}')}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--records", type=int, default=100)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    cli = tool(args.build, "zirur_mailmerge")
    work = tempfile.mkdtemp(prefix="qvbench-compare-")
    try:
        filled = {}
        for letter, template in LETTERS.items():
            folder = os.path.join(work, letter, "in")
            if run_tool([cli, "fill", template, RECORDS, str(args.records), folder]).returncode:
                sys.exit(f"filling {template} failed")
            filled[letter] = sorted(glob.glob(os.path.join(folder, "*.rtf")))
        print(f"machine load before: {load()} (1, 5, 15 min; {os.cpu_count()} CPUs)")
        results = []
        with Office() as office:
            print(f"LibreOffice start-up until UNO answers: {office.startup_s:.2f} s (not counted)")
            for run in range(args.runs):
                result = {}
                for letter, files in filled.items():
                    sides = {
                        "ours": lambda: ours(cli, files, os.path.join(work, letter, "ours")),
                        "ours, kept": lambda: ours(cli, files, os.path.join(work, letter, "kept"),
                                                   keep=True),
                        "LibreOffice": lambda: libreoffice(office, files,
                                                           os.path.join(work, letter, "lo"),
                                                           os.path.join(work, "scratch")),
                    }
                    order = list(sides) if run % 2 == 0 else list(sides)[::-1]
                    result[letter], settled = {}, []
                    for side in order:
                        # Each side starts on a machine the office no longer uses.
                        settled.append(office.settle())
                        result[letter][side] = sides[side]()
                    print(f"run {run + 1} {letter:8} ours {result[letter]['ours']['ms_mean']:.2f} ms,"
                          f" kept {result[letter]['ours, kept']['ms_mean']:.2f} ms,"
                          f" LibreOffice {result[letter]['LibreOffice']['ms_mean']:.2f} ms per letter"
                          f" (load {load()}; waited {max(settled):.1f} s for an idle office)")
                results.append(result)
        report(results, args.records)
        print(f"machine load after: {load()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
