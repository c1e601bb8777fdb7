/*
 * Runs a download: once discovery finds the meter, it asks for the records, collects the blocks
 * the engine sends into one vector, draws a progress line on a terminal, and writes the output
 * when the download ends. An abort reports how many records went unread, writes nothing and exits
 * with 1.
 */
#include "cli/DownloadCommand.h"

#include "link/Responses.h"
#include "link/UnreadRecords.h"
#include "measure/StoredRecords.h"

#include <QDir>

DownloadCommand::DownloadCommand(LinkPlatform &platform, const Console &console, const QString &path,
                                 DownloadFormat format)
    : MeterCommand(platform, console), path(path), format(format) {
    connect(&engine, &MeterEngine::discoveryEnded, this, [this] { engine.startDownload(); });
    // A new count starts the collection over, so any blocks gathered before it are dropped.
    connect(&engine, &MeterEngine::recordCount, this, [this](int16_t count, int heldByMeter) {
        total = count;
        held = heldByMeter;
        records.clear();
        showProgress(0);
    });
    connect(&engine, &MeterEngine::recordBlock, this,
            [this](int16_t first, const std::vector<ReadingBlocks> &block) {
                // Grows the vector to hold the block at its offset; for example, first 10 with 5
                // blocks needs 15 entries, and a block that covers earlier entries replaces them.
                if (records.size() < size_t(first) + block.size())
                    records.resize(size_t(first) + block.size());
                std::copy(block.begin(), block.end(), records.begin() + first);
            });
    connect(&engine, &MeterEngine::downloadProgress, this, &DownloadCommand::showProgress);
    connect(&engine, &MeterEngine::downloadEnded, this, &DownloadCommand::save);
    connect(&engine, &MeterEngine::downloadAborted, this, [this](int16_t read, int16_t count) {
        showProgress(-1);
        this->console.say(QStringLiteral("the meter stopped answering: %1 %2 was not written")
                              .arg(unreadRecords(read, count))
                              .arg(this->format == DownloadFormat::CsvOnStandardOutput
                                       ? QStringLiteral("nothing")
                                       : QDir::toNativeSeparators(this->path)));
        stopAndFinish(1);
    });
}

// "records/total" on one line of the terminal, redrawn in place; -1 ends the line.
void DownloadCommand::showProgress(int done) {
    if (!console.errIsTerminal)
        return;
    // -1 ends the line only if one was drawn, so no empty line is printed when nothing was shown.
    if (done < 0) {
        if (progressShown)
            std::fputc('\n', console.err);
    } else {
        // \r returns to the start of the line so that each count overwrites the last; min caps the
        // count, so a done of 105 with a total of 100 shows "100 of 100".
        std::fprintf(console.err, "\rRecords: %d of %d", std::min(done, total), total);
        progressShown = true;
    }
    std::fflush(console.err);
}

void DownloadCommand::save(int count) {
    showProgress(count);
    showProgress(-1);
    // Trims the vector to the count the engine reports as done, dropping any entries that a block
    // put past it.
    records.resize(size_t(count));
    // Nothing else runs on the link from here on.
    engine.stop();
    if (count == 0)
        console.say(QStringLiteral("The record number is 0 in the machine\uFF01"));
    // Records past what requests can address: the file must not pass for all of them.
    if (held > MaxDownloadRecords)
        console.say(recordsHeldText(held, count));
    const QString failure = writeDownload(path, format, records, console.out);
    if (!failure.isEmpty())
        console.say(
            format == DownloadFormat::CsvOnStandardOutput
                ? QStringLiteral("standard output cannot be written: %1").arg(failure)
                : QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), failure));
    // The status is 0 when the output was written and 1 otherwise; a count of 0 still writes the
    // output.
    stopAndFinish(failure.isEmpty() ? 0 : 1);
}
