/*
 * Checks that the engine tells only what the link and the download allow, using the engine's
 * signals and the fake port's log. The constructor connects a handler to each engine signal. Each
 * handler appends what it finds wrong to `broken` and updates the shared download state
 * (downloadOpen, recordsTold, recordsDue) that later handlers compare against. A slot on the
 * time-out timer writes a tick marker into the port log, so checkWaits can walk the log backward
 * to see whether a request or a time-out came last. checkRecords compares each told record with
 * the meter's record of that number.
 */
#include "EngineWatch.h"

#include "link/TimerControl.h"
#include "support/ScriptedMeter.h"

namespace {

// Flattens blocks into one comparable string: each present block as item|value|unit and each empty
// one as "-", joined by spaces, so two lists match only when every block matches in order.
QString describe(const ReadingBlocks &blocks) {
    QStringList texts;
    for (const std::optional<Reading> &block : blocks)
        texts << (block ? block->item + '|' + block->value + '|' + block->unit : QStringLiteral("-"));
    return texts.join(QLatin1Char(' '));
}

// Written into the port's log, in order with its requests and reads.
const QString TimeOutTick = QStringLiteral("time-out tick");

} // namespace

EngineWatch::EngineWatch(MeterEngine &engine, FakeSerialControl &serial) : engine(engine), serial(serial) {
    QObject::connect(&engine, &MeterEngine::linkConnected, [this] {
        // `connected` goes true here and false on a loss, so a second connect with no loss between
        // is caught.
        if (connected)
            broken << QStringLiteral("connected told twice without a loss between");
        if (!this->engine.meterFound())
            broken << QStringLiteral("connected told before the meter was found");
        connected = true;
    });
    QObject::connect(&engine, &MeterEngine::linkLost, [this] {
        if (!connected)
            broken << QStringLiteral("lost told while not connected");
        connected = false;
        ++linksLost;
    });
    // Connected after the engine's own handler, so it runs once the tick has done its work.
    QObject::connect(engine.Timer_timeout.get(), &TimerControl::Timer, [this] { this->serial.log << TimeOutTick; });
    QObject::connect(&engine, &MeterEngine::realtimeReadings, [this](const ReadingBlocks &) {
        checkAnswerTold("realtime readings");
        ++realtimeAnswers;
    });
    QObject::connect(&engine, &MeterEngine::recordCount, [this](int16_t total) {
        // A record count opens a download and resets recordsDue to 0, so the first block must
        // start at record 0.
        if (this->engine.phase() != LinkPhase::Downloading)
            broken << QStringLiteral("a record count told with no download under way");
        downloadOpen = true;
        recordsTold = total;
        recordsDue = 0;
    });
    QObject::connect(
        &engine, &MeterEngine::recordBlock,
        [this](int16_t first, const std::vector<ReadingBlocks> &records) { checkRecords(first, records); });
    QObject::connect(&engine, &MeterEngine::downloadEnded, [this](int16_t total) {
        checkAnswerTold("the end of a download");
        // A download passes only if it was counted, its total equals the count, and every record
        // was told; with a count of 12 and blocks told up to 8, the message reads "records 1 to
        // 8".
        if (!downloadOpen)
            broken << QStringLiteral("a download ended that was never counted");
        else if (total != recordsTold || recordsDue != total)
            broken << QStringLiteral("a download of %1 ended with records 1 to %2 told").arg(total).arg(recordsDue);
        downloadOpen = false;
    });
    QObject::connect(&engine, &MeterEngine::downloadAborted, [this](int16_t read, int16_t total) {
        // With no open download the engine must report 0 of 0; otherwise it must report the
        // records told so far and the count.
        const int16_t toldTotal = downloadOpen ? recordsTold : 0;
        const int16_t toldRead = downloadOpen ? recordsDue : 0;
        if (read != toldRead || total != toldTotal)
            broken << QStringLiteral("a download broken off says records %1 of %2 were read, where %3 of %4 were told")
                          .arg(read)
                          .arg(total)
                          .arg(toldRead)
                          .arg(toldTotal);
        downloadOpen = false;
    });
}

void EngineWatch::checkWaits() {
    if (engine.state.LinkStatus == LinkAwaiting && !engine.Timer_timeout->Enabled())
        broken << QStringLiteral("a request waits with its time-out stopped");
    // The last request or time-out on the link sets LinkStatus; reads after it may change it. A
    // request sets the threshold first, also on a port that did not open; a read that waits for
    // more sets it right after the input.
    for (qsizetype index = serial.log.size(); index-- > 0;) {
        const QString &entry = serial.log[index];
        if (entry.startsWith(QLatin1String("input")))
            break;
        // A threshold right after an input is a read waiting for more, not a request; the first
        // entry has no input before it.
        const bool request = entry.startsWith(QLatin1String("threshold")) &&
                             (index == 0 || !serial.log[index - 1].startsWith(QLatin1String("input")));
        if (request && engine.state.LinkStatus != LinkAwaiting)
            broken << QStringLiteral("LinkStatus %1 right after a request").arg(engine.state.LinkStatus);
        if (entry == TimeOutTick && engine.state.LinkStatus != LinkTimedOut)
            broken << QStringLiteral("LinkStatus %1 right after a time-out").arg(engine.state.LinkStatus);
        if (request || entry == TimeOutTick || entry.startsWith(QLatin1String("threshold")))
            break;
    }
}

void EngineWatch::checkAnswerTold(const char *what) {
    if (engine.state.LinkStatus != LinkVerified)
        broken << QStringLiteral("%1 told with LinkStatus %2").arg(QLatin1String(what)).arg(engine.state.LinkStatus);
}

void EngineWatch::checkRecords(int16_t first, const std::vector<ReadingBlocks> &records) {
    if (!downloadOpen)
        broken << QStringLiteral("a record block told outside a download");
    // Blocks must continue where the last one stopped: with a count of 10, a block of 4 from 0
    // makes 4 due, and a block reaching past 10 is caught. Messages number records from 1.
    if (first != recordsDue)
        broken << QStringLiteral("records from %1 told where %2 was due").arg(first + 1).arg(recordsDue + 1);
    if (first + int(records.size()) > recordsTold)
        broken << QStringLiteral("records up to %1 told of %2").arg(first + int(records.size())).arg(recordsTold);
    // Advanced even after a mismatch, so the next block is checked against where this one ended
    // instead of repeating the same complaint.
    recordsDue = int16_t(first + int(records.size()));
    for (size_t index = 0; index < records.size(); ++index) {
        const int number = first + int(index);
        QByteArray stored = ScriptedMeter::record(number);
        // Decoded with the engine's current item and unit names, so a record matches only when the
        // engine read it the same way.
        const ReadingBlocks expected = decodeBlocks(reinterpret_cast<uint8_t *>(stored.data()),
                                                    engine.state.ItemName, engine.state.UnitName);
        if (describe(records[index]) != describe(expected))
            broken << QStringLiteral("record %1 shows %2").arg(number).arg(describe(records[index]));
    }
}
