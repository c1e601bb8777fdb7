/*
 * Keeps the latest state of one meter and turns it into metric families. The take calls update
 * items, counters and the link flag. families() builds per-quantity families from items shown
 * within ReadingWindowMsecs of the caller's now, adds the deprecated reading family and the fixed
 * meter families, and render() passes them all to exposition().
 */
#include "publish/MeterMetrics.h"

#include "publish/Quantities.h"

#include "Version.h"

#include <algorithm>

namespace {

// Seconds with milliseconds, in decimals rather than through a double.
QString unixSeconds(qint64 msecs) {
    // 1796907787250 gives "1796907787.250"; the remainder is padded to three digits, so 5 ms gives
    // ".005".
    return QStringLiteral("%1.%2").arg(msecs / 1000).arg(msecs % 1000, 3, 10, QLatin1Char('0'));
}

MetricFamily meterFamily(const char *name, MetricType type, const char *help, const QString &labels,
                         std::optional<QString> value, const char *unit = "") {
    MetricFamily family{QLatin1String(name), type, QLatin1String(help), QLatin1String(unit), {}};
    // Without a value the family has no sample and is written with only its HELP and TYPE lines.
    if (value)
        family.samples.push_back({labels, *value});
    return family;
}

} // namespace

MeterMetrics::MeterMetrics(QString meterName)
    : meterName(std::move(meterName)), meterLabel(QStringLiteral("meter=") + labelValue(this->meterName)) {}

void MeterMetrics::takeAnswer(const QDateTime &time, const std::vector<PublishedReading> &readings) {
    const qint64 msecs = time.toMSecsSinceEpoch();
    for (const PublishedReading &reading : readings) {
        // A linear search by item name; a new item goes to the end, which keeps the first-shown
        // order.
        auto known = std::find_if(items.begin(), items.end(),
                                  [&reading](const Item &item) { return item.item == reading.item; });
        if (known == items.end())
            known = items.insert(items.end(), Item{reading.item, QString(), std::nullopt, msecs});
        known->shownAtMsecs = msecs;
        // Overwritten even when there is no number, which drops the item from the reading families
        // until a number comes again; a missing base unit keeps the one seen before.
        known->number = reading.number;
        if (reading.baseUnit)
            known->baseUnit = *reading.baseUnit;
    }
    ++answers;
    lastAnswerMsecs = msecs;
}

void MeterMetrics::takeLink(bool up) {
    linkUp = up;
}

void MeterMetrics::takeTimeout() {
    ++timeouts;
}

bool MeterMetrics::isRecent(qint64 shownAtMsecs, qint64 nowMsecsSinceEpoch) const {
    // Inclusive: an item shown at 0 still counts at now 60000 and no longer counts at 60001.
    return nowMsecsSinceEpoch - shownAtMsecs <= ReadingWindowMsecs;
}

MetricFamily MeterMetrics::deprecatedReadings(qint64 nowMsecsSinceEpoch) const {
    MetricFamily family{
        QStringLiteral("powerclamp_reading"),
        MetricType::Gauge,
        QStringLiteral("Deprecated, goes in the next release: use the family of the item's "
                       "quantity, such as powerclamp_voltage_volts. Latest value of each item "
                       "the meter showed in the last minute, in its base unit."),
        QString(),
        {}};
    // Every recent item with a number is listed here, whether or not its base unit maps to a
    // quantity, with an empty unit label when no unit was ever given.
    for (const Item &item : items)
        if (item.number && isRecent(item.shownAtMsecs, nowMsecsSinceEpoch))
            family.samples.push_back({QStringLiteral("%1,item=%2,unit=%3")
                                          .arg(meterLabel, labelValue(item.item), labelValue(item.baseUnit)),
                                      *item.number});
    return family;
}

std::vector<MetricFamily> MeterMetrics::quantityFamilies(qint64 nowMsecsSinceEpoch) const {
    std::vector<MetricFamily> families;
    for (const Item &item : items) {
        const Quantity *quantity = quantityOfBaseUnit(item.baseUnit);
        // Items whose base unit has no quantity, or whose value metricValue() rejects, are left
        // out of these families.
        if (!quantity || !item.number || !isRecent(item.shownAtMsecs, nowMsecsSinceEpoch))
            continue;
        const std::optional<QString> value = metricValue(*quantity, *item.number);
        if (!value)
            continue;
        const QString name = quantity->metricName.toString();
        // Items of the same quantity share one family, created at the first such item, so family
        // order follows item order.
        auto family = std::find_if(families.begin(), families.end(),
                                   [&name](const MetricFamily &each) { return each.name == name; });
        if (family == families.end())
            family = families.insert(
                families.end(), MetricFamily{name,
                                             quantity->isCounter ? MetricType::Counter : MetricType::Gauge,
                                             quantity->help.toString(),
                                             quantity->unitWord.toString(),
                                             {}});
        family->samples.push_back({meterLabel + QStringLiteral(",item=") + labelValue(item.item), *value});
    }
    return families;
}

std::vector<MetricFamily> MeterMetrics::families(qint64 nowMsecsSinceEpoch) const {
    // Quantity families come first, then the deprecated readings, then the meter's info, link,
    // answer, time-out and last-answer families.
    std::vector<MetricFamily> families = quantityFamilies(nowMsecsSinceEpoch);
    families.push_back(deprecatedReadings(nowMsecsSinceEpoch));
    families.push_back(meterFamily(
        "powerclamp_meter", MetricType::Info, "The meter's logger and its version.",
        QStringLiteral("%1,version=%2").arg(meterLabel, labelValue(QStringLiteral(POWERCLAMP_VERSION))),
        QStringLiteral("1")));
    families.push_back(meterFamily("powerclamp_link_up", MetricType::Gauge,
                                   "1 while the meter answers, 0 otherwise.", meterLabel,
                                   QString::number(linkUp ? 1 : 0)));
    families.push_back(meterFamily("powerclamp_answers", MetricType::Counter,
                                   "Realtime answers received since start.", meterLabel,
                                   QString::number(answers)));
    families.push_back(meterFamily("powerclamp_timeouts", MetricType::Counter,
                                   "Requests the meter did not answer in time, since start.", meterLabel,
                                   QString::number(timeouts)));
    families.push_back(meterFamily(
        "powerclamp_last_answer_timestamp_seconds", MetricType::Gauge, "Unix time of the latest answer.",
        meterLabel, lastAnswerMsecs ? std::optional(unixSeconds(*lastAnswerMsecs)) : std::nullopt,
        "seconds"));
    return families;
}

QByteArray MeterMetrics::render(qint64 nowMsecsSinceEpoch, ExpositionFormat format) const {
    return exposition(families(nowMsecsSinceEpoch), format);
}
