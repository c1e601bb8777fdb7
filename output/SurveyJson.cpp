/*
 * Serialises a survey report as indented JSON, or saves it as HTML when the path does not end in
 * ".json". Each section of the report (gaps, items, days, voltage variations, alarms) becomes its
 * own array, and these are joined into one top-level object with the report's span and unbalance
 * figures. Every instant is written as ISO text through surveyIsoTime. Absent figures become JSON
 * null rather than being left out, so every key is always present.
 */
#include "output/SurveyDocuments.h"

#include "measure/IsoTime.h"
#include "output/SaveFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

// An empty optional becomes null, so a figure that could not be computed still appears under its
// key.
QJsonValue number(const std::optional<double> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Null when there is no unbalance figure; otherwise an object holding its p95 and max.
QJsonValue unbalanceJson(const std::optional<SurveyUnbalance> &unbalance) {
    if (!unbalance)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("p95"), unbalance->p95}, {QStringLiteral("max"), unbalance->max}};
}

} // namespace

// The offset is looked up for this very instant, so times on either side of an offset change each
// carry their own.
QString surveyIsoTime(const SurveyReport &report, qint64 timeMs) {
    return isoTimeWithOffset(
        QDateTime::fromMSecsSinceEpoch(timeMs, QTimeZone(report.offsetSecondsAt(timeMs))));
}

QByteArray surveyJson(const SurveyReport &report) {
    const auto time = [&report](qint64 timeMs) { return surveyIsoTime(report, timeMs); };
    QJsonArray gaps;
    for (const SurveyGap &gap : report.gaps)
        gaps.append(
            QJsonObject{{QStringLiteral("from"), time(gap.fromMs)}, {QStringLiteral("to"), time(gap.toMs)}});

    QJsonArray items;
    for (const SurveyItem &item : report.items) {
        const ItemStatistics &statistics = item.statistics;
        // With zero numbers counted, the lowest value, its time and the mean have nothing behind
        // them and are written as null. highest_time is written either way.
        const bool numbers = statistics.numbers > 0;
        QJsonObject entry{
            {QStringLiteral("item"), item.item},
            {QStringLiteral("unit"), item.unit},
            {QStringLiteral("lowest"),
             number(numbers ? std::optional(statistics.lowest.value) : std::nullopt)},
            {QStringLiteral("lowest_time"),
             numbers ? QJsonValue(time(statistics.lowest.wallMs)) : QJsonValue()},
            // An overload is above every number, and has none: null, with its time.
            {QStringLiteral("highest"),
             number(statistics.highest.overload ? std::nullopt : std::optional(statistics.highest.value))},
            {QStringLiteral("highest_time"), time(statistics.highest.wallMs)},
            {QStringLiteral("overloads"), qint64(statistics.overloads)},
            {QStringLiteral("mean"), number(numbers ? std::optional(statistics.mean) : std::nullopt)},
            {QStringLiteral("p5"), number(item.p5)},
            {QStringLiteral("p50"), number(item.p50)},
            {QStringLiteral("p95"), number(item.p95)},
        };
        items.append(entry);
    }

    QJsonArray days;
    for (const SurveyDay &day : report.days) {
        QJsonArray profile;
        // One entry per element of loadProfileW, null where that hour has no value.
        for (const std::optional<double> &hour : day.loadProfileW)
            profile.append(number(hour));
        // Each source or time field is filled only when its figure exists. For example, a day
        // without energyWh gets null for both energy_wh and energy_from.
        days.append(QJsonObject{
            {QStringLiteral("date"), day.date.toString(Qt::ISODate)},
            {QStringLiteral("hours"), day.hours()},
            {QStringLiteral("energy_wh"), number(day.energyWh)},
            {QStringLiteral("energy_from"),
             day.energyWh
                 ? QJsonValue(day.energyFromMeter ? QStringLiteral("meter") : QStringLiteral("power"))
                 : QJsonValue()},
            {QStringLiteral("peak_demand_w"), number(day.peakDemandW)},
            {QStringLiteral("peak_demand_from"),
             day.peakDemandW ? QJsonValue(time(day.peakDemandFromMs)) : QJsonValue()},
            {QStringLiteral("peak_apparent_va"), number(day.peakApparentVa)},
            {QStringLiteral("peak_apparent_from"),
             day.peakApparentVa ? QJsonValue(time(day.peakApparentFromMs)) : QJsonValue()},
            {QStringLiteral("load_profile_w"), profile},
        });
    }

    QJsonArray variations;
    for (const SurveyVoltageVariation &variation : report.voltageVariations)
        variations.append(QJsonObject{
            {QStringLiteral("item"), variation.item},
            {QStringLiteral("nominal"), variation.nominal},
            {QStringLiteral("from"), time(variation.fromMs)},
            {QStringLiteral("to"), time(variation.toMs)},
            {QStringLiteral("intervals"), variation.intervals},
            {QStringLiteral("share_within"), variation.shareWithin},
            {QStringLiteral("all_within"), variation.allWithin},
        });

    QJsonArray alarms;
    for (const SurveyAlarm &alarm : report.alarms)
        alarms.append(QJsonObject{
            {QStringLiteral("item"), alarm.item},
            {QStringLiteral("limit"), alarm.high ? QStringLiteral("above") : QStringLiteral("below")},
            {QStringLiteral("from"), time(alarm.fromMs)},
            {QStringLiteral("to"), alarm.toMs ? QJsonValue(time(*alarm.toMs)) : QJsonValue()},
            {QStringLiteral("extreme"), number(alarm.extreme)},
        });

    // answered_seconds is milliseconds divided as a double, e.g. 90500 ms gives 90.5.
    const QJsonObject document{
        {QStringLiteral("from"), time(report.fromMs)},
        {QStringLiteral("to"), time(report.toMs)},
        {QStringLiteral("answered_seconds"), double(report.answeredMs) / 1000},
        {QStringLiteral("gaps"), gaps},
        {QStringLiteral("items"), items},
        {QStringLiteral("days"), days},
        {QStringLiteral("unbalance"),
         QJsonObject{{QStringLiteral("voltage"), unbalanceJson(report.voltageUnbalance)},
                     {QStringLiteral("current"), unbalanceJson(report.currentUnbalance)}}},
        {QStringLiteral("voltage_variation"), variations},
        {QStringLiteral("alarms"), alarms},
        {QStringLiteral("rows_left_out"), report.rowsLeftOut},
    };
    // QJsonObject keeps its keys sorted, so the file lists keys alphabetically, not in the order
    // built here.
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// The extension check ignores case, so "survey.JSON" gets JSON and "survey.htm" gets HTML. The
// result is whatever saveBytes returns.
QString saveSurveyReport(const SurveyReport &report, const QString &path, const QString &programVersion) {
    const bool json = path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
    return saveBytes(path, json ? surveyJson(report) : surveyHtml(report, programVersion));
}
