/*
 * Runs the script at PARSE_METRICS_PATH under PYTHON3_PATH against this machine's metrics URL on
 * the given port, and parses what it prints as one JSON object; familyNamed then picks an entry
 * out of that object's "families" array by its name.
 */
#include "support/PrometheusScrape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

QJsonObject scrapedByPrometheusClient(uint16_t port, QString *problem, ScrapeFormat format) {
    QStringList arguments{QStringLiteral(PARSE_METRICS_PATH)};
    if (format == ScrapeFormat::OpenMetrics)
        arguments << QStringLiteral("--openmetrics");
    arguments << QStringLiteral("http://127.0.0.1:%1/metrics").arg(QString::number(port));
    QProcess python;
    python.start(QStringLiteral(PYTHON3_PATH), arguments);
    // qWaitFor keeps the event loop turning for up to 20 s, so a server on this thread can still
    // answer; a timeout, a crash or a nonzero exit code gives an empty object.
    if (!QTest::qWaitFor([&] { return python.state() == QProcess::NotRunning; }, 20000) ||
        python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *problem = QStringLiteral("%1 failed (needs python3-prometheus-client): %2")
                       .arg(QStringLiteral(PYTHON3_PATH), QString::fromUtf8(python.readAllStandardError()));
        return {};
    }
    // Output that is not JSON also gives an empty object, and `problem` is left untouched.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QJsonObject familyNamed(const QJsonObject &scrape, const QString &name) {
    for (const QJsonValue &family : scrape.value("families").toArray())
        if (family.toObject().value("name").toString() == name)
            return family.toObject();
    return {};
}
