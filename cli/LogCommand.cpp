/*
 * Runs the unattended log: each realtime answer goes, with the current time, into one RunReadings
 * that the CSV log, the publisher and the page's view are all attached to. The outputs start
 * before the link, and if any of them fails, the command ends with 1. A CSV log that cannot take
 * answers keeps them pending, and a retry timer writes them every 1.5 s while any remain. Ending
 * stops the link, writes what is pending one last time, and waits for the publisher to finish
 * before the exit status is given.
 */
#include "cli/LogCommand.h"

#include "cli/AnswerLines.h"
#include "link/LinkPlatform.h"
#include "link/TimerControl.h"
#include "publish/MetricsServer.h"
#include "publish/PageServer.h"
#include "publish/ReadingsPublisher.h"
#include "publish/RunReadingsView.h"

#include <QStringList>

namespace {
constexpr int RetryIntervalMs = 1500;
}

LogCommand::LogCommand(LinkPlatform &platform, const Console &console, const QString &csvPattern,
                       std::optional<PublishSettings> publish, const std::vector<AlarmLimit> &alarmLimits,
                       size_t pendingBound)
    : MeterCommand(platform, console), csvPattern(csvPattern),
      run([&platform] { return platform.monotonicMs(); }), retry(platform.createTimer()) {
    run.setAlarmLimits(alarmLimits, platform.currentDateTime());
    if (!csvPattern.isEmpty()) {
        // Notices from the CSV log go both to standard error and to the service status.
        csv = std::make_unique<UnattendedLog>(
            csvPattern, [this](const QString &line) { tell(line); }, pendingBound);
        run.setLogSink(csv.get());
    }
    bool metricsShareThePage = false;
    if (publish && publish->page) {
        // The page's settings are taken out so that the publisher, which gets the rest, does not
        // see them.
        pageSettings = std::move(publish->page);
        publish->page.reset();
        runView = std::make_unique<RunReadingsView>(
            run, [&platform] { return platform.monotonicMs(); }, [&platform] { return platform.currentDateTime(); });
        // One port serves both: the page's server answers the scrapes, the publisher listens on none.
        metricsShareThePage = publish->metrics && publish->metrics->port == pageSettings->port;
        // With a shared port, the publisher gets no metrics settings, and the page's server is
        // handed the publisher's metrics instead.
        if (metricsShareThePage)
            publish->metrics.reset();
    }
    if (publish) {
        publisher = std::make_unique<ReadingsPublisher>(std::move(*publish), run);
        if (metricsShareThePage)
            metricsOnPage = std::make_unique<MetricsServer>(publisher->meterMetrics());
        connect(publisher.get(), &ReadingsPublisher::notice, this,
                [this](const QString &text) { tell(text); });
        connect(&engine, &MeterEngine::answerOverdue, publisher.get(), &ReadingsPublisher::takeTimeout);
    }
    retry->setInterval(RetryIntervalMs);
    connect(retry.get(), &TimerControl::Timer, this, [this] {
        // The timer is enabled only by retryWhilePending, which requires a CSV log with pending
        // answers.
        csv->writePending();
        retryWhilePending();
    });
    connect(&engine, &MeterEngine::discoveryEnded, this,
            [this] { tell(QStringLiteral("the meter answers on port %1").arg(engine.port())); });
    connect(&engine, &MeterEngine::realtimeReadings, this, &LogCommand::takeAnswer);
    connect(&engine, &MeterEngine::linkLost, this, &LogCommand::takeLinkLost);
    connect(&run, &RunReadings::linkRegained, this,
            [this] { tell(QStringLiteral("the meter answers again")); });
    connect(&run, &RunReadings::alarmEvents, this, [this](const std::vector<AlarmEvent> &events) {
        for (const AlarmEvent &event : events)
            tell(alarmEventText(event));
    });
    connect(&run, &RunReadings::linkLost, this,
            [this] { tell(QStringLiteral("the meter stopped answering")); });
}

LogCommand::~LogCommand() = default;

void LogCommand::takeAnswer(const ReadingBlocks &blocks) {
    const QDateTime time = platform.currentDateTime();
    // Each answer is stamped with the wall time at which it arrived, and then the timer is set by
    // whether anything is still pending.
    run.takeAnswer(time, presentReadings(blocks));
    retryWhilePending();
}

void LogCommand::takeLinkLost() {
    run.takeLinkLost(platform.currentDateTime());
    retryWhilePending();
}

void LogCommand::retryWhilePending() {
    // The timer stays off while ending, so the last write made in end() is the final one.
    retry->setEnabled(!ending && csv && csv->pending() > 0);
}

void LogCommand::reopen() {
    if (csv)
        csv->reopen();
}

// Starts the CSV log, then the publisher, then the page; the first failure stops the rest and is
// returned.
QString LogCommand::startOutputs() {
    if (csv)
        if (const QString failure = csv->start(platform.currentDateTime()); !failure.isEmpty())
            return failure;
    QString failure;
    if (publisher && !publisher->start(&failure))
        return failure;
    return startPage();
}

QString LogCommand::startPage() {
    if (!pageSettings)
        return {};
    page = std::make_unique<PageServer>(*runView, *pageSettings, metricsOnPage.get());
    QString failure;
    if (!page->start(&failure))
        return failure;
    tell(QStringLiteral("the page is at %1").arg(page->address()));
    // The warning is given only for a page that is reachable beyond loopback and has no user; the
    // log goes on either way.
    if (!pageSettings->address.isLoopback() && pageSettings->user.isEmpty())
        console.say(
            QStringLiteral("the page at %1 asks for no password: anyone who reaches that address sees "
                           "the readings (--http-user and --http-password-file ask for one)")
                .arg(page->address()));
    return {};
}

void LogCommand::start() {
    // A log that cannot begin (a file that cannot be written, a metrics port another program
    // holds) is a mistake to fix now, not a spell to wait out.
    if (const QString failure = startOutputs(); !failure.isEmpty()) {
        console.say(failure);
        finish(1);
        return;
    }
    // The link starts only after every output has started.
    MeterCommand::start();
    // Ready as soon as it logs: the meter may come much later.
    service.ready(outputsText());
}

QString LogCommand::outputsText() const {
    QStringList outputs;
    if (csv)
        outputs << QStringLiteral("logging to %1").arg(csvPattern);
    if (publisher)
        outputs << QStringLiteral("publishing readings");
    if (page)
        outputs << QStringLiteral("serving the page at %1").arg(page->address());
    return outputs.join(QStringLiteral(", "));
}

void LogCommand::tell(const QString &line) {
    console.say(line);
    service.status(line);
}

void LogCommand::end(int signalNumber) {
    // A second signal while ending does nothing, and the first signal decides the status.
    if (ending)
        return;
    const int status = untilEndedStatus(signalNumber);
    ending = true;
    service.stopping();
    stopLink();
    if (csv) {
        retry->setEnabled(false);
        // This is one last try for the pending answers; whatever is still left is counted and
        // reported, not kept.
        csv->writePending();
        if (csv->pending() > 0)
            console.say(QStringLiteral("%1 answers kept in memory could not be written before the end")
                            .arg(csv->pending()));
    }
    if (!publisher) {
        finish(status);
        return;
    }
    // The status is given only once the publisher reports finished.
    connect(publisher.get(), &ReadingsPublisher::finished, this, [this, status] { finish(status); });
    publisher->finish();
}
