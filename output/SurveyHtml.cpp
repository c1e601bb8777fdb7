/*
 * Renders a SurveyReport as one HTML page. A Page object holds the report by reference and emits
 * the summary, readings, days, three-phase, voltage-variation and alarm sections, in that order,
 * each as its own section. Every time is converted with the report's own offset at that moment, so
 * the page shows the logs' local time wherever it is opened. Figures use plainNumber with
 * FigureDigits and a no-break space before the escaped unit, and missing values show as an en
 * dash. The embedded stylesheet puts each section on its own printed page.
 */
#include "output/SurveyDocuments.h"

#include "readings/StatisticsText.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

constexpr int FigureDigits = 5;
constexpr double ChartWidth = 760, ChartHeight = 170, ChartLeft = 60, ChartBottom = 20;

// Plain text made safe inside the page.
QString escaped(const QString &text) {
    // Escapes <, >, & and the double quote, so report texts such as item names cannot open tags.
    return text.toHtmlEscaped();
}

QString figure(double value, const QString &unit) {
    const QString number = plainNumber(value, FigureDigits);
    // The no-break space keeps the number and unit on one line. The number comes from plainNumber
    // and is inserted as is.
    return unit.isEmpty() ? number : number + u'\u00A0' + escaped(unit);
}

QString optionalFigure(const std::optional<double> &value, const QString &unit) {
    // An absent value shows as an en dash, the same sign the tables use elsewhere for "none".
    return value ? figure(*value, unit) : QStringLiteral("\u2013");
}

QString percent(double ratio) {
    // The ratio is scaled to percent with 4 digits: 0.05 gives 5 in plainNumber's form, then a
    // no-break space and %.
    return plainNumber(ratio * 100, 4) + QStringLiteral("\u00A0%");
}

class Page {
public:
    // Keeps only a reference, so the report must outlive the Page; surveyHtml keeps both on its
    // stack for one call.
    explicit Page(const SurveyReport &report) : report(report) {}

    QDateTime local(qint64 timeMs) const {
        // The offset is looked up for each moment and the time is built in a fixed-offset zone. A
        // span over a clock change therefore shows each time with its own offset.
        return QDateTime::fromMSecsSinceEpoch(timeMs, QTimeZone(report.offsetSecondsAt(timeMs)));
    }
    // "2026-10-25 02:30:00 +01:00"
    QString time(qint64 timeMs) const {
        const QString iso = surveyIsoTime(report, timeMs);
        // The date and clock come from local(); the offset is the last six characters of the ISO
        // text, such as "+01:00".
        return local(timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' ' + iso.right(6);
    }
    QString clock(qint64 timeMs) const { return local(timeMs).toString(QStringLiteral("HH:mm")); }

    QString duration(qint64 msecs) const {
        // Milliseconds are cut to whole seconds. 90061000 ms gives 90061 s, which shows as "1 d
        // 1:01:01": hours are not padded, minutes and seconds are.
        const qint64 seconds = msecs / 1000;
        QString text;
        if (seconds >= 86400)
            text += QStringLiteral("%1 d ").arg(seconds / 86400);
        return text + QStringLiteral("%1:%2:%3")
                          .arg(seconds / 3600 % 24)
                          .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }

    // The item's whole span: its lowest-to-highest band per interval and its mean line.
    QString chart(const SurveyItem &item) const {
        // An item without bands gets no chart at all, not an empty frame.
        if (item.bands.empty())
            return {};
        double lowest = item.bands.front().lowest, highest = item.bands.front().highest;
        for (const SurveyBand &band : item.bands) {
            lowest = std::min(lowest, band.lowest);
            highest = std::max(highest, band.highest);
        }
        // A flat item would make highest - lowest zero in y; widening it by 1 each way draws it as
        // a line across the middle.
        if (highest == lowest) {
            highest += 1;
            lowest -= 1;
        }
        // The plot area is 690 by 140: 60 on the left for labels, 20 at the bottom for day names,
        // 10 at the top and right.
        const double plotWidth = ChartWidth - ChartLeft - 10, plotHeight = ChartHeight - ChartBottom - 10;
        // A span of at least 1 ms keeps x finite when from and to are equal.
        const double span = double(std::max<qint64>(1, report.toMs - report.fromMs));
        const auto x = [&](qint64 timeMs) {
            // fromMs maps to x 60 and toMs to x 750.
            return ChartLeft + plotWidth * double(timeMs - report.fromMs) / span;
        };
        // highest maps to y 10 and lowest to y 150; larger values sit higher.
        const auto y = [&](double value) { return 10 + plotHeight * (highest - value) / (highest - lowest); };
        const auto point = [](double px, double py) {
            // One decimal per coordinate, and the trailing space separates points in the SVG list.
            return QStringLiteral("%1,%2 ").arg(px, 0, 'f', 1).arg(py, 0, 'f', 1);
        };

        QString svg =
            QStringLiteral("<svg class=\"chart\" viewBox=\"0 0 %1 %2\" xmlns=\"http://www.w3.org/2000/svg\">")
                .arg(ChartWidth)
                .arg(ChartHeight);
        for (const SurveyDay &day : report.days) {
            // Only day starts inside the report span get a divider and a label.
            if (day.fromMs < report.fromMs || day.fromMs > report.toMs)
                continue;
            svg += QStringLiteral("<line class=\"day\" x1=\"%1\" x2=\"%1\" y1=\"10\" y2=\"%2\"/>"
                                  "<text class=\"axis\" x=\"%3\" y=\"%4\">%5</text>")
                       .arg(x(day.fromMs), 0, 'f', 1)
                       .arg(ChartHeight - ChartBottom)
                       .arg(x(day.fromMs) + 2, 0, 'f', 1)
                       .arg(ChartHeight - 6)
                       .arg(day.date.toString(QStringLiteral("ddd d MMM")));
        }
        // Axis labels: highest at the top left, lowest at the baseline.
        svg += QStringLiteral("<text class=\"axis\" x=\"2\" y=\"16\">%1</text><text class=\"axis\" x=\"2\" "
                              "y=\"%2\">%3</text>")
                   .arg(figure(highest, item.unit))
                   .arg(ChartHeight - ChartBottom)
                   .arg(figure(lowest, item.unit));
        // Runs of intervals next to each other; a gap in the answers breaks the band and the line.
        size_t first = 0;
        while (first < item.bands.size()) {
            size_t last = first;
            // A run continues while the next band starts at most bandMs after the previous one.
            // With bandMs 600000, bands at 0 and 600000 join, and a band at 1800000 starts a new
            // run.
            while (last + 1 < item.bands.size() &&
                   item.bands[last + 1].fromMs - item.bands[last].fromMs <= item.bandMs)
                ++last;
            QString band, mean;
            for (size_t index = first; index <= last; ++index) {
                // Each band is plotted at its middle: fromMs plus half of bandMs.
                const double middle = x(item.bands[index].fromMs + item.bandMs / 2);
                band += point(middle, y(item.bands[index].highest));
                mean += point(middle, y(item.bands[index].mean));
            }
            // The polygon runs along the highs forward, then along the lows backward, so it
            // encloses the band. The condition tests before it decrements, so the loop also ends
            // cleanly when first is 0.
            for (size_t index = last + 1; index-- > first;)
                band += point(x(item.bands[index].fromMs + item.bandMs / 2), y(item.bands[index].lowest));
            svg += QStringLiteral(
                       "<polygon class=\"band\" points=\"%1\"/><polyline class=\"mean\" points=\"%2\"/>")
                       .arg(band, mean);
            // The next run starts right after this one, so every band is drawn exactly once.
            first = last + 1;
        }
        return svg + QStringLiteral("</svg>");
    }

    QString summary(const QString &programVersion) const {
        // The facts table: span and answered time use duration(), gaps are counted, and all times
        // use time().
        QString html = QStringLiteral("<section><h1>Power survey</h1><table class=\"facts\">");
        html += row(QStringLiteral("From"), time(report.fromMs));
        html += row(QStringLiteral("To"), time(report.toMs));
        html += row(QStringLiteral("Span"), duration(report.toMs - report.fromMs));
        html += row(QStringLiteral("Time with answers"), duration(report.answeredMs));
        html += row(QStringLiteral("Gaps without answers"), QString::number(report.gaps.size()));
        // The left-out row only appears when rows were actually left out.
        if (report.rowsLeftOut > 0)
            html += row(QStringLiteral("Log rows left out"), QString::number(report.rowsLeftOut));
        // programVersion is escaped, since row() inserts its value as given.
        html += row(QStringLiteral("Made by"), QStringLiteral("powerclamp ") + escaped(programVersion));
        html += QStringLiteral("</table>");
        if (!report.gaps.empty()) {
            html += QStringLiteral("<h2>Gaps</h2><table><tr><th>From</th><th>To</th><th>Length</th></tr>");
            for (const SurveyGap &gap : report.gaps)
                html += QStringLiteral("<tr><td>%1</td><td>%2</td><td class=\"number\">%3</td></tr>")
                            .arg(time(gap.fromMs), time(gap.toMs), duration(gap.toMs - gap.fromMs));
            html += QStringLiteral("</table>");
        }
        return html + QStringLiteral("</section>");
    }

    QString items() const {
        // The band width is taken from the first item's bandMs in whole minutes, so 600000 reads
        // "10 min". With no items, the sentence gets an empty text there.
        QString html =
            QStringLiteral("<section><h2>Readings</h2><p>Means and percentiles are weighted by time. "
                           "Each chart shows the lowest to highest reading per %1 (band) and "
                           "the mean (line).</p>")
                .arg(report.items.empty()
                         ? QString()
                         : QStringLiteral("%1 min").arg(report.items.front().bandMs / 60000));
        for (const SurveyItem &item : report.items) {
            const ItemStatistics &statistics = item.statistics;
            html += QStringLiteral(
                        "<div class=\"item\"><h3>%1 (%2)</h3><table><tr><th>Lowest</th><th>Highest</th>"
                        "<th>Mean</th><th>5 %</th><th>50 %</th><th>95 %</th></tr><tr>")
                        .arg(escaped(item.item),
                             escaped(item.unit.isEmpty() ? QStringLiteral("no unit") : item.unit));
            // The lowest value and the mean need numbers > 0, else they show a dash.
            if (statistics.numbers > 0)
                html += QStringLiteral("<td>%1<br><small>%2</small></td>")
                            .arg(figure(statistics.lowest.value, item.unit), time(statistics.lowest.wallMs));
            else
                html += QStringLiteral("<td>\u2013</td>");
            // The highest value is shown in every case, as "overload" or as a figure, with its
            // time.
            html += QStringLiteral("<td>%1<br><small>%2</small></td>")
                        .arg(statistics.highest.overload ? QStringLiteral("overload")
                                                         : figure(statistics.highest.value, item.unit),
                             time(statistics.highest.wallMs));
            // Percentiles are optional per item and each falls back to a dash on its own.
            html += QStringLiteral(
                        "<td class=\"number\">%1</td><td class=\"number\">%2</td><td class=\"number\">%3</td>"
                        "<td class=\"number\">%4</td></tr></table>")
                        .arg(statistics.numbers > 0 ? figure(statistics.mean, item.unit)
                                                    : QStringLiteral("\u2013"),
                             optionalFigure(item.p5, item.unit), optionalFigure(item.p50, item.unit),
                             optionalFigure(item.p95, item.unit));
            // The chart sits inside the item's div, which the stylesheet keeps from breaking
            // across printed pages.
            html += chart(item) + QStringLiteral("</div>");
        }
        return html + QStringLiteral("</section>");
    }

    QString days() const {
        // The item names fall back to "W" and "P" when the report names none; both are escaped.
        QString html =
            QStringLiteral("<section><h2>Days</h2><p>Energy is the increase of the meter's own energy "
                           "counter (%1) where it was logged, otherwise the power (%2) integrated over "
                           "the time with answers, never across a gap. Peak demand is the highest mean "
                           "over a quarter hour (:00, :15, :30, :45) that answers cover for at least "
                           "90 %.</p><table><tr><th>Day</th><th>Hours</th><th>Energy</th><th>From</th>"
                           "<th>Peak demand P</th><th>Peak apparent S</th></tr>")
                .arg(escaped(report.energyMeterItems.isEmpty() ? QStringLiteral("W")
                                                               : report.energyMeterItems),
                     escaped(report.powerItems.isEmpty() ? QStringLiteral("P") : report.powerItems));
        for (const SurveyDay &day : report.days) {
            // Shows a peak with its quarter hour, such as "14:15–14:30", or a dash when the day
            // has none.
            const auto peak = [this](const std::optional<double> &value, qint64 fromMs, const QString &unit) {
                return value ? QStringLiteral("%1 <small>%2\u2013%3</small>")
                                   .arg(figure(*value, unit), clock(fromMs), clock(fromMs + 15 * 60 * 1000))
                             : QStringLiteral("\u2013");
            };
            html += QStringLiteral(
                        "<tr><td>%1</td><td class=\"number\">%2</td><td class=\"number\">%3</td><td>%4</td>"
                        "<td>%5</td><td>%6</td></tr>")
                        .arg(day.date.toString(QStringLiteral("ddd yyyy-MM-dd")), plainNumber(day.hours(), 3),
                             day.energyWh ? energyText(*day.energyWh, QStringLiteral("W"))
                                          : QStringLiteral("\u2013"),
                             day.energyWh
                                 ? (day.energyFromMeter ? QStringLiteral("meter") : QStringLiteral("power"))
                                 : QString(),
                             peak(day.peakDemandW, day.peakDemandFromMs, QStringLiteral("W")),
                             peak(day.peakApparentVa, day.peakApparentFromMs, QStringLiteral("VA")));
        }
        html += QStringLiteral(
            "</table><h3>Load profile: mean P by hour of day</h3><table class=\"profile\"><tr><th>Hour</th>");
        // The profile has one column per day and one row per hour.
        for (const SurveyDay &day : report.days)
            html += QStringLiteral("<th>%1</th>").arg(day.date.toString(QStringLiteral("ddd d")));
        html += QStringLiteral("</tr>");
        for (size_t hour = 0; hour < 24; ++hour) {
            // Hours are zero-padded: 7 gives "07:00".
            html += QStringLiteral("<tr><td>%1:00</td>").arg(hour, 2, 10, QLatin1Char('0'));
            for (const SurveyDay &day : report.days)
                html += QStringLiteral("<td class=\"number\">%1</td>")
                            .arg(day.loadProfileW[hour] ? plainNumber(*day.loadProfileW[hour], 4)
                                                        : QStringLiteral("\u2013"));
            html += QStringLiteral("</tr>");
        }
        return html + QStringLiteral("</table><p>In watts.</p></section>");
    }

    QString phases() const {
        // With the unbalance known, the row shows its 95th percentile and highest as percents and
        // the answer count. Otherwise one cell spans the three columns.
        const auto line = [](const char *what, const std::optional<SurveyUnbalance> &unbalance) {
            return unbalance
                       ? QStringLiteral(
                             "<tr><td>%1</td><td class=\"number\">%2</td><td class=\"number\">%3</td>"
                             "<td class=\"number\">%4</td></tr>")
                             .arg(QLatin1String(what), percent(unbalance->p95), percent(unbalance->max))
                             .arg(unbalance->answers)
                       : QStringLiteral("<tr><td>%1</td><td colspan=\"3\">the meter did not show all three "
                                        "phases together</td></tr>")
                             .arg(QLatin1String(what));
        };
        return QStringLiteral(
                   "<section><h2>Three phases</h2><p>Unbalance: the largest deviation of a phase from "
                   "the mean of the three, over the mean, in each answer that showed all three.</p>"
                   "<table><tr><th></th><th>95th percentile</th><th>Highest</th><th>Answers</th></tr>") +
               line("Voltage U1 U2 U3", report.voltageUnbalance) +
               line("Current I1 I2 I3", report.currentUnbalance) + QStringLiteral("</table></section>");
    }

    QString voltage() const {
        QString html = QStringLiteral(
            "<section><h2>Voltage variations</h2><p class=\"note\">An indication in the manner of EN 50160 "
            "from a "
            "clamp meter, not a class A measurement. The 10-minute means (:00, :10, \u2026, each counted "
            "when "
            "answers cover at least 90 % of it) of each phase voltage are compared with the nominal voltage: "
            "the standard asks for at least 95 % of a week's means within \u00B110 % and all within "
            "+10 %/\u221215 %.</p>");
        // No phase voltage leaves the note and a short sentence instead of an empty table.
        if (report.voltageVariations.empty())
            return html + QStringLiteral("<p>No phase voltage was logged.</p></section>");
        html += QStringLiteral(
            "<table><tr><th>Phase</th><th>Week from</th><th>Nominal</th><th>10-minute means</th>"
            "<th>Within \u00B110 %</th><th>All within +10 %/\u221215 %</th></tr>");
        for (const SurveyVoltageVariation &variation : report.voltageVariations)
            html += QStringLiteral(
                        "<tr><td>%1</td><td>%2</td><td class=\"number\">%3</td><td class=\"number\">%4</td>"
                        "<td class=\"number\">%5</td><td>%6</td></tr>")
                        .arg(escaped(variation.item), time(variation.fromMs),
                             figure(variation.nominal, QStringLiteral("V")))
                        .arg(variation.intervals)
                        .arg(percent(variation.shareWithin),
                             variation.allWithin ? QStringLiteral("yes") : QStringLiteral("no"));
        return html + QStringLiteral("</table></section>");
    }

    QString alarms() const {
        QString html = QStringLiteral("<section><h2>Alarms</h2>");
        // An empty alarm list ends the section with one sentence.
        if (report.alarms.empty())
            return html + QStringLiteral("<p>No alarm was raised.</p></section>");
        html += QStringLiteral(
            "<table><tr><th>Item</th><th>Limit</th><th>From</th><th>To</th><th>Most extreme</th></tr>");
        for (const SurveyAlarm &alarm : report.alarms)
            html +=
                QStringLiteral(
                    "<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td class=\"number\">%5</td></tr>")
                    .arg(escaped(alarm.item), alarm.high ? QStringLiteral("above") : QStringLiteral("below"),
                         time(alarm.fromMs), alarm.toMs ? time(*alarm.toMs) : QStringLiteral("still raised"),
                         alarm.overload ? QStringLiteral("overload")
                                        : optionalFigure(alarm.extreme, alarm.unit));
        return html + QStringLiteral("</table></section>");
    }

private:
    static QString row(const QString &name, const QString &value) {
        // Name and value are inserted as given, so callers escape any text that comes from the
        // report.
        return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>").arg(name, value);
    }

    const SurveyReport &report;
};

// In print, each section breaks after itself and an item's block is kept whole; on screen, the
// body is limited to 60em and centred.
constexpr const char *Style = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; color: #222; max-width: 60em; margin: 1em auto; padding: 0 1em; }
h1 { font-size: 1.6em; } h2 { font-size: 1.3em; border-bottom: 1px solid #999; } h3 { font-size: 1.05em; margin: 0.8em 0 0.2em; }
table { border-collapse: collapse; margin: 0.4em 0; } th, td { border: 1px solid #bbb; padding: 0.15em 0.5em; text-align: left; }
th { background: #eee; } .number { text-align: right; } td { white-space: nowrap; } .facts th { width: 12em; }
.profile td, .profile th { font-size: 0.8em; padding: 0 0.4em; }
.chart { width: 100%; height: auto; } .band { fill: #9ecae1; stroke: none; } .mean { fill: none; stroke: #08519c; stroke-width: 1.2; }
.day { stroke: #ccc; stroke-width: 0.5; } .axis { font-size: 10px; fill: #555; }
.note { border-left: 4px solid #e6550d; padding-left: 0.6em; }
.item { break-inside: avoid; page-break-inside: avoid; }
section { margin-bottom: 2em; }
@page { size: A4; margin: 14mm; }
@media print { body { max-width: none; margin: 0; } section { break-after: page; page-break-after: always; } }
)";

} // namespace

QByteArray surveyHtml(const SurveyReport &report, const QString &programVersion) {
    // The Page only lives for this call, while the report it refers to is still held by the
    // caller.
    const Page page(report);
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                                  "<title>Power survey %1 to %2</title><style>%3</style></head><body>")
                       .arg(page.time(report.fromMs), page.time(report.toMs), QLatin1String(Style));
    // The section order here is the order of the page and of the printed pages.
    html += page.summary(programVersion) + page.items() + page.days() + page.phases() + page.voltage() +
            page.alarms();
    // Encoded as UTF-8 to match the page's meta charset.
    return (html + QStringLiteral("</body></html>\n")).toUtf8();
}
