/*
 * Probes ports 1 to 16 in turn with one link check each. probe opens a port and sends the request,
 * received collects what comes back until the exchange gives a verdict, and the timer ends a wait
 * with no answer. Every port, whether it answered, failed to open or stayed silent, goes through
 * conclude, which closes it, records its device and outcome and moves on to the next port. After
 * the last port it prints the table and finishes, so one port that fails never cuts the round
 * short.
 */
#include "cli/PortsCommand.h"

#include "link/LinkPlatform.h"
#include "link/SerialControl.h"
#include "link/TimerControl.h"

#include <algorithm>

namespace {

constexpr int FirstPort = 1;
constexpr int LastPort = 16;

} // namespace

PortsCommand::PortsCommand(LinkPlatform &platform, const Console &console, DeviceOf deviceOf)
    : CliCommand(console), deviceOf(std::move(deviceOf)), port(platform.createSerialControl()),
      answerWait(platform.createTimer()) {
    answerWait->setInterval(AnswerWaitMs);
    connect(answerWait.get(), &TimerControl::Timer, this,
            [this] {
                // The reason tells a port that sent bytes which held no answer from a port that
                // stayed silent.
                conclude(false, answeredOtherwise ? QStringLiteral("no link check answer in what came back")
                                                  : QStringLiteral("no answer"));
            });
    connect(port.get(), &SerialControl::OnComm, this, &PortsCommand::received);
}

PortsCommand::~PortsCommand() = default;

void PortsCommand::start() {
    portNumber = FirstPort;
    probe();
}

void PortsCommand::probe() {
    port->setCommPort(int16_t(portNumber));
    if (port->setPortOpen(true) != CommNoError) {
        conclude(false, port->errorText());
        return;
    }
    const std::optional<Request> linkCheck = buildRequest(Command::Standard, RequestType::LinkCheck, 0, 0, 0);
    exchange.begin(linkCheck);
    answeredOtherwise = false;
    // Asks for a receive event once the whole answer's length in bytes has come in.
    port->setRThreshold(linkCheck->answerLength);
    port->setOutput(linkCheck->frame);
    // Both buffers are emptied so that nothing left over from an earlier port is taken as this
    // answer.
    port->setInBufferCount(0);
    port->setOutBufferCount(0);
    answerWait->setEnabled(true);
}

void PortsCommand::received() {
    // Events other than receive are ignored, and so is any event after conclude has closed the
    // port.
    if (port->CommEvent() != comEvReceive || !port->PortOpen())
        return;
    const int counted = port->InBufferCount();
    const ExchangeStep step = exchange.take(port->Input(), counted);
    switch (step.verdict) {
    case ExchangeVerdict::NeedsMore:
        // The answer may still come behind what came so far, until the wait ends.
        answeredOtherwise = true;
        // Waits for just the bytes still missing rather than a whole answer's length again.
        port->setRThreshold(int16_t(step.missing));
        return;
    case ExchangeVerdict::NoAnswer:
        conclude(false, QStringLiteral("no link check answer in what came back"));
        return;
    case ExchangeVerdict::Answer:
        break;
    }
    const QByteArray &bytes = exchange.received();
    // Only the two expected payload bytes count as the meter; any other answer is a device that is
    // not it.
    const bool meter = bytes.at(step.answerStart + PayloadOffset) == char(LinkCheckFirst) &&
                       bytes.at(step.answerStart + PayloadOffset + 1) == char(LinkCheckSecond);
    conclude(meter,
             meter ? QStringLiteral("the meter answered") : QStringLiteral("a wrong link check answer"));
}

void PortsCommand::conclude(bool answered, const QString &outcome) {
    answerWait->setEnabled(false);
    if (port->PortOpen())
        port->setPortOpen(false);
    // One port that answers is enough for exit status 0, whatever the later ports do.
    meterAnswered = meterAnswered || answered;
    const QString device = deviceOf(portNumber);
    devices << (device.isEmpty() ? QStringLiteral("-") : device);
    // The control names the device in its reason; the table has it in a column already.
    const QString devicePrefix = device + QStringLiteral(": ");
    // For example, with device ttyUSB0 and outcome "ttyUSB0: busy", the table's last column shows
    // just "busy".
    outcomes << (!device.isEmpty() && outcome.startsWith(devicePrefix) ? outcome.mid(devicePrefix.size())
                                                                       : outcome);
    if (portNumber < LastPort) {
        ++portNumber;
        probe();
        return;
    }
    // The device column is as wide as its longest name and never narrower than its heading;
    // negative widths in arg pad on the right, so the columns line up on the left.
    qsizetype width = QStringLiteral("device").size();
    for (const QString &name : devices)
        width = std::max(width, name.size());
    QString table = QStringLiteral("port  %1  link check\n").arg(QStringLiteral("device"), -int(width));
    for (int index = 0; index < devices.size(); ++index)
        table += QStringLiteral("%1  %2  %3\n")
                     .arg(index + FirstPort, -4)
                     .arg(devices[index], -int(width))
                     .arg(outcomes[index]);
    // A table that cannot be printed ends with status 1, even when a meter answered.
    if (!console.print(table.toUtf8())) {
        console.say(QStringLiteral("standard output cannot be written"));
        finish(1);
        return;
    }
    finish(meterAnswered ? 0 : 1);
}
