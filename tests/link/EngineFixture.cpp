#include "EngineFixture.h"

QString storedTime(int record) {
    return QString::asprintf("%02d:00", record + 1);
}

QStringList misnumberedRecords(const EngineFixture &fixture) {
    QStringList wrong;
    for (const auto &[number, blocks] : fixture.shownRecords) {
        const QString time = blocks[0] ? trimSpaces(blocks[0]->value) : QString();
        if (time != storedTime(number))
            wrong << QStringLiteral("NO.%1 holds %2").arg(number + 1).arg(time);
    }
    return wrong;
}

