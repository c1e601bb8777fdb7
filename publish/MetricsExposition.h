#pragma once

// Metric families and their two texts: Prometheus' exposition format 0.0.4 and OpenMetrics 1.0.0,
// the one a scraper asks for in its Accept header. Pure.

#include <QByteArray>
#include <QString>

#include <vector>

enum class MetricType { Gauge, Counter, Info };

struct MetricSample {
    QString labels; // `meter="board1",item="U1"`, escaped
    QString value;
};

struct MetricFamily {
    QString name; // a counter's without "_total", an info's without "_info"
    MetricType type;
    QString help;
    QString unit; // the name's last word, or empty
    std::vector<MetricSample> samples;
};

enum class ExpositionFormat { PrometheusText, OpenMetrics };

// OpenMetrics when the Accept header lists it at least as high as the plain text format.
ExpositionFormat formatAsked(const QByteArray &acceptHeader);
QByteArray contentType(ExpositionFormat format);
QByteArray exposition(const std::vector<MetricFamily> &families, ExpositionFormat format);

// A label value in double quotes, with the escapes both formats share.
QString labelValue(const QString &text);
