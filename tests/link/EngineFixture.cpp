/*
 * Helpers that read the fixture's records back into text and numbers. They give the TIME and unit
 * that a stored record should show, the ports requests went out on, the request types the meter
 * heard, and each told record whose TIME is not its own.
 */
#include "EngineFixture.h"

QString storedTime(int record) {
    // Record 0 holds 1 minute. Record 5 gives "06:00". Record 74 gives 75 minutes, which is shown
    // as "01:15".
    const int minutes = record + 1;
    return minutes < 60 ? QString::asprintf("%02d:00", minutes)
                        : QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

QString storedTimeUnit(int record) {
    return record + 1 < 60 ? QStringLiteral("mins") : QStringLiteral("hmin");
}

QList<int> EngineFixture::requestPorts() const {
    QList<int> ports;
    int openPort = 0;
    // Each output counts against the port of the last "open" line before it. An output that comes
    // before any open counts as port 0.
    for (const QString &entry : serial.log) {
        if (entry.startsWith(QLatin1String("open ")))
            openPort = entry.mid(5).toInt();
        else if (entry.startsWith(QLatin1String("output ")))
            ports << openPort;
    }
    return ports;
}

QString EngineFixture::requestTypes(size_t from) const {
    QString types;
    for (size_t index = from; index < meter.heard.size(); ++index)
        types += QString::number(int(meter.heard[index].request[TypeOffset]));
    return types;
}

QStringList misnumberedRecords(const EngineFixture &fixture) {
    QStringList wrong;
    for (const auto &[number, blocks] : fixture.shownRecords) {
        // A record with no first block compares as an empty string. It never equals a stored time,
        // so such a record is always listed.
        const QString time = blocks[0] ? trimSpaces(blocks[0]->value) : QString();
        if (time != storedTime(number))
            wrong << QStringLiteral("NO.%1 holds %2").arg(number + 1).arg(time);
    }
    return wrong;
}
