/*
 * Turns the program's arguments into one CommandLine result: a failure message, the help text, the
 * version text, or a run with the port devices given by --port. Only help, version and port are
 * accepted. Parse errors and stray arguments are checked first, then help, then version, so help
 * wins over version and both win over the port values, which are checked only when neither is set.
 */
#include "app/CommandLine.h"
#include "link/PortOption.h"
#include "link/StandardOptions.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

const QString ProgramName = QStringLiteral("powerclamp");

CommandLine failure(const QString &reason) {
    CommandLine result;
    result.action = CommandLine::Action::Fail;
    // With reason "unexpected argument 'x'" the text reads "powerclamp: unexpected argument 'x'",
    // then a line pointing to "powerclamp --help".
    result.text = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(ProgramName, reason);
    return result;
}

// Qt names the program from the running application, or not at all before there is one: name it
// as it was started, the same way in both cases.
QString helpText(const QCommandLineParser &parser, const QString &startedAs) {
    QString text = parser.helpText();
    // Qt's first line is its usage line; everything from its newline on is kept, and the usage
    // line is rebuilt around the started file name, so "/usr/bin/powerclamp" gives "Usage:
    // powerclamp [options]".
    const qsizetype usageEnd = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: %1 [options]").arg(QFileInfo(startedAs).fileName()) + text.mid(usageEnd);
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Desktop companion for a three-phase clamp power meter on a serial port.\n"
                       "Finds the meter on ports 1 to 16, shows its live readings, downloads its stored\n"
                       "records, saves and prints them.\n"
                       "Off Windows, port N is the device given with --port N=DEVICE, else the one in\n"
                       "$POWERCLAMP_COMN, else a serial device of the system's list that no other port\n"
                       "names, numbered by name into the free numbers."));
    const StandardOptions standard = standardOptions();
    const QCommandLineOption port = portOption();
    parser.addOptions({standard.help, standard.version, port});

    const bool parsed = parser.parse(arguments);
    const QStringList strays = parser.positionalArguments();
    // A parse that succeeds can still leave positional arguments; only the first of them is named
    // in the message.
    if (!parsed || !strays.isEmpty()) {
        CommandLine result =
            failure(parsed ? QStringLiteral("unexpected argument '%1'").arg(strays.constFirst())
                           : parser.errorText());
        // Qt's own options are unknown here, and their values look like stray arguments.
        result.mayBeForQt = !parser.unknownOptionNames().isEmpty() || !strays.isEmpty();
        return result;
    }

    CommandLine result;
    if (parser.isSet(standard.help)) {
        result.action = CommandLine::Action::PrintHelp;
        // An empty argument list falls back to the program's own name.
        result.text = helpText(parser, arguments.value(0, ProgramName));
        return result;
    }
    if (parser.isSet(standard.version)) {
        result.action = CommandLine::Action::PrintVersion;
        result.text = versionText(ProgramName);
        return result;
    }
    // The port values fill result.portDevices; a non-empty error text discards the whole result in
    // favour of a failure.
    if (const QString error = addPortDevices(parser.values(port), result.portDevices); !error.isEmpty())
        return failure(error);
    return result;
}
