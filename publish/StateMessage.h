#pragma once

// The meter's MQTT topics and its state message. Pure.

#include "publish/PublishedReading.h"

#include <QByteArray>
#include <QDateTime>

struct MeterTopics {
    QString state;        // PREFIX/NAME/state
    QString availability; // PREFIX/NAME/availability, retained "online" or "offline"
    QString itemPrefix;   // PREFIX/NAME/, followed by an item's key

    // PREFIX/NAME/KEY: one item's readings, one plain number each.
    QString item(const QString &key) const { return itemPrefix + key; }
};

MeterTopics meterTopics(const QString &prefix, const QString &meterName);

QByteArray availabilityPayload(bool online);

// The reading's number as the only payload of its item's topic, or "None" (which Home Assistant
// takes for an unknown state) for an overload or a value that is no number.
QByteArray itemPayload(const PublishedReading &reading);

// {"time": "<ISO 8601 local time, milliseconds, offset>", "<key>": <base value or null>, ...}
// in the answer's order; the numbers are the exact decimals the log writes.
QByteArray stateMessage(const QDateTime &time, const std::vector<PublishedReading> &readings);
