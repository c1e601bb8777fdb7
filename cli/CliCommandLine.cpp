/*
 * Turns powerclamp-cli's arguments into a CliCommandLine using two passes of one
 * QCommandLineParser. The first pass knows only --help, --version and --port, and it treats
 * everything after the first positional argument as positional, so the command's name can be
 * looked up in the Commands table before its options are known. The second pass adds the options
 * that the command's row flags, parses the same arguments again, and hands the parser to readers
 * that fill the result or return a reason. Each reason becomes a Fail result through failure(),
 * with a hint to the matching --help; nothing is printed here.
 */
#include "cli/CliCommandLine.h"

#include "cli/LogPattern.h"
#include "link/PortOption.h"
#include "link/StandardOptions.h"
#include "publish/PublishOptions.h"

#include <QCommandLineParser>
#include <QLocale>

#include <array>

namespace {

const QString ProgramName = QStringLiteral("powerclamp-cli");

// The options a command takes besides --port, --help and --version, in the order its help lists them.
enum CommandOption : unsigned {
    // Each flag is its own bit, so a row combines them with | and addCommandOptions tests each one
    // with &.
    Json = 1,     // --json
    Output = 2,   // --output FILE
    Csv = 4,      // --csv PATTERN
    Alarms = 8,   // --alarm LIMIT, --alarm-hold SECONDS
    Publish = 16, // --mqtt, --metrics, --influx, --http and the rest of the network outputs
    Survey = 32,  // LOG..., --from TIME, --to TIME, --nominal VOLTS
};

// One command's entry: its enum value, the name typed on the command line, its option flags, and
// the texts that the two help pages show.
struct CommandRow {
    CliCommandLine::Command command;
    const char *name;
    unsigned options;      // CommandOption flags
    const char *arguments; // shown in the usage line
    const char *brief;     // for the program's help
    const char *about;     // for the command's help
};

// The order here is the order of the program's help, and the count in the array type must match
// the rows.
constexpr std::array<CommandRow, 6> Commands = {{
    {CliCommandLine::Command::Ports, "ports", 0, "", "list the ports and where the meter answers",
     "Lists ports 1 to 16 as numbered in this run, their devices, and whether the meter\n"
     "answered the link check there. Exit status 0 when a meter answered, 1 when none did."},
    {CliCommandLine::Command::Read, "read", Json, "[--json]", "print one realtime answer",
     "Prints one realtime answer of the meter on one line, as text or as a JSON object."},
    {CliCommandLine::Command::Watch, "watch", Json | Alarms, "[--json]",
     "print every realtime answer until interrupted",
     "Prints every realtime answer, one line each, a line when the link is lost and when it\n"
     "comes back, and a line when an alarm (--alarm) is raised or cleared, until interrupted."},
    {CliCommandLine::Command::Download, "download", Output, "--output FILE",
     "save the meter's stored records",
     "Downloads the meter's stored records into FILE, in the format its name ends in:\n"
     ".txt the record table as text, .xls or .xlsx a workbook, .csv one row per reading;\n"
     "- writes that CSV on standard output. FILE is written only once the download is whole."},
    {CliCommandLine::Command::Log, "log", Csv | Alarms | Publish,
     "[--csv PATTERN] [--mqtt HOST] [--metrics PORT] [--http PORT]",
     "log every realtime answer to CSV files, MQTT, Prometheus, a live page",
     "Logs every realtime answer for as long as it runs: to a CSV file, to an MQTT broker,\n"
     "to a Prometheus endpoint, to a live page for any browser (--http), or to any of them\n"
     "together; at least one is needed.\n"
     "PATTERN may hold %Y %m %d %H (year, month, day, hour; %% for %); a new file begins\n"
     "when the name they give changes. A file that cannot be written does not end the log:\n"
     "the answers wait in memory until it can. The log never waits for the broker: while it\n"
     "is away the state messages wait in memory. An alarm (--alarm) raised or cleared is said\n"
     "on standard error and marked in the CSV. SIGHUP reopens the file; SIGTERM and SIGINT\n"
     "end the log."},
    {CliCommandLine::Command::Report, "report", Output | Survey,
     "LOG... [--from TIME] [--to TIME] --output FILE", "work out a survey's report from its CSV logs",
     "Reads the CSV logs of a survey (files, a folder of them, or a pattern such as\n"
     "readings-%Y-%m-%d.csv) and writes its report: FILE.html one page to read and print,\n"
     "FILE.json the same figures for other programs, - that JSON on standard output.\n"
     "TIME is ISO 8601 (2026-10-19T08:00, a date alone for its midnight; local time unless\n"
     "it gives its offset). A file that is no reading log is named and left out; the logs\n"
     "are only read. The voltage is judged against --nominal (default 230 V)."},
}};

// Scans the table for an exact, case-sensitive match of the name and gives null for any other
// word, which the caller reports as an unknown command.
const CommandRow *commandNamed(const QString &name) {
    for (const CommandRow &row : Commands)
        if (name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

// With a command, the hint names that command's own help: a bad limit for watch ends with "Try
// 'powerclamp-cli watch --help' for more information."; without one, the hint names the program's
// help.
CliCommandLine failure(const QString &reason, const CommandRow *command = nullptr) {
    CliCommandLine result;
    result.action = CliCommandLine::Action::Fail;
    const QString helpCommand =
        command ? QStringLiteral("%1 %2 --help").arg(ProgramName, QLatin1String(command->name))
                : QStringLiteral("%1 --help").arg(ProgramName);
    result.text =
        QStringLiteral("%1: %2\nTry '%3' for more information.\n").arg(ProgramName, reason, helpCommand);
    return result;
}

// A help or version result: main() decides where the text goes, and no command runs.
CliCommandLine printing(CliCommandLine::Action action, const QString &text) {
    CliCommandLine result;
    result.action = action;
    result.text = text;
    return result;
}

// The hold time --alarm-hold gives, at most a day.
std::optional<qint64> alarmHoldMs(const QString &text) {
    constexpr double MostSeconds = 24 * 60 * 60;
    bool isNumber = false;
    // The C locale reads the number the same way everywhere: "2.5" gives 2500 ms, while "2,5" is
    // no number.
    const double seconds = QLocale::c().toDouble(text, &isNumber);
    // The check is written as !(in range) so that a NaN, which fails every comparison, is refused
    // along with negatives and anything over 86400.
    if (!isNumber || !(seconds >= 0 && seconds <= MostSeconds))
        return std::nullopt;
    return qRound64(seconds * 1000);
}

// The limits the --alarm options set with the hold time of --alarm-hold, or why they cannot be
// watched.
QString readAlarmLimits(const QCommandLineParser &parser, const QCommandLineOption &alarm,
                        const QCommandLineOption &alarmHold, std::vector<AlarmLimit> &limits) {
    // Without --alarm, giving --alarm-hold alone is a mistake; giving neither is fine and leaves
    // limits empty.
    if (!parser.isSet(alarm))
        return parser.isSet(alarmHold) ? QStringLiteral("--alarm-hold needs --alarm") : QString();
    // One hold time applies to every --alarm limit given, not one per limit.
    qint64 holdMs = DefaultAlarmHoldMs;
    if (parser.isSet(alarmHold)) {
        const std::optional<qint64> given = alarmHoldMs(parser.value(alarmHold));
        if (!given)
            return QStringLiteral("--alarm-hold wants a number of seconds from 0 to 86400, not '%1'")
                .arg(parser.value(alarmHold));
        holdMs = *given;
    }
    QString error;
    std::optional<std::vector<AlarmLimit>> read = alarmLimitsFromTexts(parser.values(alarm), holdMs, error);
    if (!read)
        return error;
    // limits is changed only on success, so a failure leaves the caller's vector as it was.
    limits = std::move(*read);
    return {};
}

QString programHelp(const QCommandLineParser &parser) {
    QString text =
        QStringLiteral("Usage: %1 COMMAND [options]\n"
                       "Talks to a three-phase clamp power meter on a serial port, without a "
                       "display.\nWithout --port it finds the meter on ports 1 to 16 as the window "
                       "does.\n\nCommands:\n")
            .arg(ProgramName);
    // The width -24 pads the name and its arguments on the right to 24 characters, so the briefs
    // line up in one column.
    for (const CommandRow &row : Commands)
        text +=
            QStringLiteral("  %1 %2\n")
                .arg(QStringLiteral("%1 %2").arg(QLatin1String(row.name), QLatin1String(row.arguments)), -24)
                .arg(QLatin1String(row.brief));
    const QString options = parser.helpText();
    // Keeps only the parser's option list, from "Options:" on, and drops the usage line that the
    // parser writes itself.
    text += QLatin1Char('\n') + options.mid(options.indexOf(QStringLiteral("Options:")));
    text += QStringLiteral("\n'%1 COMMAND --help' describes a command.\n").arg(ProgramName);
    return text;
}

// trimmed() drops the space left by a command with no arguments, so "ports " becomes "ports".
QString commandHelp(const QCommandLineParser &parser, const CommandRow &command) {
    const QString options = parser.helpText();
    return QStringLiteral("Usage: %1 %2 [options]\n%3\n\n")
               .arg(ProgramName,
                    QStringLiteral("%1 %2")
                        .arg(QLatin1String(command.name), QLatin1String(command.arguments))
                        .trimmed(),
                    QLatin1String(command.about)) +
           options.mid(options.indexOf(QStringLiteral("Options:")));
}

// A time on the command line: ISO 8601 with or without its offset, a date alone for its midnight.
std::optional<qint64> commandLineTime(QString text) {
    // A space may stand for the T, so "2026-10-19 08:00" reads as "2026-10-19T08:00".
    text.replace(u' ', u'T');
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        time = QDate::fromString(text, Qt::ISODate).startOfDay();
    // Either way the result is milliseconds since the epoch; text that is neither gives nothing.
    return time.isValid() ? std::optional<qint64>(time.toMSecsSinceEpoch()) : std::nullopt;
}

// Every option that some command might take, built once per parse; only those named by the
// command's flags are added to the parser, so another command's option fails as unknown.
struct CommandOptions {
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("Print JSON, one object a line.")};
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("The file to write; its extension names the format."),
                              QStringLiteral("FILE")};
    QCommandLineOption csv{QStringLiteral("csv"),
                           QStringLiteral("The CSV file to log to; may hold %Y %m %d %H."),
                           QStringLiteral("PATTERN")};
    QCommandLineOption alarm{
        QStringLiteral("alarm"),
        QStringLiteral("Alarm while ITEM is below (<) or above (>) the number, in the item's base unit: "
                       "'U1<207', 'I1>16'. May be given for several items and for both sides of one."),
        QStringLiteral("LIMIT")};
    QCommandLineOption alarmHold{
        QStringLiteral("alarm-hold"),
        QStringLiteral("Raise an alarm once the value has stayed beyond its limit this long (default: 3)."),
        QStringLiteral("SECONDS")};
    QCommandLineOption from{QStringLiteral("from"), QStringLiteral("Report from this time on."),
                            QStringLiteral("TIME")};
    QCommandLineOption to{QStringLiteral("to"), QStringLiteral("Report up to this time."),
                          QStringLiteral("TIME")};
    QCommandLineOption nominal{QStringLiteral("nominal"),
                               QStringLiteral("The nominal voltage of the supply (default: 230)."),
                               QStringLiteral("VOLTS")};
};

void addCommandOptions(QCommandLineParser &parser, const CommandRow &command, const CommandOptions &options) {
    if (command.options & Json)
        parser.addOption(options.json);
    if (command.options & Output)
        parser.addOption(options.output);
    if (command.options & Csv)
        parser.addOption(options.csv);
    if (command.options & Alarms)
        parser.addOptions({options.alarm, options.alarmHold});
    // addPublishOptions adds the network options, and publishSettings reads them back in
    // readLogOutputs.
    if (command.options & Publish)
        addPublishOptions(parser);
    if (command.options & Survey)
        parser.addOptions({options.from, options.to, options.nominal});
}

// --output FILE and the format its name gives; why it cannot be used, or an empty text.
QString readOutput(const QCommandLineParser &parser, const QCommandLineOption &output,
                   CliCommandLine &result) {
    if (!parser.isSet(output))
        return QStringLiteral("download needs --output FILE");
    // The path is kept before its format is checked, so the message about a refused name can still
    // quote it.
    result.outputPath = parser.value(output);
    const std::optional<DownloadFormat> format = downloadFormatFor(result.outputPath);
    if (!format)
        return QStringLiteral("--output wants a name ending in .txt, .xls, .xlsx or .csv, or - for "
                              "standard output, not '%1'")
            .arg(result.outputPath);
    result.outputFormat = *format;
    return {};
}

// Where the log goes: --csv PATTERN and the network outputs, at least one of them.
QString readLogOutputs(const QCommandLineParser &parser, const QCommandLineOption &csv,
                       CliCommandLine &result) {
    if (parser.isSet(csv)) {
        result.csvPattern = parser.value(csv);
        // An unusable pattern is refused here, before any file is opened.
        if (const QString error = logPatternError(result.csvPattern); !error.isEmpty())
            return error;
    }
    QString error;
    std::optional<PublishSettings> publish = publishSettings(parser, &error);
    if (!publish)
        return error;
    // A name alone names nothing yet: a service instance passes it whatever its outputs.
    if (publish->mqtt || publish->metrics || publish->influx || publish->page)
        result.publish = std::move(publish);
    // With neither a CSV nor a network output, the log has nothing to do, so this is a usage
    // error.
    if (!parser.isSet(csv) && !result.publish)
        return QStringLiteral("log needs --csv PATTERN, --mqtt HOST, --metrics PORT, --influx URL or --http PORT");
    return {};
}

// The command's own options, once the command is known.
QString readCommandOptions(const QCommandLineParser &parser, const CommandRow &command,
                           const CommandOptions &options, CliCommandLine &result) {
    // --json counts only for a command that takes it; for the other commands the option is not
    // even added.
    result.json = (command.options & Json) && parser.isSet(options.json);
    if (command.options & Alarms)
        if (const QString error =
                readAlarmLimits(parser, options.alarm, options.alarmHold, result.alarmLimits);
            !error.isEmpty())
            return error;
    if (command.options & Output)
        if (const QString error = readOutput(parser, options.output, result); !error.isEmpty())
            return error;
    // Publish is checked last because readLogOutputs gives the whole answer; log has no Output
    // flag, so nothing after it is skipped.
    if (command.options & Publish)
        return readLogOutputs(parser, options.csv, result);
    return {};
}

// A survey's report: its logs, where it goes, its span and the nominal voltage.
CliCommandLine reportCommandLine(const QCommandLineParser &parser, const CommandOptions &options,
                                 const CommandRow &command) {
    const QCommandLineOption &output = options.output, &from = options.from, &to = options.to,
                             &nominal = options.nominal;
    CliCommandLine result;
    result.command = command.command;
    // The first positional argument is the command's name and the rest are the logs; arguments[0],
    // the program, is never positional.
    result.logNames = parser.positionalArguments().mid(1);
    if (result.logNames.isEmpty())
        return failure(QStringLiteral("report needs at least one LOG"), &command);
    if (!parser.isSet(output))
        return failure(QStringLiteral("report needs --output FILE"), &command);
    result.outputPath = parser.value(output);
    // Reads --from and --to in the same way: each sets its time only when given, and the first bad
    // one ends the parse with a message naming its option.
    for (const auto &[option, time] :
         {std::pair{&from, &result.reportFromMs}, std::pair{&to, &result.reportToMs}}) {
        if (!parser.isSet(*option))
            continue;
        *time = commandLineTime(parser.value(*option));
        if (!*time)
            return failure(QStringLiteral("--%1 wants a time such as 2026-10-19T08:00, not '%2'")
                               .arg(option->names().constFirst(), parser.value(*option)),
                           &command);
    }
    // The span must not be empty, so --to equal to --from is refused, as is any --to before
    // --from; a side left open is not compared.
    if (result.reportFromMs && result.reportToMs && *result.reportToMs <= *result.reportFromMs)
        return failure(QStringLiteral("--to must come after --from"), &command);
    if (parser.isSet(nominal)) {
        bool isNumber = false;
        result.nominalVolts = QLocale::c().toDouble(parser.value(nominal), &isNumber);
        // The !(> 0) check refuses zero, negatives and NaN alike; the default of 230 stands when
        // --nominal is absent.
        if (!isNumber || !(result.nominalVolts > 0))
            return failure(
                QStringLiteral("--nominal wants a voltage above 0, not '%1'").arg(parser.value(nominal)),
                &command);
    }
    return result;
}

} // namespace

CliCommandLine parseCliCommandLine(const QStringList &arguments) {
    QCommandLineParser parser;
    const StandardOptions standard = standardOptions();
    const QCommandLineOption port = portOption();
    parser.addOptions({standard.help, standard.version, port});

    // First the options before the command, and the command itself; the command's own options
    // come after it.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // A failure here comes from the options before the command, so the hint names the program's
    // help.
    if (!parser.parse(arguments))
        return failure(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    const CommandRow *command = positional.isEmpty() ? nullptr : commandNamed(positional.constFirst());
    // --help or --version counts for the program only when no known command was named; when one
    // was, the second pass shows that command's help.
    if (!command) {
        if (parser.isSet(standard.help))
            return printing(CliCommandLine::Action::PrintHelp, programHelp(parser));
        if (parser.isSet(standard.version))
            return printing(CliCommandLine::Action::PrintVersion, versionText(ProgramName));
        return failure(positional.isEmpty()
                           ? QStringLiteral("no command given")
                           : QStringLiteral("unknown command '%1'").arg(positional.constFirst()));
    }

    const CommandOptions options;
    addCommandOptions(parser, *command, options);
    // Options after the command's name now count as options, so "read --json" sets --json and the
    // name stays the only positional argument.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // An option this command does not take fails here, and the hint names the command's own help.
    if (!parser.parse(arguments))
        return failure(parser.errorText(), command);
    // Help and version come before the command's own checks, so "report --help" prints help even
    // without any LOG or --output.
    if (parser.isSet(standard.help))
        return printing(CliCommandLine::Action::PrintHelp, commandHelp(parser, *command));
    if (parser.isSet(standard.version))
        return printing(CliCommandLine::Action::PrintVersion, versionText(ProgramName));
    // report takes its logs as positional arguments and builds its own result, so the count check
    // below applies only to the other commands.
    if (command->options & Survey)
        return reportCommandLine(parser, options, *command);
    // Any word after the name of another command is refused; for "read now", the message names
    // 'now'.
    if (parser.positionalArguments().size() > 1)
        return failure(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().at(1)),
                       command);

    CliCommandLine result;
    result.command = command->command;
    // The --port values are read into the port devices before the command's own options are read.
    if (const QString error = addPortDevices(parser.values(port), result.portDevices); !error.isEmpty())
        return failure(error, command);
    if (const QString error = readCommandOptions(parser, *command, options, result); !error.isEmpty())
        return failure(error, command);
    return result;
}
