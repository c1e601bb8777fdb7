// The Save command in both views, through the scripted dialog: the files byte for byte, the
// default folder and name, the dialog's type carried from one save to the next, the window
// snapshot, and failing saves that say so and leave existing files alone.
#include "app/Form1.h"
#include "support/FakePlatform.h"
#include "support/GridFill.h"
#include "support/ScriptedDialog.h"
#include "support/WindowControls.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The filters are in the dialog's pipe-separated form. In the realtime filter, index 1 is the jpg
// type and index 2 the txt type. In the record filter, index 1 is txt and index 2 is xls. The
// filter indices in the rows below map to formats this way.
const QString realtimeFilter = QStringLiteral("jpg格式 (*.jpg)|*.jpg|txt格式 (*.txt)|*.txt|");
const QString recordFilter = QStringLiteral("txt格式 (*.txt)|*.txt|excel格式 (*.xls)|*.xls|");

// Returns empty bytes when the file cannot be opened, so a missing file compares unequal to any
// expected content instead of stopping the test.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// On failure, QVERIFY in this void helper only returns from the helper. The calling test keeps
// running and fails at its own later checks.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Captions no meter answer gives (a unit sign, no padding): what the panel shows is saved as shown.
void setCaptions(const QObject &window, const QStringList &items, const QStringList &values) {
    // Always fills four rows, so items and values must each hold at least four entries.
    for (int row = 0; row < 4; ++row) {
        control<QLabel>(window, QStringLiteral("Lab_testpro%1").arg(row)).setText(items[row]);
        control<QLabel>(window, QStringLiteral("Lab_value%1").arg(row)).setText(values[row]);
    }
}

// The default file name on today's date, as the en_US short date spells it.
QString todaysDefaultName() {
    // Month and day carry no leading zero, but the year is taken modulo 100 and padded to two
    // digits: a remainder of 7 is written "07".
    const QDate today = QDate::currentDate();
    return QStringLiteral("Quorilex%1-%2-%3")
        .arg(today.month())
        .arg(today.day())
        .arg(today.year() % 100, 2, 10, QLatin1Char('0'));
}

void showView(QWidget &window, const QString &view) {
    // Tab 1 is the realtime view. Any other view name, in practice "record", selects tab 2.
    clickTab(window, view == QLatin1String("realtime") ? 1 : 2);
}

} // namespace

class TestSaving : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void realtimeText_data();
    void realtimeText();
    void recordText();
    void chosenTypeDecidesFormat_data();
    void chosenTypeDecidesFormat();
    void cancelLeavesFolderAndSnapshot();
    void typeCarriesOverBetweenSaves_data();
    void typeCarriesOverBetweenSaves();
    void pictureIsWhateverTheClipboardHolds();
    void failingSaveSaysSoAndKeepsOldFile_data();
    void failingSaveSaysSoAndKeepsOldFile();
    void folderThatCannotBeCreated();

private:
    // HOME points here for the whole run, so the default save folder the form makes under HOME is
    // created and removed inside this temporary folder.
    QTemporaryDir home;
    QString files; // a fresh folder for each test's files
    // init replaces this for each test, which deletes the previous test's folder along with its
    // files.
    std::unique_ptr<QTemporaryDir> filesDir;
};

void TestSaving::initTestCase() {
    QVERIFY(home.isValid());
    // Set before any Form1 exists, so every window built later finds its default folder under this
    // path.
    qputenv("HOME", QFile::encodeName(home.path()));
}

void TestSaving::init() {
    // Both removals are needed. One test leaves a plain file where the default folder goes; others
    // leave the folder itself. Removing either lets a test rely on the default folder not existing
    // yet.
    QDir(home.filePath(QStringLiteral("Quorilex"))).removeRecursively();
    QFile::remove(home.filePath(QStringLiteral("Quorilex")));
    // Starting with an empty clipboard lets each test tell whether its save took a window
    // snapshot.
    QGuiApplication::clipboard()->clear();
    filesDir = std::make_unique<QTemporaryDir>();
    files = filesDir->path();
    // A save under a bare name lands among the test's files, where the checks look.
    QDir::setCurrent(files);
}

void TestSaving::realtimeText_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QByteArray>("expected");

    // Each expected line is five spaces, the caption, five spaces, the value and CR LF, and the
    // last line is ended too.
    QTest::newRow("before any reading")
        << QStringList{"P1:", "Q1:", "S1:", "PF1:"} << QStringList(4, QStringLiteral("0.00mA"))
        << QByteArray("     P1:     0.00mA\r\n     Q1:     0.00mA\r\n"
                      "     S1:     0.00mA\r\n     PF1:     0.00mA\r\n");
    // "U1:   " keeps its three trailing spaces and " 230.1V" its leading one, so 3 + 5 + 1 = 9
    // spaces separate "U1:" from "230.1V". The blank row gives 5 + 5 + 5 + 5 = 20 spaces.
    QTest::newRow("U1 row, empty row, unit sign in UTF-8")
        << QStringList{"U1:   ", "     ", "R:    ", "TIME: "}
        << QStringList{" 230.1V", "     ", "1.5kΩ", "12:34mins"}
        << QByteArray("     U1:         230.1V\r\n                    \r\n"
                      "     R:         1.5k\xCE\xA9\r\n     TIME:      12:34mins\r\n");
}

void TestSaving::realtimeText() {
    QFETCH(QStringList, items);
    QFETCH(QStringList, values);
    QFETCH(QByteArray, expected);
    FakePlatform platform;
    Form1 form(platform);
    showView(form, QStringLiteral("realtime"));
    setCaptions(form, items, values);
    const QString path = files + QStringLiteral("/readings.txt");
    // The dialog answers with this file name and filter index 2, the txt type of realtimeFilter.
    platform.dialog->script = {DialogAnswer::confirm(path, 2)};

    clickButton(form, QStringLiteral("Button_save"));

    QCOMPARE(readAll(path), expected);
    // A successful save shows no message box.
    QCOMPARE(platform.messages.size(), size_t(0));
}

void TestSaving::recordText() {
    FakePlatform platform;
    Form1 form(platform);
    showView(form, QStringLiteral("record"));
    // The grid's first row holds headers; the second is a reading row whose first cell is empty.
    setGrid(form, {{"NO.1", "U1", "I1", "P1", "Q1"}, {"", "230.1V", "1.20A", "276W", "5var"}});
    const QString path = files + QStringLiteral("/records.txt");
    platform.dialog->script = {DialogAnswer::confirm(path, 1)};

    // This save goes through the menu entry instead of Button_save.
    chooseMenu(form, QStringLiteral("menusave"));

    // The expected bytes stop at "276W" with no line break and leave out the fifth column (Q1,
    // 5var). Each cell after the first is padded to 20 characters, for example "230.1V" plus 14
    // spaces or "1.20A" plus 15.
    const QByteArray blanks18(18, ' ');
    QCOMPARE(readAll(path), "NO.1" + QByteArray(15, ' ') + "U1" + blanks18 + "I1" + blanks18 + "P1\r\n" +
                                blanks18 + "230.1V" + QByteArray(14, ' ') + "1.20A" + QByteArray(15, ' ') +
                                "276W");
    // The record view's dialog offers text first and the workbook second.
    QCOMPARE(platform.dialog->shown.at(0).Filter, recordFilter);
}

void TestSaving::chosenTypeDecidesFormat_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QByteArray>("expectedStart");
    // The dialog opens on the first type; a realtime save takes the snapshot for it even when the
    // user then switches to text.
    QTest::addColumn<bool>("snapshot");

    // Each row gives a file name whose extension contradicts the chosen type, so only the filter
    // index can explain the format written.
    QTest::newRow("picture type, .txt name: JPEG") << "realtime"
                                                   << "shot.txt" << 1 << QByteArray("\xFF\xD8\xFF") << true;
    QTest::newRow("text type, .jpg name: text")
        << "realtime"
        << "shot.jpg" << 2 << QByteArray("     P1:     0.00mA") << true;
    QTest::newRow("text type, .xls name: text table") << "record"
                                                      << "table.xls" << 1 << QByteArray("NO.    ") << false;
    QTest::newRow("workbook type, .txt name: workbook")
        << "record"
        << "table.txt" << 2 << QByteArray("PK\x03\x04") << false;
}

void TestSaving::chosenTypeDecidesFormat() {
    QFETCH(QString, view);
    QFETCH(QString, typedName);
    QFETCH(int, filterIndex);
    QFETCH(QByteArray, expectedStart);
    QFETCH(bool, snapshot);
    FakePlatform platform;
    Form1 form(platform);
    showView(form, view);
    // One header cell gives a record save something to write.
    setGrid(form, {{"NO."}, {}});
    const QString path = files + QLatin1Char('/') + typedName;
    platform.dialog->script = {DialogAnswer::confirm(path, filterIndex)};
    // init cleared the clipboard, so any image found afterwards came from this save.
    QVERIFY(QGuiApplication::clipboard()->image().isNull());

    clickButton(form, QStringLiteral("Button_save"));

    // On failure, the first 20 bytes are printed as hex, which shows a wrong format without
    // dumping binary.
    QVERIFY2(readAll(path).startsWith(expectedStart), readAll(path).left(20).toHex().constData());
    QCOMPARE(platform.messages.size(), size_t(0));
    // A null image has size 0×0, so record rows expect no snapshot. Realtime rows expect an image
    // the size of the whole window.
    QCOMPARE(QGuiApplication::clipboard()->image().size(), snapshot ? form.grab().size() : QSize(0, 0));
}

void TestSaving::cancelLeavesFolderAndSnapshot() {
    FakePlatform platform;
    Form1 form(platform);
    showView(form, QStringLiteral("realtime"));
    const QString folder = home.filePath(QStringLiteral("Quorilex"));
    // The default folder must not exist yet, so the checks below show that the save itself created
    // it.
    QVERIFY(!QFileInfo::exists(folder));

    // No answer is scripted here; the checks afterwards expect no file, no message and no beep.
    clickButton(form, QStringLiteral("Button_save"));

    QCOMPARE(platform.dialog->shown.size(), size_t(1));
    const DialogShown &shown = platform.dialog->shown[0];
    // A first realtime save opens on the picture type, hence ".jpg", with the default folder under
    // HOME as InitDir.
    QCOMPARE(shown.FileName, todaysDefaultName());
    QCOMPARE(shown.Filter, realtimeFilter);
    QCOMPARE(shown.DefaultExt, QStringLiteral(".jpg"));
    QCOMPARE(shown.InitDir, folder);
    QVERIFY(shown.CancelError);
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // The snapshot is on the clipboard even though nothing was saved, so it is taken before the
    // dialog's answer matters.
    QCOMPARE(QGuiApplication::clipboard()->image().size(), form.grab().size());
    QCOMPARE(platform.messages.size(), size_t(0));
    QCOMPARE(platform.beeps, 0);
}

void TestSaving::typeCarriesOverBetweenSaves_data() {
    QTest::addColumn<QStringList>("earlier"); // "view:filter index", "print", or "view:cancel"
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("defaultExt");
    QTest::addColumn<bool>("snapshot");
    QTest::addColumn<int>("flags");

    // A snapshot is expected only when the save opens on the realtime picture type, index 1 of
    // realtimeFilter.
    QTest::newRow("first save") << QStringList() << "realtime"
                                << ".jpg" << true << 0;
    QTest::newRow("first record save: text type, no snapshot") << QStringList() << "record"
                                                               << ".txt" << false << 0;
    // The filter index carries over between views, while DefaultExt is read from the current
    // view's filter. After "realtime:2", a record save opens on index 2 of recordFilter, ".xls".
    // After "record:2", a realtime save opens on index 2 of realtimeFilter, ".txt".
    QTest::newRow("after a realtime text save") << QStringList{"realtime:2"} << "realtime"
                                                << ".txt" << false << 0;
    QTest::newRow("after a workbook save") << QStringList{"record:2"} << "realtime"
                                           << ".txt" << false << 0;
    // "record:1" sets the index back to 1, so the realtime save opens on the picture type again
    // and takes a snapshot.
    QTest::newRow("after a record text save") << QStringList{"realtime:2", "record:1"} << "realtime"
                                              << ".jpg" << true << 0;
    QTest::newRow("record save after a realtime text save") << QStringList{"realtime:2"} << "record"
                                                            << ".xls" << false << 0;
    QTest::newRow("a cancelled save keeps the type")
        << QStringList{"realtime:2", "realtime:cancel"} << "realtime"
        << ".txt" << false << 0;
    // The flags the print step leaves on the dialog are still set when the save dialog opens, so
    // this row expects them instead of 0.
    QTest::newRow("a printout keeps the type and leaves its flags")
        << QStringList{"record:2", "print"} << "realtime"
        << ".txt" << false << 264;
}

void TestSaving::typeCarriesOverBetweenSaves() {
    QFETCH(QStringList, earlier);
    QFETCH(QString, view);
    QFETCH(QString, defaultExt);
    QFETCH(bool, snapshot);
    QFETCH(int, flags);
    FakePlatform platform;
    Form1 form(platform);
    // A header cell gives record saves in the earlier steps something to write.
    setGrid(form, {{"NO."}, {}});
    for (const QString &step : earlier) {
        if (step == QLatin1String("print")) {
            // The print dialog is cancelled; this step only matters for what it leaves on the
            // dialog.
            platform.dialog->script = {DialogAnswer::cancel()};
            clickButton(form, QStringLiteral("Button_print"));
            continue;
        }
        const QStringList parts = step.split(QLatin1Char(':'));
        showView(form, parts[0]);
        // Earlier saves go to an extensionless name in the test's folder. Only the filter index
        // they leave behind is checked.
        platform.dialog->script = {
            parts[1] == QLatin1String("cancel")
                ? DialogAnswer::cancel()
                : DialogAnswer::confirm(files + QStringLiteral("/earlier"), parts[1].toInt())};
        clickButton(form, QStringLiteral("Button_save"));
    }
    // Clearing here drops any snapshot from the earlier steps, so the final check sees only the
    // last save's.
    QGuiApplication::clipboard()->clear();
    showView(form, view);

    clickButton(form, QStringLiteral("Button_save"));

    const DialogShown &shown = platform.dialog->shown.back();
    // shown.back() is the last dialog opened. Checking its kind makes sure it is the save dialog,
    // not a print dialog.
    QCOMPARE(shown.kind, QStringLiteral("save"));
    QCOMPARE(shown.DefaultExt, defaultExt);
    QCOMPARE(shown.Flags, flags);
    QCOMPARE(!QGuiApplication::clipboard()->image().isNull(), snapshot);
}

void TestSaving::pictureIsWhateverTheClipboardHolds() {
    FakePlatform platform;
    Form1 form(platform);
    showView(form, QStringLiteral("realtime"));
    // This first save on the text type leaves index 2, so the next realtime save opens on text and
    // takes no snapshot. The red image stays on the clipboard.
    platform.dialog->script = {DialogAnswer::confirm(files + QStringLiteral("/first.txt"), 2)};
    clickButton(form, QStringLiteral("Button_save"));
    QImage older(7, 5, QImage::Format_RGB32);
    older.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(older);
    const QString path = files + QStringLiteral("/picture.jpg");
    // Choosing type 1 writes whatever image the clipboard holds, not the current window.
    platform.dialog->script = {DialogAnswer::confirm(path, 1)};

    clickButton(form, QStringLiteral("Button_save"));

    const QImage saved(path, "JPG");
    QCOMPARE(saved.size(), older.size());
    // JPEG is lossy, so the centre pixel is checked for a high red channel instead of an exact
    // colour.
    QVERIFY(qRed(saved.pixel(3, 2)) > 200);
}

void TestSaving::failingSaveSaysSoAndKeepsOldFile_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("place"); // "missing folder", "long name" for a name the save's temporary
                                        // file cannot get, over an existing file, or "dialog fails"
    QTest::addColumn<bool>("clipboardEmpty");
    QTest::addColumn<QString>("reason"); // empty: the system's reason, whatever it says

    QTest::newRow("text into a missing folder") << "realtime" << 2 << "missing folder" << false << "";
    QTest::newRow("picture into a missing folder") << "realtime" << 1 << "missing folder" << false << "";
    QTest::newRow("record text into a missing folder") << "record" << 1 << "missing folder" << false << "";
    QTest::newRow("workbook into a missing folder") << "record" << 2 << "missing folder" << false << "";
    QTest::newRow("text over an existing file") << "realtime" << 2 << "long name" << false << "";
    QTest::newRow("record text over an existing file") << "record" << 1 << "long name" << false << "";
    QTest::newRow("workbook over an existing file") << "record" << 2 << "long name" << false << "";
    QTest::newRow("no picture on the clipboard")
        << "realtime" << 1 << "long name" << true << "The clipboard holds no picture.";
    // Not a cancel: going on would save under the name the dialog held, the bare default name.
    QTest::newRow("the realtime dialog fails")
        << "realtime" << 2 << "dialog fails" << false << "Dialog failure.";
    QTest::newRow("the record dialog fails") << "record" << 1 << "dialog fails" << false << "Dialog failure.";
}

void TestSaving::failingSaveSaysSoAndKeepsOldFile() {
    QFETCH(QString, view);
    QFETCH(int, filterIndex);
    QFETCH(QString, place);
    QFETCH(bool, clipboardEmpty);
    QFETCH(QString, reason);
    FakePlatform platform;
    Form1 form(platform);
    showView(form, view);
    setGrid(form, {{"NO."}, {}});
    // Leave the type on text, so a realtime save takes no snapshot and the clipboard stays as set.
    platform.dialog->FilterIndex = 2;
    if (!clipboardEmpty)
        QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    const bool dialogFails = place == QLatin1String("dialog fails");
    // For "dialog fails" the message carries the bare default name. The current folder is the
    // test's folder, so a file saved under that name would show up in the listing check below.
    const QString path = dialogFails ? todaysDefaultName()
                         : place == QLatin1String("missing folder")
                             ? files + QStringLiteral("/missing/saved")
                             : files + QLatin1Char('/') + QString(250, QLatin1Char('n'));
    const QByteArray old("old contents\r\n");
    if (place == QLatin1String("long name"))
        writeFile(path, old);
    // The listing is taken after the old file is written and before the save. Any new file,
    // temporary or final, changes it.
    const QStringList before = QDir(files).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    platform.dialog->script = {dialogFails ? DialogAnswer::fail(reason)
                                           : DialogAnswer::confirm(path, filterIndex)};

    clickButton(form, QStringLiteral("Button_save"));

    QCOMPARE(platform.messages.size(), size_t(1));
    const MessageBoxRequest &message = platform.messages[0];
    QCOMPARE(message.title, QStringLiteral("Saving Error!"));
    QCOMPARE(message.icon, QMessageBox::Warning);
    // The message must start with "Cannot save", the path and CR LF, followed by a non-empty
    // reason. Rows with an empty reason accept whatever text the system gives.
    const QString opening = QStringLiteral("Cannot save %1\r\n").arg(path);
    QVERIFY2(message.text.startsWith(opening) && message.text.size() > opening.size(),
             qPrintable(message.text));
    if (!reason.isEmpty())
        QCOMPARE(message.text.mid(opening.size()), reason);
    // One beep goes with the one warning.
    QCOMPARE(platform.beeps, 1);
    QCOMPARE(QDir(files).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
    // A failed save puts nothing in the default folder under HOME either.
    QCOMPARE(
        QDir(home.filePath(QStringLiteral("Quorilex"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList());
    if (place == QLatin1String("long name"))
        QCOMPARE(readAll(path), old);
}

void TestSaving::folderThatCannotBeCreated() {
    FakePlatform platform;
    Form1 form(platform);
    showView(form, QStringLiteral("record"));
    const QString folder = home.filePath(QStringLiteral("Quorilex"));
    // A plain file at the default folder's path makes creating the folder impossible.
    writeFile(folder, "a file where the folder should be");
    const QString path = files + QStringLiteral("/elsewhere.txt");
    platform.dialog->script = {DialogAnswer::confirm(path, 1)};

    clickButton(form, QStringLiteral("Button_save"));

    // Exactly one message: the folder problem is reported, and the save to the other folder then
    // succeeds without a second message.
    QCOMPARE(platform.messages.size(), size_t(1));
    const MessageBoxRequest &message = platform.messages[0];
    const QString opening =
        QStringLiteral("The folder %1 cannot be created; choose another folder.\r\n").arg(folder);
    QVERIFY2(message.text.startsWith(opening) && message.text.size() > opening.size(),
             qPrintable(message.text));
    QCOMPARE(message.title, QStringLiteral("Saving Error!"));
    QCOMPARE(message.icon, QMessageBox::Warning);
    QCOMPARE(platform.beeps, 1);
    QVERIFY2(QFileInfo::exists(path), "the dialog still opens, and a file chosen elsewhere is saved");
}

int main(int argc, char **argv) {
    // The default file name follows the system's short date; pin it to one the test can spell.
    qputenv("LC_ALL", "en_US.UTF-8");
    QApplication app(argc, argv);
    TestSaving test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_saving.moc"
