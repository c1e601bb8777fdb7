"""Reading logs made for the survey report's tests, written as powerclamp writes them: one file a
local day (readings-%Y-%m-%d.csv), RFC 4180 rows, CR LF, times in ISO 8601 with the offset of
Europe/Berlin. What each holds is said where it is made, so the checks know what to expect."""

import datetime as dt
import math
import os
from zoneinfo import ZoneInfo

ZONE = ZoneInfo("Europe/Berlin")
HEADER = "time,item,value,unit,base_value,base_unit\r\n"
STEP = 3.0  # seconds between answers

# The week: Monday 19 October 2026 to Monday 26 October, across the end of summer time on
# Sunday 25 October (a day of 25 hours).
WEEK_FROM = dt.datetime(2026, 10, 19, tzinfo=ZONE)
WEEK_TO = dt.datetime(2026, 10, 26, tzinfo=ZONE)


def local(*args):
    return dt.datetime(*args, tzinfo=ZONE).timestamp()


LINK_LOST = (local(2026, 10, 21, 10, 0), local(2026, 10, 21, 12, 0))  # Unconnected / Connected
PAUSE = (local(2026, 10, 22, 3, 0), local(2026, 10, 22, 3, 0, 30))   # no answers, no marks
OVERLOAD = (local(2026, 10, 23, 14, 0), local(2026, 10, 23, 14, 0, 30))  # I1 beyond range
CLOCK_BACK_AT = local(2026, 10, 24, 9, 0)
CLOCK_BACK_FOR = 300.0  # for five minutes the rows carry times from before the step
CLOCK_BACK_BY = 301.5
PEAK = (local(2026, 10, 20, 11, 0), local(2026, 10, 20, 11, 15))     # 5 kW for a quarter hour
HIGH_VOLTAGE = (local(2026, 10, 21, 14, 0), local(2026, 10, 21, 16, 0))  # U1 at 255 V
LOW_VOLTAGE = (local(2026, 10, 22, 1, 0), local(2026, 10, 22, 1, 20))    # U1 at 190 V
ALARMS = [
    (local(2026, 10, 20, 18, 0, 3), "I1", "17.2 A", "alarm high"),
    (local(2026, 10, 20, 18, 20), "I1", "16 A", "alarm cleared"),
    (local(2026, 10, 25, 23, 50), "U2", "206.5 V", "alarm low"),
]


def power(t):
    """P in watts: 2 kW from 08:00 to 18:00 local on weekdays, 600 W otherwise, and a 5 kW peak."""
    if PEAK[0] <= t < PEAK[1]:
        return 5000.0
    when = dt.datetime.fromtimestamp(t, ZONE)
    base = 2000.0 if when.weekday() < 5 and 8 <= when.hour < 18 else 600.0
    return base + 37.0 * math.sin(t / 977.0)


def voltages(t):
    when = dt.datetime.fromtimestamp(t, ZONE)
    unbalance = 0.05 if when.weekday() == 3 else 0.02  # Thursdays are worse
    u1 = 230.0
    if HIGH_VOLTAGE[0] <= t < HIGH_VOLTAGE[1]:
        u1 = 255.0
    elif LOW_VOLTAGE[0] <= t < LOW_VOLTAGE[1]:
        u1 = 190.0
    return u1, 230.0 * (1 + unbalance), 230.0 * (1 - unbalance)


def currents(t):
    i1 = power(t) / 690.0
    return i1, i1 * 1.1, i1 * 0.9


def iso(t):
    when = dt.datetime.fromtimestamp(t, ZONE)
    return when.isoformat(timespec="milliseconds")


def number(value, digits):
    return f"{value:.{digits}f}"


def reading_rows(time_text, readings):
    return "".join(f"{time_text},{item},{value},{unit},{value},{unit}\r\n" for item, value, unit in readings)


def week_answer(t, page):
    """Two pages the meter shows in turn: the voltages with P, the currents with S."""
    if page == 0:
        u1, u2, u3 = voltages(t)
        return [("U1", number(u1, 1), "V"), ("U2", number(u2, 1), "V"), ("U3", number(u3, 1), "V"),
                ("P", number(power(t), 1), "W")]
    i1, i2, i3 = currents(t)
    return [("I1", number(i1, 3), "A"), ("I2", number(i2, 3), "A"), ("I3", number(i3, 3), "A"),
            ("S", number(power(t) * 1.25, 1), "VA")]


class DailyFiles:
    """Appends rows to the file of each row's local day, as the logger's pattern does."""

    def __init__(self, folder, prefix="readings"):
        self.folder = folder
        self.prefix = prefix
        self.files = {}

    def write(self, t, text):
        day = dt.datetime.fromtimestamp(t, ZONE).strftime("%Y-%m-%d")
        if day not in self.files:
            path = os.path.join(self.folder, f"{self.prefix}-{day}.csv")
            self.files[day] = open(path, "w", newline="", encoding="utf-8")
            self.files[day].write(HEADER)
        self.files[day].write(text)
        return self.files[day]

    def close(self):
        for file in self.files.values():
            file.close()


def write_week(folder, step=STEP):
    """The week's logs, an answer every `step` seconds. Returns how many rows a reader must leave out."""
    os.makedirs(folder, exist_ok=True)
    files = DailyFiles(folder)
    alarms = list(ALARMS)
    left_out = 0
    t = WEEK_FROM.timestamp()
    end = WEEK_TO.timestamp()
    page = 0
    lost_marked = False
    last = None
    while t < end:
        while alarms and alarms[0][0] <= t:
            when, item, value, word = alarms.pop(0)
            files.write(when, f"{iso(when)},{item},{value},{word},,\r\n")
        if LINK_LOST[0] <= t < LINK_LOST[1]:
            if not lost_marked:
                files.write(t + 2.5, f"{iso(t + 2.5)},,Unconnected,,,\r\n")
                lost_marked = True
            t += step
            continue
        if lost_marked:
            files.write(t, f"{iso(t)},,Connected,,,\r\n")
            lost_marked = False
        if PAUSE[0] <= t < PAUSE[1]:
            t += step
            continue
        readings = week_answer(t, page)
        if OVERLOAD[0] <= t < OVERLOAD[1] and page == 1:
            readings[0] = ("I1", "OL.", "OL.")
        # The rows of the five minutes after the clock went back carry times before ones logged.
        shown = t - CLOCK_BACK_BY if CLOCK_BACK_AT <= t < CLOCK_BACK_AT + CLOCK_BACK_FOR else t
        text = ""
        for item, value, unit in readings:
            if unit == "OL.":
                text += f"{iso(shown)},{item},{value},{unit},,\r\n"
            else:
                text += reading_rows(iso(shown), [(item, value, unit)])
        last = files.write(shown, text)
        if shown != t:
            left_out += len(readings)
        page = 1 - page
        t += step
    # A row nobody can read in the middle of a day, and a last row cut by a crash.
    files.files["2026-10-22"].write("this is no row\r\n")
    left_out += 1
    last.write(f"{iso(end - 1)},U1,23")
    left_out += 1
    files.close()
    # Files in the folder that are no reading logs.
    with open(os.path.join(folder, "notes.csv"), "w", encoding="utf-8") as notes:
        notes.write("what,when\r\nclamp on L1,Monday\r\n")
    with open(os.path.join(folder, "records.csv"), "w", encoding="utf-8") as records:
        records.write("record,item,value,unit,base_value,base_unit\r\n1,U1,230.1,V,230.1,V\r\n")
    return left_out


# A day of 23 hours (Sunday 29 March 2026, summer time begins) with the meter's energy counter.
SPRING_FROM = dt.datetime(2026, 3, 29, tzinfo=ZONE)
SPRING_TO = dt.datetime(2026, 3, 30, tzinfo=ZONE)


def write_spring_day(folder):
    os.makedirs(folder, exist_ok=True)
    files = DailyFiles(folder, "spring")
    t = SPRING_FROM.timestamp()
    end = SPRING_TO.timestamp() + 3600  # into the next day
    counter_wh = 123456000.0  # 123456 kWh, shown in kWh as the meter does
    while t < end:
        p = 1500.0 + 500.0 * math.sin(t / 3000.0)
        counter_wh += p * STEP / 3600.0
        kwh = math.floor(counter_wh / 100.0) / 10.0  # the meter shows 0.1 kWh
        readings = [("W", f"{kwh:.1f}", "KWh", f"{kwh * 1000:.0f}", "Wh"), ("P", f"{p:.1f}", "W", f"{p:.1f}", "W")]
        files.write(t, "".join(f"{iso(t)},{item},{value},{unit},{base},{base_unit}\r\n"
                               for item, value, unit, base, base_unit in readings))
        t += STEP
    files.close()


if __name__ == "__main__":
    # A week for the benchmarks: survey_logs.py FOLDER [SECONDS_BETWEEN_ANSWERS]
    import sys
    print(write_week(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else STEP), "rows to leave out")
