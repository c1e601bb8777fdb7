// Memory of a day of a run: feeds RunReadings the answers of 24 hours at one every 1.5 s (four
// readings each, the link lost once an hour), as `powerclamp-cli log` keeps them, and prints the
// heap and resident memory the run holds. A measuring tool, not a test.

#include "readings/RunReadings.h"

#include <QCoreApplication>
#include <QFile>

#include <malloc.h>

#include <cstdio>

namespace {

constexpr qint64 PollMs = 1500;
constexpr int AnswersADay = int(24 * 3600 * 1000 / PollMs);

// VmRSS or VmHWM of this process in kB.
long statusKb(const QByteArray &field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').front().toLong();
    return -1;
}

size_t heapInUse() {
    return mallinfo2().uordblks;
}

Reading reading(const char *item, const char *unit, double value) {
    Reading made;
    made.item = QString::fromLatin1(item);
    made.unit = QString::fromLatin1(unit);
    made.baseUnit = made.unit;
    made.value = QString::number(value, 'f', 1);
    made.number = BaseNumber{made.value, value};
    return made;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    qint64 nowMs = 0;
    RunReadings run([&nowMs] { return nowMs; });
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const long rssBefore = statusKb("VmRSS");
    const size_t heapBefore = heapInUse();
    for (int answer = 0; answer < AnswersADay; ++answer) {
        nowMs = answer * PollMs;
        const QDateTime time = start.addMSecs(nowMs);
        if (answer % 2400 == 2399) { // an hour
            run.takeLinkLost(time);
            continue;
        }
        const double wave = (answer % 100) / 10.0;
        run.takeAnswer(time, {reading("U1", "V", 230 + wave), reading("I1", "A", 1 + wave),
                              reading("P1", "W", 230 + wave * 10), reading("PF1", "", 0.9)});
    }
    const size_t heap = heapInUse() - heapBefore;
    const size_t kept = run.history().answers().size();
    std::printf("history: %zu answers and marks, %zu bytes each in place (ReadingHistory::Answer)\n", kept,
                sizeof(ReadingHistory::Answer));
    std::printf("heap held by the run: %.2f MB (%.1f bytes an answer)\n", heap / 1e6, double(heap) / kept);
    std::printf("resident: %.1f MB before, %.1f MB after (VmRSS), peak %.1f MB (VmHWM)\n", rssBefore / 1e3,
                statusKb("VmRSS") / 1e3, statusKb("VmHWM") / 1e3);
    return 0;
}
