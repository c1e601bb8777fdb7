/*
 * Maps a reading's base unit to its Prometheus family through a fixed table, and scales the
 * reading's decimal text into the metric's unit using integer arithmetic instead of doubles, so no
 * rounding creeps in. quantityOfBaseUnit finds the row, and metricValue applies that row's factor
 * through multipliedDecimal.
 */
#include "publish/Quantities.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Energy comes in watt-hours, but the metric is in joules: 1 Wh is 3600 J.
constexpr int JoulesPerWattHour = 3600;

// Searched by baseUnit, and the first match wins. The empty unit belongs to the power factor, and
// only the energy row is a counter.
constexpr std::array<Quantity, 10> Quantities = {{
    {u"V", u"powerclamp_voltage_volts", u"volts",
     u"Voltage of each item the meter showed in the last minute.", false, 1},
    {u"A", u"powerclamp_current_amperes", u"amperes",
     u"Current of each item the meter showed in the last minute.", false, 1},
    {u"W", u"powerclamp_active_power_watts", u"watts",
     u"Active power of each item the meter showed in the last minute.", false, 1},
    {u"var", u"powerclamp_reactive_power_volt_amperes_reactive", u"volt_amperes_reactive",
     u"Reactive power of each item the meter showed in the last minute.", false, 1},
    {u"VA", u"powerclamp_apparent_power_volt_amperes", u"volt_amperes",
     u"Apparent power of each item the meter showed in the last minute.", false, 1},
    {u"", u"powerclamp_power_factor_ratio", u"ratio",
     u"Power factor of each item the meter showed in the last minute.", false, 1},
    {u"Hz", u"powerclamp_frequency_hertz", u"hertz",
     u"Frequency of each item the meter showed in the last minute.", false, 1},
    {u"\u03A9", u"powerclamp_resistance_ohms", u"ohms",
     u"Resistance of each item the meter showed in the last minute.", false, 1},
    {u"\u00B0", u"powerclamp_angle_degrees", u"degrees",
     u"Phase angle of each item the meter showed in the last minute.", false, 1},
    {u"Wh", u"powerclamp_energy_joules", u"joules",
     u"Energy the meter counted for each item it showed in the last minute.", true, JoulesPerWattHour},
}};

} // namespace

const Quantity *quantityOfBaseUnit(const QString &baseUnit) {
    const auto found = std::find_if(Quantities.begin(), Quantities.end(),
                                    [&baseUnit](const Quantity &each) { return each.baseUnit == baseUnit; });
    // A pointer into the static table, valid for the whole program.
    return found == Quantities.end() ? nullptr : &*found;
}

std::optional<QString> metricValue(const Quantity &quantity, const QString &baseNumber) {
    return multipliedDecimal(baseNumber, quantity.factorFromBase);
}

// Drops the sign and the point, multiplies the digits as one unsigned integer, then puts the point
// back as many places from the right. For "-1.25" × 3600: digits "125", two fraction digits,
// product 450000, whole "4500", fraction "00" chopped away, result "-4500".
std::optional<QString> multipliedDecimal(const QString &number, int factor) {
    const bool negative = number.startsWith(u'-');
    const QString unsignedText = negative ? number.mid(1) : number;
    const qsizetype point = unsignedText.indexOf(u'.');
    const QString digits = point < 0 ? unsignedText : unsignedText.left(point) + unsignedText.mid(point + 1);
    const qsizetype fractionDigits = point < 0 ? 0 : unsignedText.size() - point - 1;
    bool ok =
        !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
    const qulonglong mantissa = ok ? digits.toULongLong(&ok) : 0;
    // Empty or non-digit text, a negative factor, or a product beyond qulonglong all give nothing.
    if (!ok || factor < 0 ||
        (factor > 0 && mantissa > std::numeric_limits<qulonglong>::max() / qulonglong(factor)))
        return std::nullopt;
    QString product = QString::number(mantissa * qulonglong(factor));
    // Pads with zeros so at least one digit stays before the point: product "5" with two fraction
    // digits becomes "005", and so "0.05".
    if (product.size() <= fractionDigits)
        product.prepend(QString(fractionDigits - product.size() + 1, u'0'));
    QString whole = product.left(product.size() - fractionDigits);
    QString fraction = product.right(fractionDigits);
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString result = fraction.isEmpty() ? whole : whole + u'.' + fraction;
    // A zero result such as "-0.0" gives "0", never with a minus.
    const bool zero =
        std::all_of(result.begin(), result.end(), [](QChar c) { return c == u'0' || c == u'.'; });
    if (negative && !zero)
        result.prepend(u'-');
    return result;
}
