#pragma once

// -h/--help and -v/--version, worded the same in both programs.

#include <QCommandLineOption>

struct StandardOptions {
    QCommandLineOption help;
    QCommandLineOption version;
};

StandardOptions standardOptions();

// "powerclamp 1.1.0\n": what --version prints for the program of this name.
QString versionText(const QString &programName);
