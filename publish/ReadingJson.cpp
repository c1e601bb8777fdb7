/*
 * Builds JSON fragments by hand. Strings are escaped by letting QJsonDocument write a one-element
 * array and cutting off its brackets. Numbers come from std::to_chars. readingJson joins the
 * pieces into one object.
 */
#include "publish/ReadingJson.h"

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
    // JSON has no NaN or infinity, so these become null.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    char digits[32];
    // With no format or precision given, to_chars writes the shortest text that reads back as the
    // same double.
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr - digits);
}

QByteArray readingJson(const Reading &reading) {
    const bool number = reading.number.has_value();
    // The log's plain decimal text is a JSON number as it stands: no exponent, no leading zeros.
    return "{\"item\": " + jsonString(reading.item) + ", \"value\": " + jsonString(trimmedValue(reading)) +
           ", \"unit\": " + jsonString(reading.unit) +
           ", \"base_value\": " + (number ? reading.number->decimal.toUtf8() : QByteArrayLiteral("null")) +
           ", \"base_unit\": " + (number ? jsonString(*reading.baseUnit) : QByteArrayLiteral("null")) + "}";
}
