/*
 * Builds InfluxDB line protocol text. tagText() escapes tag text, and lineProtocol() writes one
 * line for each reading that has a number, with a shared series prefix and timestamp.
 */
#include "publish/LineProtocol.h"

QString tagText(const QString &text) {
    QString escaped;
    for (const QChar character : text) {
        if (character == u',' || character == u'=' || character == u' ' || character == u'\\')
            escaped += u'\\';
        escaped += character;
    }
    return escaped;
}

QByteArray lineProtocol(const QString &meterName, const QDateTime &time,
                        const std::vector<PublishedReading> &readings) {
    const QString series =
        QStringLiteral("powerclamp,meter=") + tagText(meterName) + QStringLiteral(",item=");
    // Milliseconds, matching the precision=ms that InfluxWriter puts on its write URL.
    const QString timestamp = QString::number(time.toMSecsSinceEpoch());
    QString lines;
    for (const PublishedReading &reading : readings) {
        // A plain decimal is a float field as it stands: no "i", so every value has one type.
        if (reading.number)
            lines += series + tagText(reading.item) + QStringLiteral(" value=") + *reading.number + u' ' +
                     timestamp + u'\n';
    }
    return lines.toUtf8();
}
