#pragma once

// Which quantity a reading measures, by its base unit, and how Prometheus names it: one family
// per quantity, in the base unit the naming guide asks for. Pure.

#include <QString>
#include <QStringView>

#include <optional>

struct Quantity {
    QStringView baseUnit;   // as the readings carry it: "V", "Wh", "" for a plain number
    QStringView metricName; // "powerclamp_voltage_volts"; a counter's without its "_total"
    QStringView unitWord;   // the name's last word, "volts"
    QStringView help;
    bool isCounter;     // only ever grows (the meter's energy)
    int factorFromBase; // the metric's value is the reading's number times this
};

// The quantity of readings in this base unit, or nothing for a unit the table does not know.
const Quantity *quantityOfBaseUnit(const QString &baseUnit);

// The reading's number (a plain decimal in its base unit) in the metric's unit, exact.
std::optional<QString> metricValue(const Quantity &quantity, const QString &baseNumber);

// A plain decimal times a whole factor, exact: "1.25" × 3600 = "4500". Nothing when the text is
// not a plain decimal or the product does not fit.
std::optional<QString> multipliedDecimal(const QString &number, int factor);
