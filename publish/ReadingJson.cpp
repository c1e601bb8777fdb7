#include "publish/ReadingJson.h"

#include "measure/BaseUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

QByteArray jsonString(const QString &text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // without the array's brackets
}

QByteArray jsonNumber(double value) {
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray readingJson(const ShownReading &reading) {
    const std::optional<BaseValue> base = baseValue(reading.value, reading.unit);
    // The log's plain decimal text is a JSON number as it stands: no exponent, no leading zeros.
    return "{\"item\": " + jsonString(reading.item) + ", \"value\": " + jsonString(trimSpaces(reading.value)) +
           ", \"unit\": " + jsonString(reading.unit) +
           ", \"base_value\": " + (base ? base->number.toUtf8() : QByteArrayLiteral("null")) +
           ", \"base_unit\": " + (base ? jsonString(base->unit) : QByteArrayLiteral("null")) + "}";
}
