#pragma once

// An answer in InfluxDB's line protocol: one line per reading with a number, measurement
// `powerclamp`, tags meter and item, the field value in the reading's base unit and the answer's
// time in milliseconds. Pure.

#include "publish/PublishedReading.h"

#include <QByteArray>
#include <QDateTime>

// powerclamp,meter=board1,item=U1 value=230.1 1796907787250\n ...; empty when no reading of the
// answer is a number.
QByteArray lineProtocol(const QString &meterName, const QDateTime &time,
                        const std::vector<PublishedReading> &readings);

// A tag key or value with the line protocol's escapes: comma, equals sign and blank.
QString tagText(const QString &text);
