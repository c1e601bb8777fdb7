#pragma once

// Pieces of JSON the outputs share: escaped strings, numbers, and a reading as read --json and
// the page's API write it.

#include "measure/Reading.h"

#include <QByteArray>
#include <QString>

// A JSON string, quotes included.
QByteArray jsonString(const QString &text);
// The shortest text that reads back as the same double; null for NaN and the infinities.
QByteArray jsonNumber(double value);
// The same, appended; for many numbers in a row.
void appendJsonNumber(QByteArray &out, double value);

// {"item": "U1", "value": "230.1", "unit": "V", "base_value": 230.1, "base_unit": "V"}: the
// value as shown without the blanks around it; base_value the number in the base unit as the log
// writes it, and base_unit, null where the reading is no number (an overload, a time).
QByteArray readingJson(const Reading &reading);
