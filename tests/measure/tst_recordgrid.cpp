// The record grid: its layout at start-up and after Clear, and the records a download writes.
#include "app/Form1.h"
#include "app/GridControl.h"
#include "app/Twips.h"
#include "link/Protocol.h"
#include "support/FakePlatform.h"
#include "support/WindowControls.h"
#include "support/WindowMeter.h"

#include <QHeaderView>
#include <QTest>

namespace {

constexpr uint8_t Amperes = 1;
constexpr uint8_t Watts = 7;

// Record N of a download: P1 carries N as its value, in the unit given, so records of different
// downloads can be told apart; the other three blocks are fixed.
QByteArray numberedRecord(int number, uint8_t unitCode) {
    // The block written here is one item byte, one unit byte and the number right-justified in six
    // bytes, so record 7 carries five spaces and then "7"; with the 24 fixed bytes appended, each
    // record is 32 bytes, the size that download divides by.
    QByteArray record;
    record.append(char(11)).append(char(unitCode)).append(QByteArray::number(number).rightJustified(6, ' '));
    record.append(
        QByteArray::fromHex("0F 09 20 20 20 31 2E 35  13 0B 20 20 20 32 2E 35  17 13 20 30 2E 39 38 20"));
    return record;
}

// Ten texts in the order recordRows reads them: the five name cells, then the five value cells.
// The grid shows the number without the padding spaces of its six-byte field, so record 3 in "W"
// is expected as "3W".
QStringList numberedRecordRows(int number, const QString &unit) {
    return {QStringLiteral("NO.%1").arg(number), "P1",     "Q1",    "S1",   "PF1", "",
            QString::number(number) + unit,      "1.5var", "2.5VA", "0.98 "};
}

// Records are numbered from 1 to count and joined end to end; a count of 0 gives an empty array.
QByteArray numberedRecords(int count, uint8_t unitCode) {
    QByteArray records;
    for (int number = 1; number <= count; ++number)
        records += numberedRecord(number, unitCode);
    return records;
}

// The window with the meter on port 1.
struct RecordView {
    // Finds the meter and clicks the Record tab.
    bool open() {
        // Failure is returned instead of stopping the run, so each test can QVERIFY it at the
        // point it matters.
        if (!meter.findMeter())
            return false;
        clickTab(form, 2);
        return true;
    }
    // Read, with the meter holding `records` (32 bytes each), to the download's end.
    bool download(const QByteArray &records) {
        // The record count passed to read is the byte size over RecordSize, so three records (96
        // bytes) read as 3; a trailing part of a record is dropped by the integer division.
        meter.storedRecords = records;
        return meter.read(int(records.size() / RecordSize));
    }
    const GridControl &grid() const { return control<GridControl>(form, QStringLiteral("DataGrid")); }

    // Members are built in declaration order, and that order matters: form needs platform, and
    // meter needs both.
    FakePlatform platform;
    Form1 form{platform};
    WindowMeter meter{platform, form};
};

// The two rows of record N, name row then value row.
QStringList recordRows(const GridControl &grid, int number) {
    // Record N occupies rows 2(N-1) and 2N-1, so record 3 is read from rows 4 and 5, column by
    // column.
    QStringList texts;
    for (int row = 2 * (number - 1); row < 2 * number; ++row)
        for (int col = 0; col < grid.Cols(); ++col)
            texts << grid.TextMatrix(row, col);
    return texts;
}

// A missing item counts as a failure, so rows added without items are caught as well as items with
// another alignment.
bool everyCellCentred(const GridControl &grid) {
    for (int row = 0; row < grid.Rows(); ++row)
        for (int col = 0; col < grid.Cols(); ++col) {
            const QTableWidgetItem *cell = grid.item(row, col);
            if (!cell || cell->textAlignment() != Qt::AlignCenter)
                return false;
        }
    return true;
}

// One expected request of a download: the index of its first record, how many records it asks for,
// and the grid's row count once that block is shown.
struct DownloadStep {
    int16_t first;
    int16_t count;
    int rowsAfter;
};

} // namespace

// Declaring the metatype is required before QList<DownloadStep> can be used as a test data column.
Q_DECLARE_METATYPE(DownloadStep)

class TestRecordGrid : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void growth_data();
    void growth();
    void cells_data();
    void cells();
    void longDownloadNumbersEveryRecord();
};

void TestRecordGrid::layout_data() {
    // With 0 the view is never opened and the grid is checked as built; with 7 it is filled and
    // then cleared.
    QTest::addColumn<int>("earlierRecords");
    QTest::newRow("start-up") << 0;
    QTest::newRow("Clear after 7 records") << 7;
}

void TestRecordGrid::layout() {
    QFETCH(int, earlierRecords);
    RecordView view;
    if (earlierRecords > 0) {
        QVERIFY(view.open());
        QVERIFY(view.download(numberedRecords(earlierRecords, Watts)));
        clickButton(view.form, QStringLiteral("Button_clear"));
    }
    const GridControl &grid = view.grid();
    QCOMPARE(grid.Rows(), 2);
    QCOMPARE(grid.Cols(), 5);
    // Only the first name cell holds text after start-up or Clear; the value row is entirely
    // empty.
    QCOMPARE(recordRows(grid, 1), (QStringList{"NO.", "", "", "", "", "", "", "", "", ""}));
    QVERIFY(everyCellCentred(grid));
    for (int col = 0; col < grid.Cols(); ++col)
        QCOMPARE(grid.columnWidth(col), twips(1500));
    for (int row = 0; row < grid.Rows(); ++row)
        QCOMPARE(grid.rowHeight(row), twips(300));
    QCOMPARE(grid.geometry(), QRect(twips(1000), twips(1440), twips(8000), twips(7075)));
}

// The data expect blocks of at most three records, so 7 records are asked for as 3, 3 and 1. In
// every row rowsAfter is twice the records received so far: after {3, 3} that is 2 × 6 = 12.
void TestRecordGrid::growth_data() {
    QTest::addColumn<int>("earlierRecords");
    QTest::addColumn<QList<DownloadStep>>("steps");
    QTest::newRow("7 records on a cleared grid")
        << 0 << QList<DownloadStep>{{0, 3, 6}, {3, 3, 12}, {6, 1, 14}};
    QTest::newRow("1 record on a cleared grid") << 0 << QList<DownloadStep>{{0, 1, 2}};
    QTest::newRow("1 record cuts a longer table") << 7 << QList<DownloadStep>{{0, 1, 2}};
    QTest::newRow("2 records cut a longer table") << 7 << QList<DownloadStep>{{0, 2, 4}};
    // With 7 older records and 4 new ones, the table is 6 rows after the first block and 8 after
    // the second. It never keeps the older 14 rows.
    QTest::newRow("4 records cut a longer table") << 7 << QList<DownloadStep>{{0, 3, 6}, {3, 1, 8}};
}

void TestRecordGrid::growth() {
    QFETCH(int, earlierRecords);
    QFETCH(QList<DownloadStep>, steps);
    RecordView view;
    QVERIFY(view.open());
    if (earlierRecords > 0)
        QVERIFY(view.download(numberedRecords(earlierRecords, Amperes)));
    const GridControl &grid = view.grid();
    // The total is the end of the last step; {6, 1} gives 7.
    const int total = steps.constLast().first + steps.constLast().count;
    view.meter.storedRecords = numberedRecords(total, Watts);
    // The stored bytes and the reported count are both set to the same total so they agree.
    view.meter.recordCount = total;
    // Requests made by the earlier download are counted, so that index 0 below points at this
    // download's first request.
    const size_t blocksAskedBefore = view.meter.recordRequests().size();
    // The download is started with the Read button instead of meter.read, so the loop can stop and
    // check the grid between blocks.
    clickButton(view.form, QStringLiteral("Button_read"));
    for (qsizetype index = 0; index < steps.size(); ++index) {
        const DownloadStep &step = steps[index];
        // The window has taken a block once the next block is asked for, or the download ended.
        QVERIFY(view.meter.runUntil(
            [&] {
                return view.meter.recordRequests().size() > blocksAskedBefore + size_t(index) + 1 ||
                       isEnabled(view.form, QStringLiteral("TabStrip1"));
            },
            5000));
        // The request with this index must ask for exactly this step's records.
        QCOMPARE(view.meter.recordRequests().at(blocksAskedBefore + size_t(index)),
                 std::make_pair(int(step.first), int(step.count)));
        QCOMPARE(grid.Rows(), step.rowsAfter);
        const int received = step.first + step.count;
        // With these data every row shown has been received, so each record is expected in Watts.
        for (int number = 1; number <= grid.Rows() / 2; ++number)
            QCOMPARE(recordRows(grid, number), numberedRecordRows(number, number <= received ? "W" : "A"));
        // Rows added for a block are emptied cell by cell before they are filled.
        QVERIFY(everyCellCentred(grid));
        // Only the two rows laid out by GridInit are 300 twips high; added rows keep the grid's default.
        for (int row = 0; row < grid.Rows(); ++row)
            QCOMPARE(grid.rowHeight(row), row < 2 ? twips(300) : grid.verticalHeader()->defaultSectionSize());
    }
}

void TestRecordGrid::cells_data() {
    // The blocks are written as spaced hex text; fromHex in cells skips the spaces and yields the
    // eight bytes. Each row pairs a block with the name and value cells the grid must show for it.
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("time above an hour") << QByteArray("2E 10 00 00 0E 10 00 00") << "TIME"
                                        << "01:00hmin";
    QTest::newRow("spaces trimmed") << QByteArray("04 03 20 32 33 30 2E 31") << "U1"
                                    << "230.1V";
    QTest::newRow("empty block") << QByteArray("20 20 31 32 33 34 35 36") << ""
                                 << "";
    QTest::newRow("power factor before a space unit") << QByteArray("1A 13 20 30 2E 39 38 20") << "PF"
                                                      << "0.98 ";
    QTest::newRow("dot rule") << QByteArray("04 03 31 32 33 2E 34 35") << "U1"
                              << "123 45V";
    QTest::newRow("no dot rule for PF1") << QByteArray("17 12 31 32 33 2E 34 35") << "PF1"
                                         << "123.45OL.";
    QTest::newRow("only spaces") << QByteArray("04 03 20 20 20 20 20 20") << "U1"
                                 << "V";
    // The expected texts show that codes with no entry appear as "?" followed by the code in
    // decimal, both for the item and for the unit.
    QTest::newRow("unknown item and unit") << QByteArray("3A 16 20 31 2E 35 20 20") << "?58"
                                           << "1.5?22";
    QTest::newRow("unit code 0x20 alone") << QByteArray("04 20 20 32 33 30 2E 31") << "U1"
                                          << "230.1?32";
    QTest::newRow("item code 0x20 alone") << QByteArray("20 03 20 32 33 30 2E 31") << "U3I"
                                          << "230.1V";
    QTest::newRow("tab and carriage return at the edges are kept")
        << QByteArray("04 03 20 09 32 33 0D 20") << "U1"
        << "\t23\rV";
    QTest::newRow("codes 255") << QByteArray("FF FF 20 32 33 30 2E 31") << "?255"
                               << "230.1?255";
}

// The block stands third in record 2 of a three-record answer, between fixed neighbours.
void TestRecordGrid::cells() {
    QFETCH(QByteArray, block);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QByteArray second = numberedRecord(2, Watts);
    // Bytes 16 to 23 are the third eight-byte block of the 32-byte record.
    second.replace(16, 8, QByteArray::fromHex(block));
    RecordView view;
    QVERIFY(view.open());
    QVERIFY(view.download(numberedRecord(1, Watts) + second + numberedRecord(3, Watts)));
    // Three records fit in a single request, which starts at record 0.
    QCOMPARE(view.meter.recordRequests(), (std::vector<std::pair<int, int>>{{0, 3}}));
    QStringList expected = numberedRecordRows(2, "W");
    // Index 3 is the fourth name cell, and index 8 (5 + 3) is the cell below it in the value row.
    expected[3] = name;
    expected[8] = value;
    QCOMPARE(recordRows(view.grid(), 2), expected);
    // Neighbouring records are unchanged, which shows the replaced block does not spill into other
    // records.
    QCOMPARE(recordRows(view.grid(), 1), numberedRecordRows(1, "W"));
    QCOMPARE(recordRows(view.grid(), 3), numberedRecordRows(3, "W"));
}

// The link can address 200 records; numbering and rows must not stop or wrap at 128 or 256 rows.
void TestRecordGrid::longDownloadNumbersEveryRecord() {
    RecordView view;
    QVERIFY(view.open());
    // 200 records are 6400 bytes, read with a count of 200, and should give 400 rows.
    QVERIFY(view.download(numberedRecords(200, Watts)));
    QCOMPARE(view.grid().Rows(), 400);
    for (int number = 1; number <= 200; ++number)
        QCOMPARE(recordRows(view.grid(), number), numberedRecordRows(number, "W"));
}

QTEST_MAIN(TestRecordGrid)
#include "tst_recordgrid.moc"
