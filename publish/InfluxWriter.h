#pragma once

// The readings into InfluxDB over HTTP: each answer as line protocol to the write endpoint
// (/write?db=... of 1.x, or 2.x's compatibility endpoint). Answers wait in a bounded queue while
// the server is away and go out in order, in batches, once it is back. Data the server refuses
// (400) is said once with its reason and dropped; the log goes on.

#include "publish/OutageQueue.h"
#include "publish/PublishSettings.h"
#include "publish/PublishedReading.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>

class QNetworkReply;

class InfluxWriter : public QObject {
    Q_OBJECT
public:
    InfluxWriter(InfluxSettings settings, QString meterName, QObject *parent = nullptr);
    ~InfluxWriter() override;

    void takeAnswer(const QDateTime &time, const std::vector<PublishedReading> &readings);
    // Writes what waits (a few seconds at most); finished() follows.
    void finish();

    size_t queuedAnswers() const { return queue.size(); }
    uint64_t droppedAnswers() const { return queue.dropped(); }

signals:
    // Something the user may want to know: the server lost or back, data refused, answers dropped.
    void notice(const QString &text);
    void finished();

private:
    void sendBatch();
    void onReply();
    void acknowledgeBatch();
    void end();

    InfluxSettings settings;
    QString meterName;
    QString server; // the URL as given, for notices
    QNetworkAccessManager network;
    OutageQueue queue;
    QNetworkReply *inFlight = nullptr;
    std::vector<int> batchIds;
    int nextBatchId = 1;
    QTimer retryTimer;
    int failedAttempts = 0;
    QString lastFailure;   // told once, not at every retry
    bool refusing = false; // since the last write the server took: refusals are told once
    uint64_t droppedBeforeOutage = 0;
    bool finishing = false;
    bool ended = false;
    QTimer finishDeadline;
};
