/*
 * Runs the report to its end without the event loop. It finds the named logs, reads them, and says
 * on standard error which names were missing and which files or rows were left out. It then builds
 * the survey report for the chosen span and nominal volts. When the output path is "-", the report
 * goes to standard output as JSON; any other path is a file written by saveSurveyReport.
 */
#include "cli/ReportCommand.h"

#include "Version.h"
#include "output/SurveyDocuments.h"
#include "readings/LoggedReadings.h"
#include "readings/SurveyReport.h"

#include <cstdio>

namespace {

void say(const QString &text) {
    // Each message is prefixed with the program's name and converted to the local encoding.
    std::fputs(QStringLiteral("powerclamp-cli: %1\n").arg(text).toLocal8Bit().constData(), stderr);
}

} // namespace

int runReportCommand(const CliCommandLine &commandLine) {
    QStringList missing;
    const QStringList files = logFilesNamed(commandLine.logNames, missing);
    for (const QString &name : missing)
        say(QStringLiteral("%1: no such log").arg(name));
    const LoggedReadings log = readReadingLogs(files);
    for (const QString &refused : log.refusedFiles)
        say(QStringLiteral("left out %1").arg(refused));
    if (log.rowsLeftOut > 0)
        say(QStringLiteral("%1 rows left out: cut, unreadable, or earlier than a row before them")
                .arg(log.rowsLeftOut));
    // Missing names and left-out files alone do not fail the run; only having no answers at all
    // does.
    if (log.isEmpty()) {
        say(QStringLiteral("no answers in the logs given"));
        return CliRunFailure;
    }
    const SurveyReport report =
        surveyReport(log, commandLine.reportFromMs, commandLine.reportToMs, commandLine.nominalVolts);
    if (commandLine.outputPath == QLatin1String("-")) {
        const QByteArray json = surveyJson(report);
        // Success needs every byte written and the flush to succeed, so a closed pipe counts as a
        // failure.
        const bool written =
            std::fwrite(json.constData(), 1, size_t(json.size()), stdout) == size_t(json.size()) &&
            std::fflush(stdout) == 0;
        if (!written)
            say(QStringLiteral("standard output could not be written"));
        return written ? 0 : CliRunFailure;
    }
    if (const QString failure =
            saveSurveyReport(report, commandLine.outputPath, QStringLiteral(POWERCLAMP_VERSION));
        !failure.isEmpty()) {
        say(QStringLiteral("%1: %2").arg(commandLine.outputPath, failure));
        return CliRunFailure;
    }
    return 0;
}
