#pragma once

// The network outputs of a run, listening to it: its answers and its link coming up or lost,
// with their times. The MQTT publisher runs on a thread of its own (a slow name look-up or TLS
// handshake never holds up the caller, whose log must not wait for the broker), the metrics
// endpoint and the InfluxDB writer (asynchronous HTTP) on the caller's thread.
//
//     ReadingsPublisher publisher(settings, run); // settings from publishSettings()
//     if (!publisher.start(&error)) ...          // the metrics port may be taken
//     run.takeAnswer(time, readings);            // the run tells the outputs
//     publisher.takeTimeout();                   // a request the meter did not answer
//     publisher.finish();                        // at the end; finished() follows

#include "publish/Discovery.h"
#include "publish/MeterMetrics.h"
#include "publish/PublishSettings.h"
#include "readings/RunReadings.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

class InfluxWriter;
class MetricsServer;
class MqttPublisher;

class ReadingsPublisher : public QObject {
    Q_OBJECT
public:
    // Listens to `run`, which must outlive it.
    ReadingsPublisher(PublishSettings settings, const RunReadings &run, DeviceInfo device = {},
                      QObject *parent = nullptr);
    // Without finish(), the broker is left to say "offline" through the will.
    ~ReadingsPublisher() override;

    // Listens for scrapes and starts connecting to the broker. False, with the reason, when the
    // metrics endpoint cannot listen.
    bool start(QString *error);
    // The port scrapes are served on, once started.
    std::optional<uint16_t> metricsPort() const { return servedPort; }
    // What a server sharing its port with the page answers scrapes from.
    const MeterMetrics &meterMetrics() const { return metrics; }

    // A request the meter did not answer, counted whether or not the link was up.
    void takeTimeout();
    // Sends what waits for the broker and InfluxDB (a few seconds at most), says "offline" and
    // disconnects.
    void finish();

signals:
    // For the user: the broker reached, lost, refusing; state messages dropped.
    void notice(const QString &text);
    void finished();

private:
    void takeAnswer(const QDateTime &time, const std::vector<Reading> &readings);
    void takeLink(bool up);
    void toMqtt(std::function<void(MqttPublisher &)> action);
    void stopMqttThread();
    // One output more has finished; finished() once all have.
    void outputFinished();

    PublishSettings settings;
    DeviceInfo device;
    MeterMetrics metrics;
    std::unique_ptr<MetricsServer> metricsServer;
    std::optional<uint16_t> servedPort;
    QThread mqttThread;
    QObject *mqttContext = nullptr; // lives on mqttThread, which runs what toMqtt() hands it
    MqttPublisher *mqtt = nullptr;  // made, used and deleted on mqttThread only
    std::unique_ptr<InfluxWriter> influx;
    int unfinishedOutputs = 0;
};
