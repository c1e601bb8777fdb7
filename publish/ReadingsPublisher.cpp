/*
 * Sends each answer and link change of a run to whichever of the metrics, InfluxDB and MQTT
 * outputs the settings enable. Metrics and InfluxDB are called directly on this thread. MQTT work
 * is queued as lambdas to a context object living on mqttThread, which also creates the
 * MqttPublisher and deletes it at the end. finish() counts the outputs still busy and emits
 * finished() once each has reported back.
 */
#include "publish/ReadingsPublisher.h"

#include "publish/InfluxWriter.h"
#include "publish/MetricsServer.h"
#include "publish/MqttPublisher.h"

#include <QTimer>

ReadingsPublisher::ReadingsPublisher(PublishSettings settings, const RunReadings &run, DeviceInfo device,
                                     QObject *parent)
    : QObject(parent), settings(std::move(settings)), device(std::move(device)),
      metrics(this->settings.meterName) {
    mqttThread.setObjectName(QStringLiteral("mqtt"));
    connect(&run, &RunReadings::linkUp, this, [this] { takeLink(true); });
    connect(&run, &RunReadings::answered, this, &ReadingsPublisher::takeAnswer);
    connect(&run, &RunReadings::linkLost, this, [this] { takeLink(false); });
}

ReadingsPublisher::~ReadingsPublisher() {
    stopMqttThread();
}

bool ReadingsPublisher::start(QString *error) {
    // Each output is made only once, so calling start() again leaves running outputs alone.
    if (settings.metrics && !metricsServer) {
        metricsServer = std::make_unique<MetricsServer>(metrics);
        servedPort = metricsServer->start(settings.metrics->address, settings.metrics->port, error);
        if (!servedPort)
            return false;
    }
    if (settings.influx && !influx) {
        influx = std::make_unique<InfluxWriter>(*settings.influx, settings.meterName);
        connect(influx.get(), &InfluxWriter::notice, this, &ReadingsPublisher::notice);
        connect(influx.get(), &InfluxWriter::finished, this, &ReadingsPublisher::outputFinished);
    }
    if (settings.mqtt && !mqttContext) {
        // Made without a parent so it can move to mqttThread; the thread's finished signal deletes
        // it there.
        mqttContext = new QObject;
        mqttContext->moveToThread(&mqttThread);
        connect(&mqttThread, &QThread::finished, mqttContext, &QObject::deleteLater);
        mqttThread.start();
        QMetaObject::invokeMethod(
            mqttContext,
            [this, mqttSettings = *settings.mqtt] {
                mqtt = new MqttPublisher(mqttSettings, settings.meterName, device);
                connect(&mqttThread, &QThread::finished, mqtt, &QObject::deleteLater);
                connect(mqtt, &MqttPublisher::notice, this, &ReadingsPublisher::notice);
                // Queued back to this thread. The MQTT thread is stopped, and the publisher
                // deleted, before this output is counted as finished.
                connect(mqtt, &MqttPublisher::finished, this, [this] {
                    stopMqttThread();
                    outputFinished();
                });
                mqtt->start();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void ReadingsPublisher::takeAnswer(const QDateTime &time, const std::vector<Reading> &readings) {
    const std::vector<PublishedReading> published = publishedReadings(readings);
    metrics.takeAnswer(time, published);
    if (influx)
        influx->takeAnswer(time, published);
    // The lambda captures its own copy of the readings, since it runs later on the MQTT thread.
    toMqtt([time, published](MqttPublisher &publisher) { publisher.takeAnswer(time, published); });
}

void ReadingsPublisher::takeLink(bool up) {
    metrics.takeLink(up);
    toMqtt([up](MqttPublisher &publisher) { publisher.takeLink(up); });
}

void ReadingsPublisher::takeTimeout() {
    metrics.takeTimeout();
}

void ReadingsPublisher::finish() {
    // A finish already under way is not started again.
    if (unfinishedOutputs > 0)
        return;
    // One for this call, so that an output finishing at once does not end it early.
    unfinishedOutputs = 1;
    if (mqttThread.isRunning()) {
        ++unfinishedOutputs;
        toMqtt([](MqttPublisher &publisher) { publisher.finish(); });
    }
    if (influx) {
        ++unfinishedOutputs;
        influx->finish();
    }
    // Drops the count held for this call from the event loop, so finished() comes only after
    // finish() returns, even with no outputs at all.
    QTimer::singleShot(0, this, &ReadingsPublisher::outputFinished);
}

void ReadingsPublisher::outputFinished() {
    if (--unfinishedOutputs == 0)
        emit finished();
}

void ReadingsPublisher::toMqtt(std::function<void(MqttPublisher &)> action) {
    // Before start(), or once the thread has stopped, MQTT actions are dropped.
    if (!mqttContext || !mqttThread.isRunning())
        return;
    QMetaObject::invokeMethod(
        mqttContext,
        [this, action = std::move(action)] {
            if (mqtt)
                action(*mqtt);
        },
        Qt::QueuedConnection);
}

void ReadingsPublisher::stopMqttThread() {
    mqttThread.quit();
    mqttThread.wait();
    // Both were deleted as the thread ended.
    mqtt = nullptr;
    mqttContext = nullptr;
}
