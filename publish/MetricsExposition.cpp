/*
 * Renders metric families as Prometheus text or as OpenMetrics, and picks between them from an
 * Accept header. formatAsked() weighs the two media types through weightOfType() and weightOf().
 * exposition() writes HELP, TYPE and, for OpenMetrics, UNIT lines for each family, then its
 * samples named through sampleName().
 */
#include "publish/MetricsExposition.h"

#include <QList>

namespace {

const QByteArray OpenMetricsType = QByteArrayLiteral("application/openmetrics-text");

// A media range's weight: its q parameter, 1 when it has none.
double weightOf(const QByteArray &range) {
    for (const QByteArray &parameter : range.split(';').mid(1)) {
        const QByteArray trimmed = parameter.trimmed();
        // A q value that does not parse reads as 0.
        if (trimmed.startsWith("q="))
            return trimmed.mid(2).toDouble();
    }
    return 1.0;
}

// The highest weight the header gives a media type, or nothing when it does not list it.
std::optional<double> weightOfType(const QByteArray &acceptHeader, const QByteArray &type) {
    std::optional<double> weight;
    for (const QByteArray &range : acceptHeader.split(',')) {
        if (range.split(';').front().trimmed().toLower() != type)
            continue;
        weight = std::max(weight.value_or(0.0), weightOf(range));
    }
    return weight;
}

QString sampleName(const MetricFamily &family) {
    switch (family.type) {
    case MetricType::Counter:
        return family.name + QStringLiteral("_total");
    case MetricType::Info:
        return family.name + QStringLiteral("_info");
    case MetricType::Gauge:
        break;
    }
    return family.name;
}

QString typeWord(MetricType type, ExpositionFormat format) {
    switch (type) {
    case MetricType::Counter:
        return QStringLiteral("counter");
    case MetricType::Info:
        // The text format has no info type: a gauge that is always 1.
        return format == ExpositionFormat::OpenMetrics ? QStringLiteral("info") : QStringLiteral("gauge");
    case MetricType::Gauge:
        break;
    }
    return QStringLiteral("gauge");
}

QString helpText(const QString &help, ExpositionFormat format) {
    QString escaped = help;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\n', QStringLiteral("\\n"));
    if (format == ExpositionFormat::OpenMetrics)
        escaped.replace(u'"', QStringLiteral("\\\""));
    return escaped;
}

} // namespace

ExpositionFormat formatAsked(const QByteArray &acceptHeader) {
    const std::optional<double> openMetrics = weightOfType(acceptHeader, OpenMetricsType);
    const double text = weightOfType(acceptHeader, QByteArrayLiteral("text/plain")).value_or(0.0);
    // "application/openmetrics-text;q=0.5,text/plain;q=0.5" gives OpenMetrics, because a tie
    // favours it; q=0 for it gives text whatever else is listed.
    return openMetrics && *openMetrics > 0 && *openMetrics >= text ? ExpositionFormat::OpenMetrics
                                                                   : ExpositionFormat::PrometheusText;
}

QByteArray contentType(ExpositionFormat format) {
    return format == ExpositionFormat::OpenMetrics
               ? QByteArrayLiteral("application/openmetrics-text; version=1.0.0; charset=utf-8")
               : QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8");
}

QByteArray exposition(const std::vector<MetricFamily> &families, ExpositionFormat format) {
    const bool openMetrics = format == ExpositionFormat::OpenMetrics;
    QString text;
    for (const MetricFamily &family : families) {
        // The text format names a family as its samples; OpenMetrics without the type's suffix.
        const QString name = openMetrics ? family.name : sampleName(family);
        // For a counter named powerclamp_answers, the text format writes "# TYPE
        // powerclamp_answers_total counter" and OpenMetrics writes "# TYPE powerclamp_answers
        // counter"; samples carry the suffix in both formats.
        text += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                    .arg(name, helpText(family.help, format), typeWord(family.type, format));
        if (openMetrics && !family.unit.isEmpty())
            text += QStringLiteral("# UNIT %1 %2\n").arg(name, family.unit);
        for (const MetricSample &sample : family.samples)
            text += QStringLiteral("%1{%2} %3\n").arg(sampleName(family), sample.labels, sample.value);
    }
    if (openMetrics)
        text += QStringLiteral("# EOF\n");
    return text.toUtf8();
}

QString labelValue(const QString &text) {
    QString escaped = text;
    // Backslashes go first, so the ones added for quotes and newlines are not doubled.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    escaped.replace(u'\n', QStringLiteral("\\n"));
    return u'"' + escaped + u'"';
}
