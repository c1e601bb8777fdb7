/*
 * Times a callback over several runs and prints order statistics of the sorted durations. It also
 * reads one field of the process status file as a number of kilobytes.
 */
#include "support/BenchFigures.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

void reportTimes(const char *what, int runs, const std::function<void()> &once,
                 const std::function<void()> &prepare) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        once();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // After sorting, index size/2 is the median and size*9/10 the 90 % figure: with 10 runs those
    // are the sixth and tenth smallest times. So runs must be at least 1.
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s median %8.3f ms   90%% %8.3f ms   max %8.3f ms   (%d runs)\n", what, ms[ms.size() / 2],
                ms[ms.size() * 9 / 10], ms.back(), runs);
}

long residentKiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').constFirst().toLong();
    return -1;
}
