#pragma once

// The engine on its own, without a window, on the fake port and the virtual clock, with a
// scripted meter behind one port: what it tells its listeners, written down as text.

#include "link/MeterEngine.h"
#include "link/SerialControl.h"
#include "link/TimerControl.h"
#include "support/FakeLinkPlatform.h"
#include "support/ScriptedMeter.h"

#include <QStringList>

#include <utility>
#include <vector>

// The engine on the fake platform with a scripted meter behind one port; every signal it sends
// is written down as a line of text, in order.
struct EngineFixture {
    explicit EngineFixture(int meterPort = 1) : serial(*platform.serial), meter(platform, meterPort) {
        serial.openOutcome[meterPort] = CommNoError;
        QObject::connect(&engine, &MeterEngine::portStatus,
                         [this](const QString &caption, const QString &reason) {
                             events << QStringLiteral("port ") + caption;
                             portReason = reason;
                         });
        QObject::connect(&engine, &MeterEngine::linkConnected,
                         [this] { events << QStringLiteral("connected"); });
        QObject::connect(&engine, &MeterEngine::linkLost, [this] { events << QStringLiteral("lost"); });
        QObject::connect(&engine, &MeterEngine::discoveryEnded,
                         [this] { events << QStringLiteral("found"); });
        QObject::connect(&engine, &MeterEngine::realtimeReadings, [this](const ReadingBlocks &readings) {
            realtime.push_back(readings);
            events << QStringLiteral("readings");
        });
        QObject::connect(&engine, &MeterEngine::recordCount, [this](int16_t total, int held) {
            events << QStringLiteral("count %1").arg(total);
            recordsHeld.push_back(held);
        });
        QObject::connect(&engine, &MeterEngine::recordBlock,
                         [this](int16_t first, const std::vector<ReadingBlocks> &records) {
                             events << QStringLiteral("block %1+%2").arg(first).arg(records.size());
                             for (size_t index = 0; index < records.size(); ++index)
                                 shownRecords.emplace_back(first + int(index), records[index]);
                         });
        QObject::connect(&engine, &MeterEngine::downloadProgress,
                         [this](int16_t records) { events << QStringLiteral("progress %1").arg(records); });
        QObject::connect(&engine, &MeterEngine::downloadEnded,
                         [this](int16_t total) { events << QStringLiteral("ended %1").arg(total); });
        QObject::connect(&engine, &MeterEngine::downloadAborted, [this](int16_t read, int16_t total) {
            events << QStringLiteral("aborted %1 of %2").arg(read).arg(total);
        });
        QObject::connect(&engine, &MeterEngine::portsRefused,
                         [this](const QString &notice) { events << QStringLiteral("refused ") + notice; });
        engine.start();
    }

    // Runs discovery to its found tick; false if the meter was not found in time.
    bool findMeter() {
        for (int tick = 0; tick < 40 && engine.Timer_findcom->Enabled(); ++tick)
            platform.clock.advance(600);
        return engine.meterFound() && !engine.Timer_findcom->Enabled();
    }
    // Runs until the download ends or is broken off.
    bool runDownload(int64_t limitMs = 30000) {
        for (int64_t waited = 0; waited < limitMs && engine.downloading(); waited += 10)
            platform.clock.advance(10);
        return !engine.downloading();
    }
    void waitForRecordRequests(size_t count) {
        while (meter.recordRequests().size() < count)
            platform.clock.advance(1);
    }
    // When the next poll is due; -1 while polling is stopped.
    int64_t nextPollAt() const {
        return engine.Timer_real->Enabled()
                   ? static_cast<const VirtualTimer *>(engine.Timer_real.get())->dueAt()
                   : -1;
    }
    // The ports requests went out on, in order, from the serial control's log.
    QList<int> requestPorts() const;
    // The types of the requests the meter heard from its `from`-th on, as digits ("5", "6"...).
    QString requestTypes(size_t from = 0) const;
    // The events since the last call.
    QStringList takeEvents() {
        QStringList taken;
        taken.swap(events);
        return taken;
    }

    FakeLinkPlatform platform;
    MeterEngine engine{platform};
    FakeSerialControl &serial;
    ScriptedMeter meter;
    QStringList events;
    QString portReason; // the system's words about the last port opened
    std::vector<ReadingBlocks> realtime;
    std::vector<std::pair<int, ReadingBlocks>> shownRecords; // record number (from 0), its blocks
    std::vector<int> recordsHeld;                            // as each count answer told it
};

// The simulator's stored record n (from 0) holds a TIME of n + 1 minutes in its first block:
// minutes:seconds in "mins" below an hour, hours:minutes in "hmin" from then on.
QString storedTime(int record);
QString storedTimeUnit(int record);

// Every record told so far that is not the meter's record of that number.
QStringList misnumberedRecords(const EngineFixture &fixture);
