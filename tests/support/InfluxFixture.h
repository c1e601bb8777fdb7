#pragma once

// A real InfluxDB 1.x server (Debian's influxd) on free loopback ports in a temporary folder,
// with InfluxQL over its HTTP API to read back what was written.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

class InfluxServer {
public:
    InfluxServer();
    ~InfluxServer();

    // Starts the server (on the same ports each time) and waits until it answers /ping; the
    // reason when it does not.
    QString start();
    // SIGTERM; the data stays for the next start.
    void stop();

    uint16_t port() const { return httpPort; }
    QString writeUrl(const QString &database) const;
    // POST /query?db=DATABASE q=STATEMENT; the answer's JSON, or an empty object.
    QJsonObject query(const QString &statement, const QString &database = {}) const;
    // POST /write?db=DATABASE&precision=ms; the HTTP status.
    int write(const QString &database, const QByteArray &lines) const;
    QString log() const;

private:
    QTemporaryDir dir;
    QProcess process;
    uint16_t httpPort = 0;
    uint16_t rpcPort = 0;
};

// The rows of the first series of a query's answer: each row's values in column order.
QList<QJsonArray> seriesRows(const QJsonObject &answer);
