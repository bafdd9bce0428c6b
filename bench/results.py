"""The results of a run: one row a measure (figure, measure, value, unit,
runs, note), logged as it comes, and at the end the table on stdout,
results.csv and results.svg."""
import contextlib
import csv

import plot
from common import OUT, log


def _shown(value):
    return "n/a" if value is None else (f"{value:.1f}" if isinstance(value, float) else value)


class Results:
    def __init__(self):
        self.rows = []  # (figure, measure, value, unit, n, note)
        self.notes = []
        self.tag = ""  # the frame path the rows being added belong to

    @contextlib.contextmanager
    def on_path(self, frame_path):
        """Rows added inside name the frame path they were measured on."""
        self.tag = f"{frame_path}: "
        try:
            yield
        finally:
            self.tag = ""

    def add(self, figure, measure, value, unit, n="", note=""):
        measure = self.tag + measure
        self.rows.append((figure, measure, value, unit, n, note))
        log(f"  {figure} | {measure}: {_shown(value)} {unit} {note}")

    def note(self, text):
        self.notes.append(text)

    def write(self):
        OUT.mkdir(parents=True, exist_ok=True)
        with open(OUT / "results.csv", "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["figure", "measure", "value", "unit", "runs", "note"])
            for row in self.rows:
                value = row[2]
                w.writerow([row[0], row[1], f"{value:.2f}" if isinstance(value, float) else value,
                            *row[3:]])
        plot.write_svg(self.rows, OUT / "results.svg")
        print()
        print("| Figure | Measure | Median | Unit | Runs | Note |")
        print("|---|---|---|---|---|---|")
        for fig, measure, value, unit, n, note in self.rows:
            print(f"| {fig} | {measure} | {_shown(value)} | {unit} | {n} | {note} |")
        for note in dict.fromkeys(self.notes):
            print(f"note: {note}")
        print(f"\nCSV: {OUT / 'results.csv'}  plot: {OUT / 'results.svg'}")
