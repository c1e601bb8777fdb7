"""powerclamp-cli report against a computation of its own over the same CSV files.

Usage: check_report.py POWERCLAMP_CLI [chromium]
Makes the logs (survey_logs.py), runs the report as JSON and as HTML, works every figure out again
here from the rows and the rules a reader of the report is told (answers more than 4.5 s apart or
a lost link make a gap; an item's readings more than 60 s apart, or across a gap or an overload,
are not joined; means and energies integrate the joined lines; intervals count when answers
cover 90 % of them), and compares. With `chromium`, the HTML is printed to PDF by headless
Chromium and the figures are looked for in the PDF's text."""

import bisect
import csv
import datetime as dt
import glob
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
from collections import defaultdict
from zoneinfo import ZoneInfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import survey_logs  # noqa: E402

ZONE = ZoneInfo("Europe/Berlin")
GAP = 4.5
ITEM_GAP = 60.0
HEADER = ["time", "item", "value", "unit", "base_value", "base_unit"]
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def close(a, b, tolerance=1e-6):
    if a is None or b is None:
        return a is None and b is None
    return abs(a - b) <= tolerance * max(1.0, abs(a), abs(b))


def parse_time(text):
    return dt.datetime.fromisoformat(text).timestamp()


# ---- reading the logs, as a reader of their format would ----

class Log:
    def __init__(self):
        self.series = defaultdict(list)  # (item, unit) -> [(t, value or None)]
        self.answers = []
        self.lost = []
        self.alarms = []
        self.left_out = 0
        self.refused = []


def read_logs(paths):
    log = Log()
    files = []
    for path in paths:
        with open(path, encoding="utf-8", newline="") as file:
            text = file.read()
        lines = text.split("\n")
        if lines[0].rstrip("\r") != ",".join(HEADER):
            log.refused.append(os.path.basename(path))
            continue
        rows = lines[1:]
        cut = rows[-1] != ""
        rows = rows[:-1]
        first = parse_time(rows[0].split(",")[0]) if rows else math.inf
        files.append((first, rows, cut))
    files.sort(key=lambda entry: entry[0])
    last_item_unit = {}
    last = -math.inf
    for _, rows, cut in files:
        log.left_out += cut
        for line in rows:
            fields = next(csv.reader([line.rstrip("\r")]))
            try:
                if len(fields) != 6:
                    raise ValueError
                t = parse_time(fields[0])
            except ValueError:
                log.left_out += 1
                continue
            if t < last:
                log.left_out += 1
                continue
            last = t
            time_text, item, value, unit, base, base_unit = fields
            if item == "":
                if value == "Unconnected":
                    log.lost.append(t)
                continue
            if unit.startswith("alarm "):
                log.alarms.append((t, item, value, unit))
                continue
            if not log.answers or log.answers[-1] != t:
                log.answers.append(t)
            if base:
                log.series[(item, base_unit)].append((t, float(base)))
                last_item_unit[item] = base_unit
            elif unit == "OL." and item in last_item_unit:
                log.series[(item, last_item_unit[item])].append((t, None))
    return log


# ---- the figures ----

def breaks_of(log):
    breaks = list(log.lost)
    for previous, answer in zip(log.answers, log.answers[1:]):
        if answer - previous > GAP:
            breaks.append(answer)
    return sorted(breaks)


def broken_between(breaks, start, end):
    """Whether a break lies in (start, end]."""
    index = bisect.bisect_right(breaks, start)
    return index < len(breaks) and breaks[index] <= end


def segments(samples, breaks):
    """The joined pieces of line: (t0, v0, t1, v1)."""
    pieces = []
    for (t0, v0), (t1, v1) in zip(samples, samples[1:]):
        if v0 is None or v1 is None or t1 - t0 > ITEM_GAP or broken_between(breaks, t0, t1):
            continue
        pieces.append((t0, v0, t1, v1))
    return pieces


def statistics(samples, breaks):
    numbers = [(t, v) for t, v in samples if v is not None]
    lowest = min(numbers, key=lambda entry: (entry[1], entry[0]))
    overloads = [t for t, v in samples if v is None]
    highest = (overloads[0], None) if overloads else min(numbers, key=lambda entry: (-entry[1], entry[0]))
    pieces = segments(samples, breaks)
    area = sum((v0 + v1) / 2 * (t1 - t0) for t0, v0, t1, v1 in pieces)
    span = sum(t1 - t0 for t0, _, t1, _ in pieces)
    weight = defaultdict(float)
    for t0, _, t1, _ in pieces:
        weight[t0] += (t1 - t0) / 2
        weight[t1] += (t1 - t0) / 2
    weighted = sorted((v, weight[t]) for t, v in numbers)
    total = sum(w for _, w in weighted)

    def percentile(share):
        running = 0.0
        for value, w in weighted:
            running += w
            if running >= share * total:
                return value
        return weighted[-1][0]

    return {"lowest": lowest[1], "lowest_time": lowest[0], "highest": highest[1], "highest_time": highest[0],
            "mean": area / span, "p5": percentile(0.05), "p50": percentile(0.5), "p95": percentile(0.95)}


def interval_sums(pieces, length):
    """Per interval start (aligned in UTC: Berlin's offsets are whole hours): area and covered time."""
    sums = defaultdict(lambda: [0.0, 0.0])
    for t0, v0, t1, v1 in pieces:
        a, va = t0, v0
        while a < t1:
            start = math.floor(a / length) * length
            end = min(t1, start + length)
            vb = v0 + (v1 - v0) * (end - t0) / (t1 - t0)
            sums[start][0] += (va + vb) / 2 * (end - a)
            sums[start][1] += end - a
            a, va = end, vb
    return sums


def covered_means(pieces, length):
    return {start: area / covered for start, (area, covered) in interval_sums(pieces, length).items()
            if covered >= 0.9 * length}


def local_date(t):
    return dt.datetime.fromtimestamp(t, ZONE).date()


def unbalance(log, names, unit):
    phases = [dict(log.series[(name, unit)]) for name in names]
    ratios = []
    for t in sorted(set(phases[0]) & set(phases[1]) & set(phases[2])):
        values = [phase[t] for phase in phases]
        if None in values:
            continue
        mean = sum(values) / 3
        ratios.append(max(abs(v - mean) for v in values) / mean)
    ratios.sort()
    return {"p95": ratios[max(1, math.ceil(0.95 * len(ratios))) - 1], "max": ratios[-1]}


def plain_number(value, significant):
    """A number as the report prints it: so many significant digits, no trailing zeros."""
    if value == 0:
        return "0"
    magnitude = math.floor(math.log10(abs(value)))
    text = f"{value:.{max(0, significant - 1 - magnitude)}f}"
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


# ---- running the program ----

def run_report(cli, arguments):
    result = subprocess.run([cli, "report", *arguments], capture_output=True, text=True)
    return result


def check_week(cli, folder, left_out, chromium):
    result = run_report(cli, [folder, "--output", "-"])
    check(f"report of the week ends well ({result.returncode}: {result.stderr})", result.returncode == 0)
    report = json.loads(result.stdout)
    for name in ("notes.csv", "records.csv"):
        check(f"{name} is named as left out", f"left out {name}:" in result.stderr)
    check(f"the count of rows left out is said ({left_out})", f"{left_out} rows left out" in result.stderr)

    paths = sorted(glob.glob(os.path.join(folder, "*.csv")))
    log = read_logs(paths)
    check("this reader left out the same rows", log.left_out == left_out)
    breaks = breaks_of(log)

    check("from", close(parse_time(report["from"]), log.answers[0]))
    check("to", close(parse_time(report["to"]), log.answers[-1]))
    answered = 0.0
    gaps = []
    for previous, answer in zip(log.answers, log.answers[1:]):
        if answer - previous <= GAP and not broken_between(log.lost, previous, answer):
            answered += answer - previous
        else:
            gaps.append((previous, answer))
    check(f"answered seconds {report['answered_seconds']} against {answered}",
          close(report["answered_seconds"], answered, 1e-9))
    check(f"gaps {report['gaps']} against {gaps}",
          [(parse_time(gap["from"]), parse_time(gap["to"])) for gap in report["gaps"]] == gaps)
    check("three gaps: the lost link, the pause, the clock set back", len(gaps) == 3)

    by_item = {(item["item"], item["unit"]): item for item in report["items"]}
    check(f"items {sorted(by_item)}", sorted(by_item) == sorted(log.series))
    for key, samples in log.series.items():
        expected = statistics(samples, breaks)
        got = by_item[key]
        for name in ("lowest", "highest", "mean", "p5", "p50", "p95"):
            check(f"{key} {name} {got[name]} against {expected[name]}", close(got[name], expected[name]))
        for name in ("lowest_time", "highest_time"):
            check(f"{key} {name}", close(parse_time(got[name]), expected[name]))
    overloads = [t for t, v in log.series[("I1", "A")] if v is None]
    check("the overload is I1's highest", by_item[("I1", "A")]["highest"] is None and overloads
          and survey_logs.OVERLOAD[0] <= overloads[0] < survey_logs.OVERLOAD[1])

    # Days: energy of P integrated, peak demand of P and of S, the load profile.
    power = segments(log.series[("P", "W")], breaks)
    energy = defaultdict(float)
    profile = defaultdict(lambda: [0.0, 0.0])
    for start, (area, covered) in interval_sums(power, 3600).items():
        energy[local_date(start)] += area / 3600
        hour = dt.datetime.fromtimestamp(start, ZONE).hour
        profile[(local_date(start), hour)][0] += area
        profile[(local_date(start), hour)][1] += covered
    demand = covered_means(power, 900)
    apparent = covered_means(segments(log.series[("S", "VA")], breaks), 900)
    expected_days = [survey_logs.WEEK_FROM.date() + dt.timedelta(days=n) for n in range(7)]
    check(f"days {[day['date'] for day in report['days']]}",
          [day["date"] for day in report["days"]] == [str(day) for day in expected_days])
    texts = []
    for day in report["days"]:
        date = dt.date.fromisoformat(day["date"])
        hours = 25 if date == dt.date(2026, 10, 25) else 24
        check(f"{date} has {hours} hours", day["hours"] == hours)
        check(f"{date} energy from power", day["energy_from"] == "power")
        check(f"{date} energy {day['energy_wh']} against {energy[date]}", close(day["energy_wh"], energy[date]))
        for name, means in (("peak_demand_w", demand), ("peak_apparent_va", apparent)):
            mine = [(value, start) for start, value in means.items() if local_date(start) == date]
            best = max(mine, key=lambda entry: (entry[0], -entry[1]))
            check(f"{date} {name} {day[name]} against {best[0]}", close(day[name], best[0]))
            if name == "peak_demand_w":
                check(f"{date} peak demand from", close(parse_time(day["peak_demand_from"]), best[1]))
        for hour in range(24):
            area, covered = profile.get((date, hour), (0, 0))
            want = area / covered if covered else None
            check(f"{date} {hour}:00 load {day['load_profile_w'][hour]} against {want}",
                  close(day["load_profile_w"][hour], want))
        texts.append(plain_number(day["peak_demand_w"], 5))
        texts.append(plain_number(day["energy_wh"] / 1000, 4) + " kWh")
    tuesday = report["days"][1]
    check("Tuesday's peak is the 5 kW quarter hour at 11:00",
          close(tuesday["peak_demand_w"], 5000, 0.01) and tuesday["peak_demand_from"].startswith("2026-10-20T11:00:00"))

    # Three phases.
    for kind, names, unit in (("voltage", ("U1", "U2", "U3"), "V"), ("current", ("I1", "I2", "I3"), "A")):
        expected = unbalance(log, names, unit)
        for name in ("p95", "max"):
            check(f"{kind} unbalance {name} {report['unbalance'][kind][name]} against {expected[name]}",
                  close(report["unbalance"][kind][name], expected[name]))
    check("current unbalance is the tenth the currents were made with",
          close(report["unbalance"]["current"]["max"], 0.1, 1e-3))

    # Voltage variation, the week's 10-minute means of each phase.
    variations = {entry["item"]: entry for entry in report["voltage_variation"]}
    check(f"one week per phase {sorted(variations)}", sorted(variations) == ["U1", "U2", "U3"]
          and len(report["voltage_variation"]) == 3)
    for name in ("U1", "U2", "U3"):
        means = covered_means(segments(log.series[(name, "V")], breaks), 600)
        within = sum(abs(mean - 230) <= 23 for mean in means.values())
        all_within = all(195.5 <= mean <= 253 for mean in means.values())
        got = variations[name]
        check(f"{name} share within {got['share_within']} against {within / len(means)}",
              close(got["share_within"], within / len(means)))
        check(f"{name} all within", got["all_within"] == all_within)
        check(f"{name} nominal", got["nominal"] == 230)
        if name == "U1":
            # Two hours at 255 V and twenty minutes at 190 V: 14 intervals outside.
            check("U1 is outside for the 14 intervals made so", len(means) - within == 14 and not all_within)
            texts.append(plain_number(within / len(means) * 100, 4))

    # Alarm spells, the most extreme reading of each.
    alarms = report["alarms"]
    check(f"two alarm spells {alarms}", len(alarms) == 2)
    i1 = [v for t, v in log.series[("I1", "A")]
          if v is not None and survey_logs.ALARMS[0][0] <= t <= survey_logs.ALARMS[1][0]]
    check("I1's spell", alarms[0]["item"] == "I1" and alarms[0]["limit"] == "above"
          and close(parse_time(alarms[0]["from"]), survey_logs.ALARMS[0][0])
          and close(parse_time(alarms[0]["to"]), survey_logs.ALARMS[1][0])
          and close(alarms[0]["extreme"], max([17.2] + i1)))
    u2 = [v for t, v in log.series[("U2", "V")] if t >= survey_logs.ALARMS[2][0]]
    check("U2's spell still raised", alarms[1]["item"] == "U2" and alarms[1]["limit"] == "below"
          and alarms[1]["to"] is None and close(alarms[1]["extreme"], min([206.5] + u2)))

    # Narrowed to Tuesday: the span, and only that day.
    result = run_report(cli, [folder, "--from", "2026-10-20T00:00:00+02:00", "--to", "2026-10-21T00:00:00+02:00",
                              "--output", "-"])
    tuesday_only = json.loads(result.stdout)
    check("--from/--to narrow the days", [day["date"] for day in tuesday_only["days"]] == ["2026-10-20"])
    check("--from/--to narrow the energy", close(tuesday_only["days"][0]["energy_wh"], tuesday["energy_wh"], 1e-4))
    result = run_report(cli, [folder, "--nominal", "240", "--output", "-"])
    check("--nominal is the voltages' nominal",
          all(entry["nominal"] == 240 for entry in json.loads(result.stdout)["voltage_variation"]))

    if chromium:
        check_printed(cli, folder, chromium, texts)


def check_printed(cli, folder, chromium, texts):
    work = tempfile.mkdtemp()
    html = os.path.join(work, "week.html")
    result = run_report(cli, [folder, "--output", html])
    check(f"HTML written ({result.stderr})", result.returncode == 0 and os.path.exists(html))
    with open(html, encoding="utf-8") as page:
        source = page.read()
    check("the page needs no network", "http://" not in source.replace('xmlns="http://www.w3.org/2000/svg"', "")
          and "https://" not in source and "<script" not in source)
    pdf = os.path.join(work, "week.pdf")
    subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer",
                    f"--print-to-pdf={pdf}", "file://" + html], capture_output=True, timeout=120)
    check("Chromium printed the report", os.path.exists(pdf))
    if not os.path.exists(pdf):
        return
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout
    for figure in texts:
        check(f"the PDF shows {figure}", figure in text)
    check("the PDF says it is no class A measurement", "not a class A measurement" in " ".join(text.split()))
    pages = text.split("\f")
    starts = {page.strip().splitlines()[0].strip() for page in pages if page.strip()}
    for heading in ("Power survey", "Readings", "Days", "Three phases", "Voltage variations", "Alarms"):
        check(f"a page begins with {heading}", heading in starts)
    shutil.rmtree(work)


def check_spring(cli, folder):
    result = run_report(cli, [os.path.join(folder, "spring-%Y-%m-%d.csv"), "--output", "-"])
    check(f"report of the spring day ({result.stderr})", result.returncode == 0)
    report = json.loads(result.stdout)
    log = read_logs(sorted(glob.glob(os.path.join(folder, "spring-*.csv"))))
    counter = defaultdict(float)
    samples = log.series[("W", "Wh")]
    for (_, previous), (t, value) in zip(samples, samples[1:]):
        if value >= previous:
            counter[local_date(t)] += value - previous
    day = report["days"][0]
    check("the spring day has 23 hours", day["date"] == "2026-03-29" and day["hours"] == 23)
    check("its energy is the meter's", day["energy_from"] == "meter")
    check(f"its energy {day['energy_wh']} is the counter's increase {counter[dt.date(2026, 3, 29)]}",
          close(day["energy_wh"], counter[dt.date(2026, 3, 29)]))
    check("no unbalance without three phases",
          report["unbalance"]["voltage"] is None and report["unbalance"]["current"] is None)


def check_refusals(cli, folder):
    result = run_report(cli, [os.path.join(folder, "notes.csv"), "--output", "-"])
    check("a log that is no log gives no report", result.returncode == 1 and "left out notes.csv" in result.stderr)
    result = run_report(cli, [os.path.join(folder, "nothing-here.csv"), "--output", "-"])
    check("a missing log is named", result.returncode == 1 and "nothing-here.csv: no such log" in result.stderr)


def main():
    cli = sys.argv[1]
    chromium = sys.argv[2] if len(sys.argv) > 2 else None
    work = tempfile.mkdtemp()
    try:
        week = os.path.join(work, "week")
        left_out = survey_logs.write_week(week)
        before = {path: os.stat(path).st_mtime_ns for path in glob.glob(os.path.join(week, "*"))}
        check_week(cli, week, left_out, chromium)
        check("the logs were not written", before == {path: os.stat(path).st_mtime_ns
                                                      for path in glob.glob(os.path.join(week, "*"))})
        spring = os.path.join(work, "spring")
        survey_logs.write_spring_day(spring)
        check_spring(cli, spring)
        check_refusals(cli, week)
    finally:
        shutil.rmtree(work)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
