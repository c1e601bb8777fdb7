/*
 * Maps an output name to a format and writes the downloaded records in it. The workbook and text
 * formats go to a file through the save helpers, and the CSV on standard output goes straight to
 * the stream given.
 */
#include "cli/DownloadOutput.h"

#include "output/LogFormat.h"
#include "output/SaveFile.h"
#include "output/TextLayouts.h"
#include "output/Workbook.h"

#include <cerrno>
#include <system_error>

std::optional<DownloadFormat> downloadFormatFor(const QString &path) {
    // "-" is checked before the extensions, and it names only the CSV on standard output.
    if (path == QLatin1String("-"))
        return DownloadFormat::CsvOnStandardOutput;
    const auto endsWith = [&path](const char *extension) {
        // The name must be longer than its extension, so ".csv" alone names no format, while
        // "DATA.CSV" names Csv.
        return path.size() > qsizetype(qstrlen(extension)) &&
               path.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
    };
    if (endsWith(".txt"))
        return DownloadFormat::RecordText;
    if (endsWith(".xls") || endsWith(".xlsx"))
        return DownloadFormat::Workbook;
    if (endsWith(".csv"))
        return DownloadFormat::Csv;
    return std::nullopt;
}

QByteArray downloadBytes(DownloadFormat format, const std::vector<ReadingBlocks> &records) {
    if (format == DownloadFormat::RecordText)
        return recordTable(recordTableCells(records), TextLayout::TextFile).text().toLocal8Bit();
    QByteArray csv = csvRecordHeader();
    // Each record's rows carry its number, counted from 1.
    for (size_t index = 0; index < records.size(); ++index)
        csv += csvRecordRows(int(index + 1), records[index]);
    return csv;
}

QString writeDownload(const QString &path, DownloadFormat format, const std::vector<ReadingBlocks> &records,
                      std::FILE *standardOutput) {
    switch (format) {
    case DownloadFormat::Workbook:
        return saveWorkbook(path, recordTableCells(records));
    case DownloadFormat::RecordText:
    case DownloadFormat::Csv:
        return saveBytes(path, downloadBytes(format, records));
    case DownloadFormat::CsvOnStandardOutput:
        break;
    }
    const QByteArray csv = downloadBytes(format, records);
    // errno is cleared first so that the message reports what this write or flush set, not an
    // older error.
    errno = 0;
    if (std::fwrite(csv.constData(), 1, size_t(csv.size()), standardOutput) != size_t(csv.size()) ||
        std::fflush(standardOutput) != 0)
        return QString::fromLocal8Bit(std::generic_category().message(errno));
    return QString();
}
