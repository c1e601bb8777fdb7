// Times the meter link with Qt's serial port and timers:
//   download --runs N    the engine's record download against the wire time of its frames
//                        (simulator on POWERCLAMP_COM1, started paced with the 8-byte count by
//                        run-link-bench.sh); download-window the same through the window's Read;
//   realtime --samples N the delay from the last byte of a realtime answer to the captions changing
//                        (an in-process paced meter, which notes when it wrote that byte);
//   ports --lookups N    a warm look-up of a port number in the session's port table, and a read
//                        of the system's port list.
// The window is met as its user meets it: its controls found by name, clicked; nothing else of it
// is reached.
#include "PacedMeter.h"

#include "app/Form1.h"
#include "app/QtPlatform.h"
#include "link/MeterEngine.h"
#include "link/PortNames.h"
#include "link/QtLinkPlatform.h"
#include "link/TimerControl.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QSerialPortInfo>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double ByteTimeMs = 10.0 * 1000.0 / 9600.0;

// Keeps every port the window could probe besides COM1 away from real devices.
PortDevices otherPortsNowhere() {
    PortDevices devices;
    for (int port = 2; port <= 16; ++port)
        devices[port] = QStringLiteral("/nonexistent/powerclamp-linkbench");
    return devices;
}

// Runs the event loop until `done` holds or `timeoutMs` passes; false on time-out. The condition is
// looked at every 20 ms, so the loop sleeps like the program's own; figures are stamped where they happen.
bool runUntil(const std::function<bool()> &done, int timeoutMs) {
    QEventLoop loop;
    QTimer check;
    bool timedOut = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (done())
        return true;
    check.start(20);
    loop.exec();
    return !timedOut || done();
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5));
    return values[index];
}

double median(const std::vector<double> &values) {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

// Notes when the delivery of each timer event and of each socket-notifier event (the port's receive
// notification) starts, before any handler runs, and lets a probe look at the program right after
// the handlers of a receive notification have returned.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    int64_t lastTimerEventNs = 0;
    // The last tick of a 30 ms timer: Read's wait for a free link is the program's only one.
    int64_t lastReadTickNs = 0;
    int64_t lastSocketEventNs = 0;
    // Called after every receive notification with the moment its delivery began.
    std::function<void(int64_t deliveredNs)> afterSocketEvent;

    bool notify(QObject *receiver, QEvent *event) override {
        if (event->type() == QEvent::Timer) {
            lastTimerEventNs = monotonicNs();
            if (const auto *timer = qobject_cast<QTimer *>(receiver); timer && timer->interval() == 30)
                lastReadTickNs = lastTimerEventNs;
            return QApplication::notify(receiver, event);
        }
        if (event->type() != QEvent::SockAct)
            return QApplication::notify(receiver, event);
        const int64_t delivered = lastSocketEventNs = monotonicNs();
        const bool handled = QApplication::notify(receiver, event);
        if (afterSocketEvent)
            afterSocketEvent(delivered);
        return handled;
    }
};

TimedApplication &timedApp() {
    return *static_cast<TimedApplication *>(qApp);
}

// The window's control of that name; the benchmark stops if there is none.
template <class Control> Control &named(const QWidget &window, const char *name) {
    auto *found = window.findChild<Control *>(QLatin1String(name));
    if (!found) {
        std::fprintf(stderr, "linkbench: the window has no control named %s\n", name);
        std::exit(1);
    }
    return *found;
}

// Found, and discovery over: "Connected" shown and File, Read offered.
bool waitForConnection(const QWidget &window) {
    const QLabel &status = named<QLabel>(window, "Lab_rtsta");
    const bool connected = runUntil(
        [&] {
            return status.text() == QLatin1String("Connected") &&
                   window.findChild<QAction *>(QStringLiteral("menuread"))->isEnabled();
        },
        15000);
    if (!connected)
        std::fprintf(stderr, "linkbench: the meter was not found on COM1\n");
    return connected;
}

// Bytes on the line, both directions, for a download of `records` records with the count in its
// 8-byte form.
int downloadWireBytes(int records) {
    int total = 6 + 8;
    for (int first = 0; first < records; first += 3)
        total += 10 + 6 + 32 * std::min(3, records - first);
    return total;
}

// What the runs of a download mode measured, and its summary lines.
struct DownloadFigures {
    explicit DownloadFigures(int records) {
        const int wireBytes = downloadWireBytes(records);
        wireMs = wireBytes * ByteTimeMs;
        std::printf("download: %d records, %d bytes on the line, wire time %.1f ms\n", records, wireBytes,
                    wireMs);
    }

    double wireMs = 0;
    std::vector<double> totals, ratios, handlers;

    // countHandlerMs: the count request's handler, from its timer event to its return; negative
    // when not known.
    void run(int number, double totalMs, double countHandlerMs) {
        totals.push_back(totalMs);
        ratios.push_back(totalMs / wireMs);
        char handler[64] = "";
        if (countHandlerMs >= 0)
            std::snprintf(handler, sizeof handler, " (count request handler took %.2f ms)", countHandlerMs);
        std::printf("run %d: %.1f ms%s, ratio to wire time %.4f, overhead %.1f ms\n", number, totalMs,
                    handler, totalMs / wireMs, totalMs - wireMs);
    }
    void summary() const {
        if (!handlers.empty())
            std::printf("download: block answer's receive handler, notification -> return, median %.3f ms, "
                        "90%% %.3f ms, max %.3f ms over %zu answers\n",
                        median(handlers), percentile(handlers, 0.9),
                        *std::max_element(handlers.begin(), handlers.end()), handlers.size());
        std::printf(
            "download summary: time median %.1f ms max %.1f ms; wire %.1f ms; ratio median %.4f max %.4f "
            "(goal <= 1.02)\n",
            median(totals), *std::max_element(totals.begin(), totals.end()), wireMs, median(ratios),
            *std::max_element(ratios.begin(), ratios.end()));
    }
};

// Times `runs` downloads of `expectedRecords` records by the engine alone.
int downloadByEngine(MeterEngine &engine, int runs, int expectedRecords) {
    TimedApplication &app = timedApp();
    const bool found =
        runUntil([&] { return engine.meterFound() && engine.phase() == LinkPhase::Polling; }, 15000);
    if (!found) {
        std::fprintf(stderr, "linkbench: the meter was not found on COM1\n");
        return 1;
    }

    int64_t requestTimerEvent = 0, requestSent = 0, finished = 0;
    bool running = false, timedOut = false, blockTaken = false;
    int told = 0;
    // Connected after the engine's own handlers, so these run right after them.
    QObject::connect(engine.Timer_read.get(), &TimerControl::Timer, [&] {
        if (running && requestSent == 0 && !engine.Timer_read->Enabled()) {
            requestTimerEvent = app.lastTimerEventNs; // the count request is written in this handler
            requestSent = monotonicNs();
        }
    });
    QObject::connect(&engine, &MeterEngine::recordCount, [&](int16_t total) { told = total; });
    QObject::connect(&engine, &MeterEngine::recordBlock, [&] { blockTaken = true; });
    QObject::connect(&engine, &MeterEngine::downloadEnded, [&] {
        if (running)
            finished = monotonicNs();
    });
    DownloadFigures figures(expectedRecords);
    // The receive handler of each block answer writes the next request before the listeners take
    // the block; this is its whole time, from the port's notification to its return.
    app.afterSocketEvent = [&](int64_t deliveredNs) {
        if (running && blockTaken && finished == 0)
            figures.handlers.push_back(double(monotonicNs() - deliveredNs) / 1e6);
        blockTaken = false;
    };
    QObject::connect(engine.Timer_timeout.get(), &TimerControl::Timer, [&] { timedOut = running; });

    for (int run = 1; run <= runs; ++run) {
        runUntil([] { return false; }, 1000); // a few polls in between, as after a user's pause
        requestTimerEvent = requestSent = finished = 0;
        told = 0;
        timedOut = false;
        running = true;
        engine.startDownload();
        const bool ended = runUntil([&] { return finished != 0 || timedOut; }, 60000);
        running = false;
        if (!ended || timedOut || told != expectedRecords) {
            std::fprintf(stderr, "linkbench: run %d failed (ended %d, time-out %d, records %d)\n", run, ended,
                         timedOut, told);
            return 1;
        }
        figures.run(run, double(finished - requestTimerEvent) / 1e6,
                    double(requestSent - requestTimerEvent) / 1e6);
    }
    figures.summary();
    return 0;
}

// A left click on tab `tab` (1 Realtime, 2 Record) of the window's tab strip, as the user gives it.
void clickTab(QWidget &window, int tab) {
    QTabBar &bar = *named<QWidget>(window, "TabStrip1").findChild<QTabBar *>();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(tab - 1).center());
}

// The same through the window: Read clicked in the Record view. The count request goes out on the
// first tick of Read's 30 ms wait that finds the link free; the end is the tab strip coming back,
// which the window's listener of the download's end does. A block answer's handler is one in
// which the grid grew.
int downloadThroughWindow(QWidget &window, int runs, int expectedRecords) {
    TimedApplication &app = timedApp();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !waitForConnection(window))
        return 1;
    clickTab(window, 2);
    QWidget &tabs = named<QWidget>(window, "TabStrip1");
    QToolButton &read = named<QToolButton>(window, "Button_read");
    const QTableWidget &grid = named<QTableWidget>(window, "DataGrid");
    const QProgressBar &progress = named<QProgressBar>(window, "Progress_read");
    const QLabel &status = named<QLabel>(window, "Lab_rtsta");
    const QLabel &unread = named<QLabel>(window, "StatusBar1Unread");

    bool running = false;
    int64_t finished = 0;
    DownloadFigures figures(expectedRecords);
    struct TabsBack final : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::EnabledChange && static_cast<QWidget *>(watched)->isEnabled())
                seen();
            return false;
        }
    } tabsBack;
    tabsBack.seen = [&] {
        if (running && finished == 0)
            finished = monotonicNs();
    };
    tabs.installEventFilter(&tabsBack);
    int rowsBefore = 0;
    app.afterSocketEvent = [&](int64_t deliveredNs) {
        if (running && finished == 0 && grid.rowCount() != rowsBefore)
            figures.handlers.push_back(double(monotonicNs() - deliveredNs) / 1e6);
        rowsBefore = grid.rowCount();
    };

    for (int run = 1; run <= runs; ++run) {
        runUntil([] { return false; }, 1000); // a few polls in between, as after a user's pause
        // Read just after a poll's answer, so no poll delays the count request.
        const int64_t lastHeard = app.lastSocketEventNs;
        runUntil([&] { return app.lastSocketEventNs != lastHeard; }, 3000);
        runUntil([] { return false; }, 100);
        finished = 0;
        app.lastReadTickNs = 0;
        rowsBefore = grid.rowCount();
        running = true;
        if (!read.isEnabled()) {
            std::fprintf(stderr, "linkbench: Read is not available\n");
            return 1;
        }
        read.click();
        const bool ended = runUntil([&] { return finished != 0; }, 60000);
        running = false;
        const bool complete = status.text() == QLatin1String("Connected") && unread.isHidden() &&
                              progress.maximum() == expectedRecords && grid.rowCount() == 2 * expectedRecords;
        if (!ended || !complete || app.lastReadTickNs == 0) {
            std::fprintf(stderr, "linkbench: run %d failed (ended %d, complete %d)\n", run, ended, complete);
            return 1;
        }
        // The wait's last tick wrote the count request: the timer stops with it.
        figures.run(run, double(finished - app.lastReadTickNs) / 1e6, -1);
    }
    figures.summary();
    return 0;
}

// Notes the first paint of a label after its caption changed.
class PaintClock final : public QObject {
public:
    int64_t paintedNs = 0;
    bool armed = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (armed && event->type() == QEvent::Paint) {
            paintedNs = monotonicNs();
            armed = false;
        }
        return false;
    }
};

int realtime(int samples) {
    PacedMeter meter(std::size_t(samples) + 64);
    if (!meter.isValid()) {
        std::fprintf(stderr, "linkbench: no pseudo-terminal\n");
        return 1;
    }
    PortDevices devices = otherPortsNowhere();
    devices[1] = QString::fromStdString(meter.portPath());
    const std::unique_ptr<PortNumbering> numbering = portNumberingForThisRun(devices);
    QtPlatform platform(*numbering);
    Form1 window(platform);
    window.show();
    if (!waitForConnection(window))
        return 1;

    const QLabel &value = named<QLabel>(window, "Lab_value0");
    std::vector<double> wakeups;
    auto *paint = new PaintClock;
    named<QLabel>(window, "Lab_value0").installEventFilter(paint);
    QString shown = value.text();
    std::vector<double> handled, painted;
    std::size_t changes = 0;
    int64_t changedAt = 0;
    std::size_t pendingPaint = 0;
    // Runs once the handlers of the port's receive notification have returned: the captions are set.
    timedApp().afterSocketEvent = [&](int64_t deliveredNs) {
        const int64_t now = monotonicNs();
        if (value.text() == shown)
            return;
        shown = value.text();
        ++changes;
        // The meter thread stamps its last write a few microseconds after write() returns; wait for it.
        QElapsedTimer wait;
        wait.start();
        while (meter.realtimeAnswers() < changes && wait.elapsed() < 100) {
        }
        if (meter.realtimeAnswers() < changes) {
            std::fprintf(stderr, "linkbench: captions changed without a realtime answer\n");
            return;
        }
        const int64_t lastByte = meter.lastByteWritten(changes - 1);
        handled.push_back(double(now - lastByte) / 1e6);
        wakeups.push_back(double(deliveredNs - lastByte) / 1e6);
        changedAt = lastByte;
        pendingPaint = changes;
        paint->paintedNs = 0;
        paint->armed = true;
    };
    runUntil(
        [&] {
            if (pendingPaint != 0 && paint->paintedNs != 0) {
                painted.push_back(double(paint->paintedNs - changedAt) / 1e6);
                pendingPaint = 0;
            }
            return handled.size() >= std::size_t(samples) && pendingPaint == 0;
        },
        samples * 1500 + 10000);
    if (handled.empty()) {
        std::fprintf(stderr, "linkbench: no realtime answer was shown\n");
        return 1;
    }
    std::printf(
        "realtime: %zu answers; last byte written -> captions set: median %.3f ms, 90%% %.3f ms, max %.3f ms "
        "(goal median <= 2 ms)\n",
        handled.size(), median(handled), percentile(handled, 0.9),
        *std::max_element(handled.begin(), handled.end()));
    std::printf("realtime: of which last byte written -> receive notification delivered: median %.3f ms, "
                "max %.3f ms\n",
                median(wakeups), *std::max_element(wakeups.begin(), wakeups.end()));
    if (!painted.empty())
        std::printf(
            "realtime: last byte written -> value label painted: median %.3f ms, 90%% %.3f ms, max %.3f ms\n",
            median(painted), percentile(painted, 0.9), *std::max_element(painted.begin(), painted.end()));
    return 0;
}

// Port 1 goes through the session's port table; nothing is opened.
int ports(int lookups) {
    QElapsedTimer clock;
    PortNumbering numbering(otherPortsNowhere(), systemSerialPorts, [&clock] { return clock.elapsed(); });
    clock.start();
    const QString first = numbering.device(1);
    const double coldMs = double(clock.nsecsElapsed()) / 1e6;
    std::vector<double> warm;
    for (int lookup = 0; lookup < lookups; ++lookup) {
        clock.restart();
        if (numbering.device(1) != first)
            return 1;
        warm.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::vector<double> reads;
    for (int read = 0; read < 50; ++read) {
        clock.restart();
        QSerialPortInfo::availablePorts();
        reads.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("ports: COM1 is %s; first look-up (reads the list) %.3f ms\n",
                first.isEmpty() ? "(no device)" : qPrintable(first), coldMs);
    std::printf("ports: warm look-up median %.5f ms, max %.5f ms over %d (goal <= 0.05 ms)\n", median(warm),
                *std::max_element(warm.begin(), warm.end()), lookups);
    std::printf("ports: list read median %.3f ms, max %.3f ms over %zu\n", median(reads),
                *std::max_element(reads.begin(), reads.end()), reads.size());
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: powerclamp-linkbench download|download-window [--runs N] [--records N]\n"
                         "       powerclamp-linkbench realtime [--samples N]\n"
                         "       powerclamp-linkbench ports [--lookups N]\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    int runs = 5, records = 200, samples = 30, lookups = 10000;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--runs")
            runs = value;
        else if (name == "--records")
            records = value;
        else if (name == "--samples")
            samples = value;
        else if (name == "--lookups")
            lookups = value;
        else
            return usage();
    }
    if (runs < 1 || records < 1 || samples < 1 || lookups < 1)
        return usage();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TimedApplication application(argc, argv);
    if (mode == "realtime")
        return realtime(samples);
    if (mode == "ports")
        return ports(lookups);
    // COM1 is the meter the script names in $POWERCLAMP_COM1.
    const std::unique_ptr<PortNumbering> numbering = portNumberingForThisRun(otherPortsNowhere());
    if (mode == "download") {
        // The engine alone, its records kept by a listener as the headless download keeps them.
        QtLinkPlatform platform(*numbering);
        MeterEngine engine(platform);
        std::vector<ReadingBlocks> kept;
        QObject::connect(&engine, &MeterEngine::recordBlock,
                         [&kept](int16_t, const std::vector<ReadingBlocks> &block) {
                             kept.insert(kept.end(), block.begin(), block.end());
                         });
        engine.start();
        engine.setRealtimeView(false);
        return downloadByEngine(engine, runs, records);
    }
    if (mode != "download-window")
        return usage();
    // The same through the window, which fills its grid with every block.
    QtPlatform platform(*numbering);
    Form1 window(platform);
    return downloadThroughWindow(window, runs, records);
}
