#pragma once

// What the metrics endpoint tells about the meter, fed by the run's answers and link: a family per
// quantity in its base unit with the meter and the item as labels, the link's state, answers and
// time-outs, and the meter's info. Pure: the caller gives every time.

#include "publish/MetricsExposition.h"
#include "publish/PublishedReading.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <optional>
#include <vector>

class MeterMetrics {
public:
    explicit MeterMetrics(QString meterName);

    void takeAnswer(const QDateTime &time, const std::vector<PublishedReading> &readings);
    // The run's link came up or was lost.
    void takeLink(bool up);
    void takeTimeout();

    // Readings are those of items shown within a minute of now.
    std::vector<MetricFamily> families(qint64 nowMsecsSinceEpoch) const;
    QByteArray render(qint64 nowMsecsSinceEpoch,
                      ExpositionFormat format = ExpositionFormat::PrometheusText) const;

    static constexpr qint64 ReadingWindowMsecs = 60 * 1000;

private:
    MetricFamily deprecatedReadings(qint64 nowMsecsSinceEpoch) const;
    std::vector<MetricFamily> quantityFamilies(qint64 nowMsecsSinceEpoch) const;
    bool isRecent(qint64 shownAtMsecs, qint64 nowMsecsSinceEpoch) const;

    struct Item {
        QString item;
        QString baseUnit;
        std::optional<QString> number; // nothing while the latest reading is an overload
        qint64 shownAtMsecs;
    };
    QString meterName;
    QString meterLabel;      // meter="NAME"
    std::vector<Item> items; // in the order first shown
    bool linkUp = false;     // as the run last told
    uint64_t answers = 0;
    uint64_t timeouts = 0;
    std::optional<qint64> lastAnswerMsecs;
};
