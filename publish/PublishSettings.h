#pragma once

// Where the readings go besides the log: an MQTT broker, a Prometheus endpoint, InfluxDB and the live
// page. Plain values, made by the command line and read by the publishers.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <optional>

// Answers kept for a server that is away: an hour's at one a second (the meter answers every
// 1.5 s); beyond it the oldest go first.
inline constexpr size_t OutageAnswers = 3600;

struct MqttSettings {
    QString host;
    uint16_t port = 1883;
    QString user;        // empty: connect without a user name
    QByteArray password; // only with a user; never printed
    QString caFile;      // empty: plain TCP; else TLS, the broker verified against this CA
    QString topicPrefix = QStringLiteral("powerclamp");
    QString discoveryPrefix = QStringLiteral("homeassistant"); // empty: no Home Assistant discovery
    // State messages kept while the broker is away.
    size_t queueCapacity = OutageAnswers;
};

struct InfluxSettings {
    QUrl writeUrl;       // http://host:8086/write?db=power, as given
    QString user;        // empty: no user (a token alone, or no authentication)
    QByteArray password; // a password or a token; never printed
    // Answers kept while the server is away.
    size_t queueCapacity = OutageAnswers;
};

struct MetricsSettings {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    uint16_t port = 0; // 0: any free port
};

// The live page: readings, trend, statistics and alarms for any browser, and their JSON API.
struct PageSettings {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    uint16_t port = 0;   // 0: any free port
    QString user;        // empty: no password asked
    QByteArray password; // only with a user; never printed
    QString certFile;    // empty: plain HTTP; else HTTPS with this certificate and keyFile
    QString keyFile;
};

struct PublishSettings {
    QString meterName = QStringLiteral("powerclamp"); // in topics, in Home Assistant, in metric labels
    std::optional<MqttSettings> mqtt;
    std::optional<MetricsSettings> metrics;
    std::optional<PageSettings> page;
    std::optional<InfluxSettings> influx;
};
