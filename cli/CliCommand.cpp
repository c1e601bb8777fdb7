/*
 * Writes a command's results and messages to its console, and ends a command once, with the exit
 * status that its ending calls for.
 */
#include "cli/CliCommand.h"

#include <csignal>

void Console::say(const QString &text) const {
    std::fprintf(err, "powerclamp-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(err);
}

bool Console::print(const QByteArray &bytes) const {
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) == size_t(bytes.size()) &&
           std::fflush(out) == 0;
}

void CliCommand::finish(int status) {
    if (done)
        return;
    done = true;
    emit finished(status);
}

int CliCommand::untilEndedStatus(int signalNumber) {
    // Any other signal, a hang-up included, gives 128 plus its number, as end() does.
    return signalNumber == SIGTERM || signalNumber == SIGINT ? 0 : cutShortStatus(signalNumber);
}
