// The publishing options on a command line: what each gives, their defaults, and a clear reason
// for every value that cannot be used.
#include "publish/PublishOptions.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Everything the settings hold, in one line to compare.
QString summary(const PublishSettings &settings) {
    QStringList parts{QStringLiteral("name=") + settings.meterName};
    if (const std::optional<MqttSettings> &mqtt = settings.mqtt)
        parts << QStringLiteral("mqtt=%1:%2 user=%3 password=%4 ca=%5 prefix=%6 ha=%7")
                     .arg(mqtt->host, QString::number(mqtt->port), mqtt->user,
                          QString::fromUtf8(mqtt->password), QFileInfo(mqtt->caFile).fileName(),
                          mqtt->topicPrefix, mqtt->discoveryPrefix);
    if (const std::optional<MetricsSettings> &metrics = settings.metrics)
        parts << QStringLiteral("metrics=%1 %2")
                     .arg(metrics->address.toString(), QString::number(metrics->port));
    if (const std::optional<InfluxSettings> &influx = settings.influx)
        parts << QStringLiteral("influx=%1 user=%2 password=%3")
                     .arg(influx->writeUrl.toString(), influx->user, QString::fromUtf8(influx->password));
    if (const std::optional<PageSettings> &page = settings.page)
        parts << QStringLiteral("page=%1 %2 user=%3 password=%4 cert=%5 key=%6")
                     .arg(page->address.toString(), QString::number(page->port), page->user,
                          QString::fromUtf8(page->password), QFileInfo(page->certFile).fileName(),
                          QFileInfo(page->keyFile).fileName());
    return parts.join(u' ');
}

} // namespace

class TestPublishOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void settings_data();
    void settings();

private:
    QTemporaryDir files;
};

void TestPublishOptions::initTestCase() {
    const auto write = [this](const char *name, const QByteArray &content) {
        QFile file(files.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    };
    write("password", "s3cret\n");
    write("password-crlf", "s3 cret\r\nnot this line\n");
    write("password-bare", "s3cret");
    write("ca.crt", "-----BEGIN CERTIFICATE-----\n");
    write("empty", "\n");
}

void TestPublishOptions::settings_data() {
    QTest::addColumn<QStringList>("arguments"); // DIR stands for the folder of the test's files
    QTest::addColumn<QString>("expected");      // the summary, or the error's text
    const QString mqttDefaults = QStringLiteral("password= ca= prefix=powerclamp ha=homeassistant");
    QTest::newRow("none: nothing published") << QStringList{} << "name=powerclamp";
    QTest::newRow("a host: the default port")
        << QStringList{"--mqtt", "broker.local"}
        << "name=powerclamp mqtt=broker.local:1883 user= " + mqttDefaults;
    QTest::newRow("a host and port") << QStringList{"--mqtt", "10.0.0.5:8883", "--name", "Bench_2-b"}
                                     << "name=Bench_2-b mqtt=10.0.0.5:8883 user= " + mqttDefaults;
    QTest::newRow("IPv6 in brackets")
        << QStringList{"--mqtt", "[::1]:1884"} << "name=powerclamp mqtt=::1:1884 user= " + mqttDefaults;
    QTest::newRow("everything")
        << QStringList{"--mqtt",
                       "b",
                       "--mqtt-user",
                       "meter",
                       "--mqtt-password-file",
                       "DIR/password",
                       "--mqtt-ca",
                       "DIR/ca.crt",
                       "--mqtt-prefix",
                       "site/floor1",
                       "--ha-prefix",
                       "ha",
                       "--metrics",
                       "9100",
                       "--name",
                       "m1"}
        << "name=m1 mqtt=b:1883 user=meter password=s3cret ca=ca.crt prefix=site/floor1 ha=ha "
           "metrics=127.0.0.1 9100";
    QTest::newRow("password: first line only, line end dropped")
        << QStringList{"--mqtt", "b", "--mqtt-user", "u", "--mqtt-password-file", "DIR/password-crlf"}
        << "name=powerclamp mqtt=b:1883 user=u password=s3 cret ca= prefix=powerclamp ha=homeassistant";
    QTest::newRow("password without a line end")
        << QStringList{"--mqtt", "b", "--mqtt-user", "u", "--mqtt-password-file", "DIR/password-bare"}
        << "name=powerclamp mqtt=b:1883 user=u password=s3cret ca= prefix=powerclamp ha=homeassistant";
    QTest::newRow("discovery off") << QStringList{"--mqtt", "b", "--ha-prefix", ""}
                                   << "name=powerclamp mqtt=b:1883 user= password= ca= prefix=powerclamp ha=";
    QTest::newRow("metrics alone, on every address")
        << QStringList{"--metrics", "0.0.0.0:9100"} << "name=powerclamp metrics=0.0.0.0 9100";
    QTest::newRow("metrics on IPv6") << QStringList{"--metrics", "[::1]:9100"}
                                     << "name=powerclamp metrics=::1 9100";

    QTest::newRow("InfluxDB 1.x with a user")
        << QStringList{"--influx",
                       "http://db.lan:8086/write?db=power",
                       "--influx-user",
                       "logger",
                       "--influx-password-file",
                       "DIR/password",
                       "--name",
                       "b1"}
        << "name=b1 influx=http://db.lan:8086/write?db=power user=logger password=s3cret";
    QTest::newRow("InfluxDB 2.x compatibility with a token")
        << QStringList{"--influx", "https://db.lan/write?db=power&rp=autogen", "--influx-password-file",
                       "DIR/password-bare"}
        << "name=powerclamp influx=https://db.lan/write?db=power&rp=autogen user= password=s3cret";
    QTest::newRow("InfluxDB without a database")
        << QStringList{"--influx", "http://db.lan:8086/write"} << "--influx wants the write endpoint";
    QTest::newRow("InfluxDB not the write endpoint")
        << QStringList{"--influx", "http://db.lan:8086/query?db=power"}
        << "not 'http://db.lan:8086/query?db=power'";
    QTest::newRow("InfluxDB not over HTTP")
        << QStringList{"--influx", "udp://db.lan:8089/write?db=power"} << "--influx wants the write endpoint";
    QTest::newRow("InfluxDB password in the URL")
        << QStringList{"--influx", "http://db.lan:8086/write?db=power&u=a&p=s3cret"} << "not in the URL";
    QTest::newRow("InfluxDB user in the URL")
        << QStringList{"--influx", "http://a:s3cret@db.lan:8086/write?db=power"} << "not in the URL";
    QTest::newRow("InfluxDB password file unreadable")
        << QStringList{"--influx", "http://db.lan:8086/write?db=power", "--influx-password-file",
                       "DIR/missing"}
        << "cannot read the InfluxDB password or token file DIR/missing";
    QTest::newRow("InfluxDB options without --influx")
        << QStringList{"--influx-user", "logger"} << "--influx-user needs --influx";
    QTest::newRow("name with a space") << QStringList{"--name", "my meter"}
                                       << "--name 'my meter' may hold only letters, digits, '_' and '-'";
    QTest::newRow("name with a slash")
        << QStringList{"--name", "a/b"} << "--name 'a/b' may hold only letters, digits, '_' and '-'";
    QTest::newRow("name not ASCII") << QStringList{"--name", "z\u00E4hler"}
                                    << "may hold only letters, digits, '_' and '-'";
    QTest::newRow("empty name") << QStringList{"--name", ""} << "--name '' may hold only";
    QTest::newRow("MQTT port 0") << QStringList{"--mqtt", "b:0"} << "--mqtt wants HOST[:PORT]";
    QTest::newRow("MQTT port too big") << QStringList{"--mqtt", "b:65536"} << "not 'b:65536'";
    QTest::newRow("MQTT port not a number") << QStringList{"--mqtt", "b:x"} << "not 'b:x'";
    QTest::newRow("MQTT without a host") << QStringList{"--mqtt", ":1883"} << "not ':1883'";
    QTest::newRow("IPv6 without brackets") << QStringList{"--mqtt", "::1"} << "not '::1'";
    QTest::newRow("empty MQTT") << QStringList{"--mqtt", ""} << "--mqtt wants HOST[:PORT]";
    QTest::newRow("password file unreadable")
        << QStringList{"--mqtt", "b", "--mqtt-user", "u", "--mqtt-password-file", "DIR/missing"}
        << "cannot read the MQTT password file DIR/missing: ";
    QTest::newRow("password without user")
        << QStringList{"--mqtt", "b", "--mqtt-password-file", "DIR/password"}
        << "--mqtt-password-file needs --mqtt-user";
    QTest::newRow("empty user") << QStringList{"--mqtt", "b", "--mqtt-user", ""}
                                << "--mqtt-user names no user";
    QTest::newRow("CA unreadable") << QStringList{"--mqtt", "b", "--mqtt-ca", "DIR/missing.crt"}
                                   << "cannot read the CA file DIR/missing.crt: ";
    QTest::newRow("prefix with a wildcard") << QStringList{"--mqtt", "b", "--mqtt-prefix", "a/+/b"}
                                            << "--mqtt-prefix 'a/+/b' must not hold '+', '#'";
    QTest::newRow("prefix ending in /") << QStringList{"--mqtt", "b", "--mqtt-prefix", "a/"}
                                        << "--mqtt-prefix 'a/' must not begin or end with '/'";
    QTest::newRow("empty prefix") << QStringList{"--mqtt", "b", "--mqtt-prefix", ""}
                                  << "--mqtt-prefix must not be empty";
    QTest::newRow("discovery prefix with #")
        << QStringList{"--mqtt", "b", "--ha-prefix", "ha/#"} << "--ha-prefix 'ha/#' must not hold";
    QTest::newRow("MQTT options without --mqtt")
        << QStringList{"--mqtt-user", "u"} << "--mqtt-user needs --mqtt";
    QTest::newRow("discovery prefix without --mqtt")
        << QStringList{"--ha-prefix", ""} << "--ha-prefix needs --mqtt";
    QTest::newRow("metrics port 0") << QStringList{"--metrics", "0"} << "--metrics wants [ADDRESS:]PORT";
    QTest::newRow("metrics port too big")
        << QStringList{"--metrics", "127.0.0.1:70000"} << "not '127.0.0.1:70000'";
    QTest::newRow("metrics on a host name")
        << QStringList{"--metrics", "localhost:9100"} << "not 'localhost:9100'";
    QTest::newRow("metrics without a port") << QStringList{"--metrics", "127.0.0.1"} << "not '127.0.0.1'";
    QTest::newRow("page on loopback")
        << QStringList{"--http", "8080"} << "name=powerclamp page=127.0.0.1 8080 user= password= cert= key=";
    QTest::newRow("page everywhere, with password and TLS")
        << QStringList{"--http",       "0.0.0.0:8443", "--http-user",  "viewer",     "--http-password-file",
                       "DIR/password", "--http-cert",  "DIR/page.pem", "--http-key", "DIR/page.key"}
        << "name=powerclamp page=0.0.0.0 8443 user=viewer password=s3cret cert=page.pem key=page.key";
    QTest::newRow("page and metrics share a port")
        << QStringList{"--http", "9100", "--metrics", "9100"}
        << "name=powerclamp metrics=127.0.0.1 9100 page=127.0.0.1 9100 user= password= cert= key=";
    QTest::newRow("page and metrics share a port on different addresses")
        << QStringList{"--http", "0.0.0.0:9100", "--metrics", "9100"}
        << "--metrics and --http share port 9100 but name different addresses";
    QTest::newRow("page port too big")
        << QStringList{"--http", "70000"}
        << "--http wants [ADDRESS:]PORT with an IP address and a port from 1 to "
           "65535, for example --http 8080 or --http 0.0.0.0:8080, not '70000'";
    QTest::newRow("page user without password") << QStringList{"--http", "8080", "--http-user", "viewer"}
                                                << "--http-user and --http-password-file go together";
    QTest::newRow("page user with a colon")
        << QStringList{"--http", "8080", "--http-user", "a:b", "--http-password-file", "DIR/password"}
        << "--http-user wants a name without ':'";
    QTest::newRow("page password unreadable")
        << QStringList{"--http", "8080", "--http-user", "v", "--http-password-file", "DIR/missing"}
        << "cannot read the page password file DIR/missing";
    QTest::newRow("page password empty")
        << QStringList{"--http", "8080", "--http-user", "v", "--http-password-file", "DIR/empty"}
        << "holds no password";
    QTest::newRow("page certificate without key")
        << QStringList{"--http", "8080", "--http-cert", "DIR/page.pem"}
        << "--http-cert and --http-key go together";
    QTest::newRow("page options without --http")
        << QStringList{"--metrics", "9100", "--http-user", "v"} << "--http-user needs --http";
}

void TestPublishOptions::settings() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    for (QString &argument : arguments)
        argument.replace(QLatin1String("DIR"), files.path());
    expected.replace(QLatin1String("DIR"), files.path());
    QCommandLineParser parser;
    addPublishOptions(parser);
    QVERIFY2(parser.parse(QStringList{"powerclamp-cli"} + arguments), qPrintable(parser.errorText()));
    QString error;
    const std::optional<PublishSettings> settings = publishSettings(parser, &error);
    if (settings) {
        QVERIFY(error.isEmpty());
        QCOMPARE(summary(*settings), expected);
    } else {
        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY2(!error.contains(QLatin1String("s3cret")), qPrintable(error));
    }
}

QTEST_GUILESS_MAIN(TestPublishOptions)
#include "tst_publish_options.moc"
