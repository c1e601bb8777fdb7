/*
 * Turns decoded records into record-table cell texts. Each block gives an item cell and a reading
 * cell; recordTableCells lays each record out as two five-cell rows numbered from 1.
 */
#include "measure/StoredRecords.h"

QString recordItemCell(const std::optional<Reading> &block) {
    return block ? block->item : QString();
}

QString recordReadingCell(const std::optional<Reading> &block) {
    // Trimmed value and unit are joined with no separator, as in "230.1V".
    return block ? trimmedValue(*block) + block->unit : QString();
}

std::vector<QStringList> recordTableCells(const std::vector<ReadingBlocks> &records) {
    if (records.empty())
        return {{QStringLiteral("NO."), {}, {}, {}, {}}, {{}, {}, {}, {}, {}}};
    std::vector<QStringList> rows;
    for (size_t index = 0; index < records.size(); ++index) {
        // Records are numbered from 1: index 0 gives "NO.1".
        QStringList names{QStringLiteral("NO.%1").arg(index + 1)};
        // The empty first cell keeps each reading under its item name, in columns 1 to 4.
        QStringList readings{QString()};
        for (const std::optional<Reading> &block : records[index]) {
            names << recordItemCell(block);
            readings << recordReadingCell(block);
        }
        rows.push_back(names);
        rows.push_back(readings);
    }
    return rows;
}

QString recordsHeldText(int held, int read) {
    return QStringLiteral("The meter holds %1 records; the first %2 were read.").arg(held).arg(read);
}
