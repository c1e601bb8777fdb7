// powerclamp-cli's command line: each command with its options, help and version anywhere, and
// every way a command line can be unusable, each with its reason and the hint that fits.
#include "Version.h"
#include "cli/CliCommandLine.h"

#include <QTest>

using Action = CliCommandLine::Action;
using Command = CliCommandLine::Command;
// Registering these types with the meta-type system lets them serve as QTest column types and
// QFETCH values. The two aliases above register CliCommandLine's nested enums under their short
// names.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(DownloadFormat)
Q_DECLARE_METATYPE(PortDevices)

class CliCommandLineTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs each test slot once per row that its matching _data slot adds. Each row becomes
    // the named case in the test report.
    void commands_data();
    void commands();
    void logOutputs_data();
    void logOutputs();
    void alarmLimits_data();
    void alarmLimits();
    void helpAndVersion_data();
    void helpAndVersion();
    void unusable_data();
    void unusable();
};

// Each row holds the arguments after the program name and the fields parsing must yield. These are
// the command, the JSON flag, the download path and format, the CSV pattern and the port-to-device
// map.
void CliCommandLineTest::commands_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("output");
    QTest::addColumn<DownloadFormat>("format");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<PortDevices>("ports");

    const auto text = DownloadFormat::RecordText;
    QTest::newRow("ports") << QStringList{"ports"} << Command::Ports << false << "" << text << ""
                           << PortDevices{};
    QTest::newRow("read") << QStringList{"read"} << Command::Read << false << "" << text << ""
                          << PortDevices{};
    // Options may come before the command. A --port value N=DEVICE becomes one map entry; here
    // "2=/tmp/meter" becomes {2, "/tmp/meter"}.
    QTest::newRow("read --json, a port before the command")
        << QStringList{"--port", "2=/tmp/meter", "read", "--json"} << Command::Read << true << "" << text
        << "" << PortDevices{{2, "/tmp/meter"}};
    // The --port=VALUE and --port VALUE forms both work, and repeated --port options add up. 16 is
    // the highest port accepted; unusable() shows that 17 is refused.
    QTest::newRow("watch --json, ports after the command")
        << QStringList{"watch", "--port=1=/dev/ttyUSB0", "--json", "--port", "16=/tmp/m"} << Command::Watch
        << true << "" << text << "" << PortDevices{{1, "/dev/ttyUSB0"}, {16, "/tmp/m"}};
    QTest::newRow("download .txt") << QStringList{"download", "--output", "records.txt"} << Command::Download
                                   << false << "records.txt" << text << "" << PortDevices{};
    // The extension is matched without regard to case, so ".XLS" selects Workbook. The path is
    // kept exactly as written.
    QTest::newRow("download -o .XLS")
        << QStringList{"download", "-o", "/tmp/Records.XLS"} << Command::Download << false
        << "/tmp/Records.XLS" << DownloadFormat::Workbook << "" << PortDevices{};
    QTest::newRow("download .xlsx") << QStringList{"download", "--output=r.xlsx"} << Command::Download
                                    << false << "r.xlsx" << DownloadFormat::Workbook << "" << PortDevices{};
    QTest::newRow("download .csv") << QStringList{"download", "--output", "r.csv"} << Command::Download
                                   << false << "r.csv" << DownloadFormat::Csv << "" << PortDevices{};
    // A lone "-" as the output selects CSV on standard output rather than a file.
    QTest::newRow("download -") << QStringList{"download", "--output", "-"} << Command::Download << false
                                << "-" << DownloadFormat::CsvOnStandardOutput << "" << PortDevices{};
    // The %Y, %m and %d fields stay in csvPattern as written. Parsing checks the pattern but does
    // not expand it.
    QTest::newRow("log with date fields")
        << QStringList{"log", "--csv", "/var/lib/powerclamp/readings-%Y-%m-%d.csv", "--port",
                       "1=/dev/ttyUSB0"}
        << Command::Log << false << "" << text << "/var/lib/powerclamp/readings-%Y-%m-%d.csv"
        << PortDevices{{1, "/dev/ttyUSB0"}};
}

void CliCommandLineTest::commands() {
    QFETCH(QStringList, arguments);
    QFETCH(Command, command);
    QFETCH(bool, json);
    QFETCH(QString, output);
    QFETCH(DownloadFormat, format);
    QFETCH(QString, pattern);
    QFETCH(PortDevices, ports);

    // The program name is prepended because the parser reads its input as a full argument vector,
    // with the name first.
    const CliCommandLine parsed = parseCliCommandLine(QStringList{"powerclamp-cli"} + arguments);
    // When parsing did not end in Run, parsed.text holds the message and is printed as the failure
    // reason.
    QVERIFY2(parsed.action == Action::Run, qPrintable(parsed.text));
    QCOMPARE(parsed.command, command);
    QCOMPARE(parsed.json, json);
    QCOMPARE(parsed.outputPath, output);
    // The format is compared only for download. The other rows give the default text format, which
    // this check never reads.
    if (command == Command::Download)
        QCOMPARE(parsed.outputFormat, format);
    QCOMPARE(parsed.csvPattern, pattern);
    QCOMPARE(parsed.portDevices, ports);
}

// Each of the log's outputs alone and together; the network's settings only with --mqtt or --metrics.
void CliCommandLineTest::logOutputs_data() {
    // broker and metricsPort are flattened to a string and an int, so one row can express
    // "absent".
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("broker");  // HOST:PORT, empty without MQTT
    QTest::addColumn<int>("metricsPort"); // -1 without metrics
    QTest::addColumn<QString>("meterName");

    QTest::newRow("csv alone") << QStringList{"--csv", "r.csv"} << "r.csv"
                               << "" << -1 << "";
    // --name with only a CSV output gives no publish settings at all. The row therefore expects an
    // empty meterName, which logOutputs() reads as "publish absent".
    QTest::newRow("csv alone, named as a service instance is")
        << QStringList{"--csv", "r.csv", "--name", "bench"} << "r.csv"
        << "" << -1 << "";
    // A host without a port gets port 1883. Without --name, the meter is named "powerclamp".
    QTest::newRow("mqtt alone") << QStringList{"--mqtt", "broker.local"} << ""
                                << "broker.local:1883" << -1 << "powerclamp";
    QTest::newRow("metrics alone, named") << QStringList{"--metrics", "9101", "--name", "bench"} << ""
                                          << "" << 9101 << "bench";
    // A bracketed IPv6 broker loses its brackets: "[::1]:8883" gives host "::1" and port 8883. For
    // --metrics only the port, 9100, is compared, not the address.
    QTest::newRow("all three") << QStringList{"--csv",     "r-%Y.csv",     "--mqtt", "[::1]:8883",
                                              "--metrics", "0.0.0.0:9100", "--name", "b_1"}
                               << "r-%Y.csv"
                               << "::1:8883" << 9100 << "b_1";
}

void CliCommandLineTest::logOutputs() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, pattern);
    QFETCH(QString, broker);
    QFETCH(int, metricsPort);
    QFETCH(QString, meterName);

    // The "log" command is fixed here, so the rows list only its options.
    const CliCommandLine parsed = parseCliCommandLine(QStringList{"powerclamp-cli", "log"} + arguments);
    QVERIFY2(parsed.action == Action::Run, qPrintable(parsed.text));
    QCOMPARE(parsed.csvPattern, pattern);
    // Publish settings must exist exactly when the row expects a meter name. The rest of the test
    // depends on that.
    QCOMPARE(parsed.publish.has_value(), !meterName.isEmpty());
    if (!parsed.publish)
        return;
    QCOMPARE(parsed.publish->meterName, meterName);
    // The broker is rebuilt as host + ':' + port with no brackets. An IPv6 host therefore reads
    // "::1:8883", matching the row.
    QCOMPARE(parsed.publish->mqtt
                 ? parsed.publish->mqtt->host + u':' + QString::number(parsed.publish->mqtt->port)
                 : QString(),
             broker);
    // Absent metrics read as -1, matching the column's rule.
    QCOMPARE(parsed.publish->metrics ? int(parsed.publish->metrics->port) : -1, metricsPort);
}

// Limits as "item lower upper holdMs", one per item in the order they first appear.
void CliCommandLineTest::alarmLimits_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("limits");

    QTest::newRow("none") << QStringList{"watch"} << QStringList{};
    // "<" sets the item's lower limit and ">" its upper limit; a side not given shows as "-".
    // Without --alarm-hold, the hold is 3000 ms.
    QTest::newRow("watch, two items, the default hold")
        << QStringList{"watch", "--alarm", "U1<207", "--alarm", "I1>16"}
        << QStringList{"U1 207 - 3000", "I1 - 16 3000"};
    // Spaces around ">" are allowed. Two alarms on one item merge into a single limit, listed
    // once. --alarm-hold is in seconds and applies to every alarm wherever it stands: 0.5 s gives
    // 500 ms.
    QTest::newRow("log, both sides of one item, a hold in tenths")
        << QStringList{"log",          "--csv", "r.csv",   "--alarm=U1 > 253",
                       "--alarm-hold", "0.5",   "--alarm", "U1<207"}
        << QStringList{"U1 207 253 500"};
    // A hold of 0 is accepted and kept as 0 ms.
    QTest::newRow("no hold") << QStringList{"log", "--mqtt", "b", "--alarm", "PF<0.85", "--alarm-hold", "0"}
                             << QStringList{"PF 0.85 - 0"};
    // 86400 s is the largest hold accepted and becomes 86400000 ms; unusable() shows 86401
    // refused.
    QTest::newRow("the longest hold, a day")
        << QStringList{"watch", "--alarm", "I1>16", "--alarm-hold", "86400"}
        << QStringList{"I1 - 16 86400000"};
}

void CliCommandLineTest::alarmLimits() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, limits);
    const CliCommandLine parsed = parseCliCommandLine(QStringList{"powerclamp-cli"} + arguments);
    QVERIFY2(parsed.action == Action::Run, qPrintable(parsed.text));
    // QString::number prints 0.85 as "0.85" and 207.0 as "207", so the expected strings need no
    // trailing zeros.
    const auto side = [](const std::optional<double> &value) {
        return value ? QString::number(*value) : QStringLiteral("-");
    };
    QStringList read;
    // The first arg() fills %1 to %3 with the item and its two sides. The second fills %4 with
    // holdMs, giving for example "U1 207 - 3000".
    for (const AlarmLimit &limit : parsed.alarmLimits)
        read << QStringLiteral("%1 %2 %3 %4")
                    .arg(limit.item, side(limit.lower), side(limit.upper))
                    .arg(limit.holdMs);
    QCOMPARE(read, limits);
}

void CliCommandLineTest::helpAndVersion_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("textHolds");

    // Each of these lines must appear in the program-level help, whichever help option asks for
    // it.
    const QStringList commands{"ports",
                               "read [--json]",
                               "watch [--json]",
                               "download --output FILE",
                               "log [--csv PATTERN] [--mqtt HOST] [--metrics PORT] [--http PORT]",
                               "--port <N=DEVICE>"};
    QTest::newRow("--help") << QStringList{"--help"} << Action::PrintHelp
                            << (QStringList{"Usage: powerclamp-cli COMMAND [options]"} + commands);
    QTest::newRow("-h") << QStringList{"-h"} << Action::PrintHelp << commands;
    // POWERCLAMP_VERSION is a string literal joined at compile time. The expected text is the
    // program name, the version and a newline.
    const QString version = QStringLiteral("powerclamp-cli " POWERCLAMP_VERSION "\n");
    QTest::newRow("--version") << QStringList{"--version"} << Action::PrintVersion << QStringList{version};
    QTest::newRow("-v") << QStringList{"-v"} << Action::PrintVersion << QStringList{version};

    // These are the parts that each command's own help text must contain.
    const struct {
        const char *command;
        QStringList holds;
    } commandHelp[] = {
        {"ports", {"Usage: powerclamp-cli ports [options]", "Exit status 0 when a meter answered"}},
        {"read", {"Usage: powerclamp-cli read [--json] [options]", "--json"}},
        {"watch",
         {"Usage: powerclamp-cli watch [--json] [options]", "until interrupted", "--alarm <LIMIT>",
          "--alarm-hold <SECONDS>"}},
        {"download",
         {"Usage: powerclamp-cli download --output FILE [options]", "-o, --output <FILE>", ".xlsx"}},
        {"log",
         {"Usage: powerclamp-cli log [--csv PATTERN] [--mqtt HOST] [--metrics PORT] [--http PORT] [options]",
          "--csv <PATTERN>", "--mqtt <HOST[:PORT]>", "--mqtt-password-file <FILE>", "--ha-prefix <PREFIX>",
          "--metrics <[ADDRESS:]PORT>", "--alarm <LIMIT>", "--alarm-hold <SECONDS>", "SIGHUP"}},
    };
    // Each command gets three rows. After the command, --help must also list the shared --port
    // option. Before the command, --help still selects that command's help. After the command,
    // --version prints the version.
    for (const auto &row : commandHelp) {
        QTest::addRow("%s --help", row.command)
            << QStringList{row.command, "--help"} << Action::PrintHelp << (row.holds + QStringList{"--port"});
        QTest::addRow("--help %s", row.command)
            << QStringList{"--help", row.command} << Action::PrintHelp << row.holds;
        QTest::addRow("%s --version", row.command)
            << QStringList{row.command, "--version"} << Action::PrintVersion << QStringList{version};
    }
    // Help wins even when it comes last, after an output with no known format and port 0. The
    // result is download's help rather than a failure.
    QTest::newRow("help wins over a bad value")
        << QStringList{"download", "--output", "x.pdf", "--port", "0=/x", "-h"} << Action::PrintHelp
        << QStringList{"download --output FILE"};
}

void CliCommandLineTest::helpAndVersion() {
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QStringList, textHolds);
    // A full path is given as the program name. The usage line check in the --help row then shows
    // that the text uses only the base name.
    const CliCommandLine parsed = parseCliCommandLine(QStringList{"/usr/bin/powerclamp-cli"} + arguments);
    QCOMPARE(parsed.action, action);
    // Each part is checked by containment, not equality. A missing part is reported together with
    // the whole text.
    for (const QString &part : textHolds)
        QVERIFY2(parsed.text.contains(part), qPrintable(part + QStringLiteral(" not in:\n") + parsed.text));
}

void CliCommandLineTest::unusable_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    // Each row gives the reason and the help command that the failure message must suggest.
    QTest::addColumn<QString>("hint"); // the help to try: the command's when it is known

    // This is the hint used while no command is known.
    const QString program = QStringLiteral("powerclamp-cli --help");
    QTest::newRow("nothing") << QStringList{} << "no command given" << program;
    QTest::newRow("unknown command") << QStringList{"record"} << "unknown command 'record'" << program;
    QTest::newRow("option only") << QStringList{"--port", "1=/x"} << "no command given" << program;
    // An option that belongs to a command is unknown before that command. The reason's wording and
    // capitals differ from the parser's own messages.
    QTest::newRow("unknown option before the command")
        << QStringList{"--json", "read"} << "Unknown option 'json'." << program;
    // Once a command is known, the hint points to that command's help.
    QTest::newRow("an option of another command")
        << QStringList{"ports", "--json"} << "Unknown option 'json'."
        << "powerclamp-cli ports --help";
    QTest::newRow("stray argument") << QStringList{"read", "now"} << "unexpected argument 'now'"
                                    << "powerclamp-cli read --help";
    // Port numbers run from 1 to 16.
    QTest::newRow("bad port") << QStringList{"watch", "--port", "17=/dev/ttyUSB0"}
                              << "port number '17' is not one of 1 to 16"
                              << "powerclamp-cli watch --help";
    // Naming the same port twice with different devices fails, and the message names both devices.
    QTest::newRow("one port, two devices") << QStringList{"ports", "--port", "1=/tmp/m", "--port", "1=/tmp/n"}
                                           << "port 1 is given two devices, /tmp/m and /tmp/n"
                                           << "powerclamp-cli ports --help";
    QTest::newRow("download without output") << QStringList{"download"} << "download needs --output FILE"
                                             << "powerclamp-cli download --help";
    QTest::newRow("--output without value")
        << QStringList{"download", "--output"} << "Missing value after '--output'."
        << "powerclamp-cli download --help";
    QTest::newRow("unknown output format")
        << QStringList{"download", "--output", "records.pdf"}
        << "--output wants a name ending in .txt, .xls, .xlsx or .csv, or - for standard output, not "
           "'records.pdf'"
        << "powerclamp-cli download --help";
    // An extension with nothing before it is not a file name.
    QTest::newRow("an extension alone")
        << QStringList{"download", "--output", ".csv"}
        << "--output wants a name ending in .txt, .xls, .xlsx or .csv, or - for standard output, not '.csv'"
        << "powerclamp-cli download --help";
    const QString log = QStringLiteral("powerclamp-cli log --help");
    // log needs at least one output. The message lists five of them, including --influx and
    // --http, which are not tested elsewhere here.
    QTest::newRow("log without an output")
        << QStringList{"log"} << "log needs --csv PATTERN, --mqtt HOST, --metrics PORT, --influx URL or --http PORT"
        << log;
    // Broker options need --mqtt even when another output such as --metrics is given.
    QTest::newRow("log, a broker option without --mqtt")
        << QStringList{"log", "--metrics", "9101", "--mqtt-prefix", "home"} << "--mqtt-prefix needs --mqtt"
        << log;
    // A port without a host is refused.
    QTest::newRow("log, a broker without a host")
        << QStringList{"log", "--mqtt", ":1883"}
        << "--mqtt wants HOST[:PORT] with a port from 1 to 65535, for example --mqtt broker.local:1883, not "
           "':1883'"
        << log;
    QTest::newRow("log, a name with a blank")
        << QStringList{"log", "--mqtt", "broker", "--name", "my meter"}
        << "--name 'my meter' may hold only letters, digits, '_' and '-'" << log;
    // The password file is read during parsing, and the system's error text ends the reason.
    QTest::newRow("log, a password file that cannot be read")
        << QStringList{"log",
                       "--mqtt",
                       "broker",
                       "--mqtt-user",
                       "u",
                       "--mqtt-password-file",
                       "/nonexistent/pw"}
        << "cannot read the MQTT password file /nonexistent/pw: No such file or directory" << log;
    // 65536 is one past the highest port.
    QTest::newRow("log, a metrics port out of range")
        << QStringList{"log", "--csv", "r.csv", "--metrics", "65536"}
        << "--metrics wants [ADDRESS:]PORT with an IP address and a port from 1 to 65535, for example "
           "--metrics 9100 or --metrics 0.0.0.0:9100, not '65536'"
        << log;
    QTest::newRow("an item the meter does not have")
        << QStringList{"watch", "--alarm", "X9<3"} << "'X9<3': X9 is not an item of the meter."
        << "powerclamp-cli watch --help";
    // Only "<" and ">" separate an item from its number.
    QTest::newRow("a limit without a side")
        << QStringList{"log", "--csv", "r.csv", "--alarm", "U1=207"}
        << "'U1=207' is not a limit: write an item, < or > and a number in the item's base unit, as "
           "'U1<207' or 'I1>16'."
        << log;
    // Setting the same side twice fails rather than letting the last one win.
    QTest::newRow("one side twice") << QStringList{"watch", "--alarm", "U1<207", "--alarm", "U1<200"}
                                    << "'U1<207' and 'U1<200' both set the lower limit of U1."
                                    << "powerclamp-cli watch --help";
    // The lower limit must lie strictly below the upper one. Here 250 against 240 fails.
    QTest::newRow("sides that contradict each other")
        << QStringList{"watch", "--alarm", "U1<250", "--alarm", "U1>240"}
        << "U1: the lower limit 250 is not below the upper limit 240."
        << "powerclamp-cli watch --help";
    // TIME is a known item, but its readings cannot carry a numeric limit.
    QTest::newRow("a time has no limit")
        << QStringList{"watch", "--alarm", "TIME>5"} << "'TIME>5': TIME readings are times, not numbers."
        << "powerclamp-cli watch --help";
    // A hold given with no --alarm fails.
    QTest::newRow("a hold without an alarm")
        << QStringList{"watch", "--alarm-hold", "5"} << "--alarm-hold needs --alarm"
        << "powerclamp-cli watch --help";
    // Negative, non-numeric and over-a-day holds all give the same message with the value quoted.
    QTest::newRow("a negative hold") << QStringList{"watch", "--alarm", "U1<207", "--alarm-hold", "-1"}
                                     << "--alarm-hold wants a number of seconds from 0 to 86400, not '-1'"
                                     << "powerclamp-cli watch --help";
    QTest::newRow("a hold that is no number")
        << QStringList{"log", "--csv", "r.csv", "--alarm", "U1<207", "--alarm-hold", "3s"}
        << "--alarm-hold wants a number of seconds from 0 to 86400, not '3s'" << log;
    QTest::newRow("a hold past a day")
        << QStringList{"watch", "--alarm", "U1<207", "--alarm-hold", "86401"}
        << "--alarm-hold wants a number of seconds from 0 to 86400, not '86401'"
        << "powerclamp-cli watch --help";
    // --alarm belongs to watch and log only, so read treats it as unknown.
    QTest::newRow("an alarm on read") << QStringList{"read", "--alarm", "U1<207"} << "Unknown option 'alarm'."
                                      << "powerclamp-cli read --help";
    // Network options such as --mqtt belong to log alone.
    QTest::newRow("a network option of log on watch")
        << QStringList{"watch", "--mqtt", "broker"} << "Unknown option 'mqtt'."
        << "powerclamp-cli watch --help";
    // An empty pattern names no file.
    QTest::newRow("log, empty pattern") << QStringList{"log", "--csv", ""} << "--csv names no file"
                                        << "powerclamp-cli log --help";
    // Only %Y, %m, %d, %H and %% are allowed in a pattern. %M is refused.
    QTest::newRow("log, unknown field") << QStringList{"log", "--csv", "log-%M.csv"}
                                        << "%M in the pattern 'log-%M.csv' is not one of %Y %m %d %H %%"
                                        << "powerclamp-cli log --help";
    QTest::newRow("log, lone percent")
        << QStringList{"log", "--csv", "log%"} << "the pattern 'log%' ends in a lone %"
        << "powerclamp-cli log --help";
    // A pattern ending in "/" names a folder and fails.
    QTest::newRow("log, a folder") << QStringList{"log", "--csv", "/var/lib/powerclamp/"}
                                   << "the pattern '/var/lib/powerclamp/' names a folder, not a file"
                                   << "powerclamp-cli log --help";
}

void CliCommandLineTest::unusable() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    QFETCH(QString, hint);
    const CliCommandLine parsed = parseCliCommandLine(QStringList{"powerclamp-cli"} + arguments);
    QCOMPARE(parsed.action, Action::Fail);
    // The whole text must match exactly. For example, "nothing" gives "powerclamp-cli: no command
    // given\nTry 'powerclamp-cli --help' for more information.\n".
    QCOMPARE(parsed.text,
             QStringLiteral("powerclamp-cli: %1\nTry '%2' for more information.\n").arg(reason, hint));
}

// The tests create no QApplication and need no event loop.
QTEST_APPLESS_MAIN(CliCommandLineTest)
#include "tst_cli_commandline.moc"
