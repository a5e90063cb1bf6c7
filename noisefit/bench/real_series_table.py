#!/usr/bin/env python3
"""OLS and GLS trends of the three real series, with the warnings of each run.

Runs the built noisefit on LHAS, P156 and USUD (../shared/data/gnss-series,
see its SOURCE.md): every component, flicker and power-law noise. USUD is
run twice: with the offset of the 2011-03-11 Tohoku earthquake, and with that
offset and a logarithmic post-seismic transient of TAU days (default 50: the
best Whittle log-likelihood of the east component under flicker noise among
3, 10, 20, 30, 50, 100, 200 and 400 days). Each run prints one JSON object
holding both trends (the GLS one reported by default and the OLS one beside
it, each with its sigma under the estimated noise model) and its misfit
warnings; this script gathers them into one Markdown table and lists the
warnings below it.

Usage: python3 noisefit/bench/real_series_table.py [--noisefit PATH]
           [--data DIR] [--tau DAYS]
  defaults: build/release/bin/noisefit and ../shared/data/gnss-series
  relative to the source root. Standard library only.
"""
import argparse
import json
import os
import subprocess
import sys

# A short code per kind of warning for the table, by the words of its text.
KINDS = [("L", "the power the noise model expects"), ("S", "scatter changes"),
         ("T", "OLS and GLS trends differ"), ("K", "steeper than random walk")]


def kinds(warnings):
    codes = [code for code, words in KINDS if any(words in w for w in warnings)]
    return " ".join(codes) if codes else "-"


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--noisefit", default=os.path.join(ROOT, "build/release/bin/noisefit"))
    ap.add_argument("--data", default=os.path.join(ROOT, "..", "shared", "data", "gnss-series"))
    ap.add_argument("--tau", type=float, default=50.0)
    a = ap.parse_args()
    if not os.access(a.noisefit, os.X_OK):
        sys.exit("real_series_table: no program at %s (build first)" % a.noisefit)
    tau = "%g" % a.tau
    runs = [
        ("LHAS", "LHAS.tenv3", []),
        ("P156", "P156.pbo.final_igs08.pos", []),
        ("USUD + offset", "USUD.icd.final_igs08.pos.neu", ["--offset", "2011-03-11"]),
        ("USUD + offset + log(%s d)" % tau, "USUD.icd.final_igs08.pos.neu",
         ["--postseismic", "2011-03-11,log," + tau]),
    ]
    rows, notes = [], []
    for label, name, extra in runs:
        path = os.path.join(a.data, name)
        if not os.path.exists(path):
            sys.exit("real_series_table: no series %s" % path)
        for comp in ("east", "north", "up"):
            for noise in ("flicker", "powerlaw"):
                args = [a.noisefit, "--json", "--component", comp, "--noise", noise] + extra + [path]
                p = subprocess.run(args, capture_output=True, text=True)
                if p.returncode != 0:
                    sys.exit("real_series_table: %s failed: %s" % (" ".join(args), p.stderr.strip()))
                j = json.loads(p.stdout)
                kappa = j["kappa"]
                diff = j["trend"] - j["trend_ols"]
                rows.append("| %s | %s | %s | %.3f ± %.3f | %.3f ± %.3f | %+.2f | %s | %s |" % (
                    label, comp, noise, j["trend_ols"], j["trend_ols_sigma"], j["trend"],
                    j["trend_sigma"], diff / j["trend_sigma"] if j["trend_sigma"] else float("nan"),
                    "%.2f" % kappa if kappa is not None else "-", kinds(j["warnings"])))
                for w in j["warnings"]:
                    notes.append("- %s %s %s: %s" % (label, comp, noise, w))
    print("| series | component | noise | OLS trend (mm/yr) | GLS trend (mm/yr) | (GLS-OLS)/σ_GLS | κ | warnings |")
    print("|---|---|---|---|---|---|---|---|")
    print("\n".join(rows))
    print()
    print("Warnings: L low-frequency power above the model, S scatter changing along the")
    print("series, T OLS and GLS trends apart, K index steeper than random walk.")
    print()
    print("\n".join(notes))


if __name__ == "__main__":
    main()
