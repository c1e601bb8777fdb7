/*
 * Builds the help and version options both programs share, and the version line: the program name,
 * then the build's version macro, then a line end.
 */
#include "link/StandardOptions.h"

#include "Version.h"

StandardOptions standardOptions() {
    return {QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                               QStringLiteral("Display this help and exit.")),
            QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Output version information and exit."))};
}

QString versionText(const QString &programName) {
    // The two-argument arg fills %1 and %2 in one pass, so a percent sign in the program name is
    // not replaced again.
    return QStringLiteral("%1 %2\n").arg(programName, QStringLiteral(POWERCLAMP_VERSION));
}
