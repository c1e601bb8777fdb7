/*
 * Turns one answer's readings into the form every network output carries: time readings dropped,
 * each lower-cased key kept once, and the number kept as its plain decimal text rather than a
 * double.
 */
#include "publish/PublishedReading.h"

#include <algorithm>

std::vector<PublishedReading> publishedReadings(const std::vector<Reading> &readings) {
    std::vector<PublishedReading> published;
    for (const Reading &reading : readings) {
        if (isTimeReading(reading))
            continue;
        // Items that differ only in case share a key, so "U1" followed by "u1" publishes only
        // "U1", the first one seen.
        const QString key = reading.item.toLower();
        const auto sameKey = [&key](const PublishedReading &earlier) { return earlier.key == key; };
        if (std::any_of(published.begin(), published.end(), sameKey))
            continue;
        PublishedReading entry{reading.item, key, std::nullopt, std::nullopt};
        entry.baseUnit = reading.baseUnit;
        if (reading.number)
            entry.number = reading.number->decimal;
        published.push_back(entry);
    }
    return published;
}

bool isPlainKey(const QString &key) {
    const auto letter = [](QChar character) { return character >= u'a' && character <= u'z'; };
    const auto plain = [&letter](QChar character) {
        return letter(character) || (character >= u'0' && character <= u'9') || character == u'_';
    };
    return !key.isEmpty() && letter(key.front()) && std::all_of(key.begin(), key.end(), plain);
}
