/*
 * Declares the publishing command-line options and turns their parsed values into PublishSettings.
 * publishSettings checks the meter name, then builds each of the MQTT, InfluxDB, metrics and page
 * groups only when its main option is set, and rejects any dependent option given without it. Each
 * builder stops at the first problem, returning nothing with a message in `error`, and
 * publishSettings stops with it. Shared helpers parse host and port forms, check topic prefixes,
 * and read secrets from the first line of a file so they stay off the command line.
 * addPublishOptions must run on the parser before it parses, and the same name constants serve
 * both declaration and lookup.
 */
#include "publish/PublishOptions.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// Used when --mqtt names no port.
constexpr uint16_t DefaultMqttPort = 1883;

// Each option name is used both in addPublishOptions and in the isSet/value lookups, so one
// constant keeps them in step.
const QString Mqtt = QStringLiteral("mqtt");
const QString MqttUser = QStringLiteral("mqtt-user");
const QString MqttPasswordFile = QStringLiteral("mqtt-password-file");
const QString MqttCa = QStringLiteral("mqtt-ca");
const QString MqttPrefix = QStringLiteral("mqtt-prefix");
const QString Name = QStringLiteral("name");
const QString HaPrefix = QStringLiteral("ha-prefix");
const QString Metrics = QStringLiteral("metrics");
const QString Http = QStringLiteral("http");
const QString HttpUser = QStringLiteral("http-user");
const QString HttpPasswordFile = QStringLiteral("http-password-file");
const QString HttpCert = QStringLiteral("http-cert");
const QString HttpKey = QStringLiteral("http-key");
const QString Influx = QStringLiteral("influx");
const QString InfluxUser = QStringLiteral("influx-user");
const QString InfluxPasswordFile = QStringLiteral("influx-password-file");

// `port` is empty when the text gave none, letting mqttSettings apply a default and listenAddress
// require one.
struct HostAndPort {
    QString host;
    std::optional<uint16_t> port;
};

std::optional<uint16_t> portNumber(const QString &text) {
    // At most five digits pass, so toUInt cannot overflow. "0" and "70000" pass the pattern but
    // fail the range, "+80" and " 80" fail the pattern, and "08080" is read as 8080.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const uint number = text.toUInt();
    if (number < 1 || number > 65535)
        return std::nullopt;
    return uint16_t(number);
}

// "HOST", "HOST:PORT", "[IPV6]" or "[IPV6]:PORT"; nothing for another form or a port that is
// not 1 to 65535.
std::optional<HostAndPort> splitHostAndPort(const QString &text) {
    // A bracketed part holding anything but ']', or a host with no ':', bracket or whitespace,
    // then an optional ":digits". "broker.local:1883" gives host broker.local and port 1883;
    // "[::1]" gives host ::1 with no port; a bare "::1" fails because an unbracketed host cannot
    // hold ':'. The host is not checked as an address here.
    static const QRegularExpression form(
        QStringLiteral("^(?:\\[(?<v6>[^\\]]+)\\]|(?<host>[^:\\[\\]\\s]+))(?::(?<port>[0-9]+))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    HostAndPort result{match.hasCaptured(u"v6") ? match.captured(u"v6") : match.captured(u"host"),
                       std::nullopt};
    if (match.hasCaptured(u"port")) {
        // The pattern accepts any number of port digits; portNumber then rejects the whole text
        // for ":0", ":65536" or more than five digits.
        result.port = portNumber(match.captured(u"port"));
        if (!result.port)
            return std::nullopt;
    }
    return result;
}

QString topicProblem(const QString &option, const QString &topic) {
    // '+' and '#' are MQTT wildcards and NUL is not allowed in topics. An empty topic passes both
    // checks, so an empty --ha-prefix is accepted, while mqttSettings rejects an empty
    // --mqtt-prefix itself.
    if (topic.contains(u'+') || topic.contains(u'#') || topic.contains(QChar(0)))
        return QStringLiteral("--%1 '%2' must not hold '+', '#' or a NUL").arg(option, topic);
    if (topic.startsWith(u'/') || topic.endsWith(u'/') || topic.contains(QStringLiteral("//")))
        return QStringLiteral("--%1 '%2' must not begin or end with '/' or hold '//'").arg(option, topic);
    return {};
}

// `what`: "MQTT password", "InfluxDB password or token".
std::optional<QByteArray> readPassword(const QString &path, const QString &what, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the %1 file %2: %3").arg(what, path, file.errorString());
        return std::nullopt;
    }
    // The first line, without its line end.
    QByteArray password = file.readLine();
    // Strips any run of line ends, so "secret\r\n" gives "secret". An empty file or first line
    // gives an empty password: pageSettings rejects it, while the MQTT and InfluxDB settings keep
    // it.
    while (password.endsWith('\n') || password.endsWith('\r'))
        password.chop(1);
    return password;
}

std::optional<MqttSettings> mqttSettings(const QCommandLineParser &parser, QString *error) {
    MqttSettings mqtt;
    const QString broker = parser.value(Mqtt);
    const std::optional<HostAndPort> address = splitHostAndPort(broker);
    if (!address) {
        *error = QStringLiteral("--mqtt wants HOST[:PORT] with a port from 1 to 65535, for example "
                                "--mqtt broker.local:1883, not '%1'")
                     .arg(broker);
        return std::nullopt;
    }
    mqtt.host = address->host;
    // "broker.local" gives port 1883; "broker.local:8883" keeps 8883.
    mqtt.port = address->port.value_or(DefaultMqttPort);
    if (parser.isSet(MqttUser)) {
        mqtt.user = parser.value(MqttUser);
        if (mqtt.user.isEmpty()) {
            *error = QStringLiteral("--mqtt-user names no user");
            return std::nullopt;
        }
    }
    if (parser.isSet(MqttPasswordFile)) {
        // mqtt.user is still empty here unless --mqtt-user was given, so a password file alone is
        // refused.
        if (mqtt.user.isEmpty()) {
            *error = QStringLiteral("--mqtt-password-file needs --mqtt-user");
            return std::nullopt;
        }
        const std::optional<QByteArray> password =
            readPassword(parser.value(MqttPasswordFile), QStringLiteral("MQTT password"), error);
        if (!password)
            return std::nullopt;
        mqtt.password = *password;
    }
    if (parser.isSet(MqttCa)) {
        mqtt.caFile = parser.value(MqttCa);
        // The CA file is only opened to check it can be read; just its path is stored.
        QFile ca(mqtt.caFile);
        if (!ca.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the CA file %1: %2").arg(mqtt.caFile, ca.errorString());
            return std::nullopt;
        }
    }
    if (parser.isSet(MqttPrefix)) {
        mqtt.topicPrefix = parser.value(MqttPrefix);
        if (mqtt.topicPrefix.isEmpty()) {
            *error = QStringLiteral("--mqtt-prefix must not be empty");
            return std::nullopt;
        }
        // The prefix is checked with the same rules as --ha-prefix, after emptiness is refused on
        // its own.
        if (const QString problem = topicProblem(MqttPrefix, mqtt.topicPrefix); !problem.isEmpty()) {
            *error = problem;
            return std::nullopt;
        }
    }
    if (parser.isSet(HaPrefix)) {
        mqtt.discoveryPrefix = parser.value(HaPrefix);
        if (const QString problem = topicProblem(HaPrefix, mqtt.discoveryPrefix); !problem.isEmpty()) {
            *error = problem;
            return std::nullopt;
        }
    }
    return mqtt;
}

// Defaults to the loopback address, so a bare port listens only locally.
struct ListenAddress {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    uint16_t port = 0;
};

// "PORT" on the loopback address, or "ADDRESS:PORT" (an IPv6 address in brackets).
std::optional<ListenAddress> listenAddress(const QString &option, const QString &text, const QString &example,
                                           QString *error) {
    ListenAddress listen;
    if (const std::optional<uint16_t> port = portNumber(text)) {
        listen.port = *port;
        return listen;
    }
    const std::optional<HostAndPort> address = splitHostAndPort(text);
    if (address && address->port && listen.address.setAddress(address->host)) {
        listen.port = *address->port;
        return listen;
    }
    *error = QStringLiteral("--%1 wants [ADDRESS:]PORT with an IP address and a port from 1 to 65535, "
                            "for example --%1 %2 or --%1 0.0.0.0:%2, not '%3'")
                 .arg(option, example, text);
    return std::nullopt;
}

std::optional<MetricsSettings> metricsSettings(const QString &text, QString *error) {
    const std::optional<ListenAddress> listen = listenAddress(Metrics, text, QStringLiteral("9100"), error);
    if (!listen)
        return std::nullopt;
    MetricsSettings metrics;
    metrics.address = listen->address;
    metrics.port = listen->port;
    return metrics;
}

std::optional<PageSettings> pageSettings(const QCommandLineParser &parser, QString *error) {
    const std::optional<ListenAddress> listen =
        listenAddress(Http, parser.value(Http), QStringLiteral("8080"), error);
    if (!listen)
        return std::nullopt;
    PageSettings page;
    page.address = listen->address;
    page.port = listen->port;
    // Both or neither: a user without a password file, or the reverse, is refused.
    if (parser.isSet(HttpUser) != parser.isSet(HttpPasswordFile)) {
        *error = QStringLiteral("--http-user and --http-password-file go together");
        return std::nullopt;
    }
    if (parser.isSet(HttpUser)) {
        page.user = parser.value(HttpUser);
        // Basic authentication joins user and password with ':', so a name holding ':' could not
        // be split back apart.
        if (page.user.isEmpty() || page.user.contains(u':')) {
            *error = QStringLiteral("--http-user wants a name without ':'");
            return std::nullopt;
        }
        const std::optional<QByteArray> password =
            readPassword(parser.value(HttpPasswordFile), QStringLiteral("page password"), error);
        if (!password)
            return std::nullopt;
        if (password->isEmpty()) {
            *error = QStringLiteral("the page password file %1 holds no password")
                         .arg(parser.value(HttpPasswordFile));
            return std::nullopt;
        }
        page.password = *password;
    }
    // When neither is given both fields stay empty, and PageServer treats an empty certFile as
    // plain HTTP.
    if (parser.isSet(HttpCert) != parser.isSet(HttpKey)) {
        *error = QStringLiteral("--http-cert and --http-key go together");
        return std::nullopt;
    }
    page.certFile = parser.value(HttpCert);
    page.keyFile = parser.value(HttpKey);
    return page;
}

std::optional<InfluxSettings> influxSettings(const QCommandLineParser &parser, QString *error) {
    InfluxSettings influx;
    const QString text = parser.value(Influx);
    influx.writeUrl = QUrl(text, QUrl::StrictMode);
    const QUrlQuery query(influx.writeUrl);
    const bool web = influx.writeUrl.scheme() == QLatin1String("http") ||
                     influx.writeUrl.scheme() == QLatin1String("https");
    if (!influx.writeUrl.isValid() || !web || influx.writeUrl.host().isEmpty() ||
        !influx.writeUrl.path().endsWith(QLatin1String("/write")) ||
        query.queryItemValue(QStringLiteral("db")).isEmpty()) {
        *error = QStringLiteral("--influx wants the write endpoint with its database, for example "
                                "--influx http://localhost:8086/write?db=power, not '%1'")
                     .arg(text);
        return std::nullopt;
    }
    // A secret on the command line is seen by every user of the machine.
    if (!influx.writeUrl.userInfo().isEmpty() || query.hasQueryItem(QStringLiteral("p")) ||
        query.hasQueryItem(QStringLiteral("u"))) {
        *error = QStringLiteral("--influx: give the user with --influx-user and the password or token with "
                                "--influx-password-file, not in the URL");
        return std::nullopt;
    }
    if (parser.isSet(InfluxUser)) {
        influx.user = parser.value(InfluxUser);
        if (influx.user.isEmpty()) {
            *error = QStringLiteral("--influx-user names no user");
            return std::nullopt;
        }
    }
    // Allowed without --influx-user: per the option's help, the file then holds a token.
    if (parser.isSet(InfluxPasswordFile)) {
        const std::optional<QByteArray> password = readPassword(
            parser.value(InfluxPasswordFile), QStringLiteral("InfluxDB password or token"), error);
        if (!password)
            return std::nullopt;
        influx.password = *password;
    }
    return influx;
}

} // namespace

void addPublishOptions(QCommandLineParser &parser) {
    // Every option takes a value; its name (NAME, FILE, URL, ...) shows in the help.
    parser.addOptions({
        {Mqtt, QStringLiteral("Publish the readings to the MQTT broker at HOST (port 1883 unless given)."),
         QStringLiteral("HOST[:PORT]")},
        {MqttUser, QStringLiteral("Log in to the broker as NAME."), QStringLiteral("NAME")},
        {MqttPasswordFile, QStringLiteral("Read the broker password from the first line of FILE."),
         QStringLiteral("FILE")},
        {MqttCa,
         QStringLiteral("Connect to the broker over TLS and verify it against the CA certificate in FILE."),
         QStringLiteral("FILE")},
        {MqttPrefix, QStringLiteral("Publish under TOPIC/NAME/ (default: powerclamp)."),
         QStringLiteral("TOPIC")},
        {Name,
         QStringLiteral(
             "The meter's name in topics, in Home Assistant and in metric labels: letters, digits, "
             "'_' and '-' (default: powerclamp)."),
         QStringLiteral("NAME")},
        {HaPrefix,
         QStringLiteral(
             "Home Assistant's discovery prefix (default: homeassistant); '' turns discovery off."),
         QStringLiteral("PREFIX")},
        {Metrics,
         QStringLiteral(
             "Serve Prometheus metrics at http://ADDRESS:PORT/metrics (ADDRESS: 127.0.0.1 unless given)."),
         QStringLiteral("[ADDRESS:]PORT")},
        {Http,
         QStringLiteral("Serve the live page and its JSON API at http://ADDRESS:PORT/ (ADDRESS: 127.0.0.1 "
                        "unless given); the same PORT as --metrics serves both."),
         QStringLiteral("[ADDRESS:]PORT")},
        {HttpUser, QStringLiteral("Ask the page's visitors to log in as NAME."), QStringLiteral("NAME")},
        {HttpPasswordFile, QStringLiteral("Read the page's password from the first line of FILE."),
         QStringLiteral("FILE")},
        {HttpCert, QStringLiteral("Serve the page over HTTPS with the PEM certificate (chain) in FILE."),
         QStringLiteral("FILE")},
        {HttpKey, QStringLiteral("The certificate's PEM private key, without a passphrase."),
         QStringLiteral("FILE")},
        {Influx,
         QStringLiteral("Write the readings to InfluxDB's write endpoint URL, for example "
                        "http://localhost:8086/write?db=power."),
         QStringLiteral("URL")},
        {InfluxUser, QStringLiteral("Log in to InfluxDB as NAME."), QStringLiteral("NAME")},
        {InfluxPasswordFile,
         QStringLiteral(
             "Read the InfluxDB password (with --influx-user) or token (without) from the first line "
             "of FILE."),
         QStringLiteral("FILE")},
    });
}

std::optional<PublishSettings> publishSettings(const QCommandLineParser &parser, QString *error) {
    PublishSettings settings;
    if (parser.isSet(Name)) {
        settings.meterName = parser.value(Name);
        // "kitchen-1" passes; "kitchen meter" and "küche" are refused. When --name is not given,
        // meterName keeps its default from PublishSettings.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]+$"));
        if (!name.match(settings.meterName).hasMatch()) {
            *error = QStringLiteral("--name '%1' may hold only letters, digits, '_' and '-'")
                         .arg(settings.meterName);
            return std::nullopt;
        }
    }
    if (parser.isSet(Mqtt)) {
        settings.mqtt = mqttSettings(parser, error);
        if (!settings.mqtt)
            return std::nullopt;
    } else {
        // Each dependent option is refused without --mqtt, even with a valid value, rather than
        // silently ignored.
        for (const QString &option : {MqttUser, MqttPasswordFile, MqttCa, MqttPrefix, HaPrefix})
            if (parser.isSet(option)) {
                *error = QStringLiteral("--%1 needs --mqtt").arg(option);
                return std::nullopt;
            }
    }
    if (parser.isSet(Influx)) {
        settings.influx = influxSettings(parser, error);
        if (!settings.influx)
            return std::nullopt;
    } else {
        for (const QString &option : {InfluxUser, InfluxPasswordFile})
            if (parser.isSet(option)) {
                *error = QStringLiteral("--%1 needs --influx").arg(option);
                return std::nullopt;
            }
    }
    // Metrics are built before the page because the page check below compares their addresses.
    if (parser.isSet(Metrics)) {
        settings.metrics = metricsSettings(parser.value(Metrics), error);
        if (!settings.metrics)
            return std::nullopt;
    }
    if (parser.isSet(Http)) {
        settings.page = pageSettings(parser, error);
        if (!settings.page)
            return std::nullopt;
        if (settings.metrics && settings.metrics->port == settings.page->port &&
            settings.metrics->address != settings.page->address) {
            *error = QStringLiteral("--metrics and --http share port %1 but name different addresses")
                         .arg(settings.page->port);
            return std::nullopt;
        }
    } else {
        // As with MQTT and InfluxDB, page options without --http are errors rather than ignored.
        for (const QString &option : {HttpUser, HttpPasswordFile, HttpCert, HttpKey})
            if (parser.isSet(option)) {
                *error = QStringLiteral("--%1 needs --http").arg(option);
                return std::nullopt;
            }
    }
    return settings;
}
