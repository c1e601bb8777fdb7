#include "publish/ReadingJson.h"

#include "measure/BaseUnits.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>

QByteArray jsonString(const QString &text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // without the array's brackets
}

QByteArray jsonNumber(double value) {
    QByteArray text;
    appendJsonNumber(text, value);
    return text;
}

void appendJsonNumber(QByteArray &out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    char digits[32];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr - digits);
}

QByteArray readingJson(const ShownReading &reading) {
    const std::optional<BaseValue> base = baseValue(reading.value, reading.unit);
    // The log's plain decimal text is a JSON number as it stands: no exponent, no leading zeros.
    return "{\"item\": " + jsonString(reading.item) +
           ", \"value\": " + jsonString(trimSpaces(reading.value)) +
           ", \"unit\": " + jsonString(reading.unit) +
           ", \"base_value\": " + (base ? base->number.toUtf8() : QByteArrayLiteral("null")) +
           ", \"base_unit\": " + (base ? jsonString(base->unit) : QByteArrayLiteral("null")) + "}";
}
