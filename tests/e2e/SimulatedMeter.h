#pragma once

// What the end-to-end tests share: the program's Qt backends, and the meter simulator as a
// process behind a symbolic link.

#include "app/Platform.h"
#include "app/QtPlatform.h"
#include "link/PortNames.h"
#include "link/SerialControl.h"
#include "link/TimerControl.h"
#include "output/CommonDialog.h"
#include "output/PrinterControl.h"
#include "support/ScriptedDialog.h"
#include "support/TemporarySettings.h"

#include <QProcess>
#include <QStringList>

// The Qt backends of the program, except that message boxes are recorded instead of shown
// and ending the program is left to the test; the dialog may answer from a script.
class RealLinkPlatform final : public Platform {
public:
    enum class Dialogs { Qt, Scripted };
    // Every port a test can reach is in `ports`; the system's list is never read.
    explicit RealLinkPlatform(const PortDevices &ports, Dialogs dialogs = Dialogs::Qt)
        : dialogs(dialogs), numbering(
                                ports, [] { return QStringList(); }, [] { return int64_t(0); }) {}

    std::unique_ptr<TimerControl> createTimer() override { return qt.createTimer(); }
    std::unique_ptr<SerialControl> createSerialControl() override { return qt.createSerialControl(); }
    std::unique_ptr<CommonDialog> createCommonDialog(QWidget *owner) override {
        if (dialogs == Dialogs::Qt)
            return qt.createCommonDialog(owner);
        auto scripted = std::make_unique<ScriptedDialog>();
        dialog = scripted.get();
        return scripted;
    }
    std::unique_ptr<PrinterControl> createPrinter() override { return qt.createPrinter(); }
    std::unique_ptr<QSettings> createSettings() override { return settings.create(); }
    QDateTime currentDateTime() const override { return qt.currentDateTime(); }
    int64_t monotonicMs() const override { return qt.monotonicMs(); }
    void MsgBox(QWidget *, const MessageBoxRequest &request) override { messages << request.text; }
    void Beep() override {}
    void End() override {}

    QStringList messages;
    ScriptedDialog *dialog = nullptr; // with Dialogs::Scripted, once the window made it

private:
    Dialogs dialogs;
    PortNumbering numbering;
    QtPlatform qt{numbering};
    TemporarySettings settings;
};

// The simulator, reachable through a symbolic link at linkPath.
class SimulatedMeter {
public:
    explicit SimulatedMeter(const QString &linkPath, const QStringList &options = {});
    ~SimulatedMeter();
    SimulatedMeter(const SimulatedMeter &) = delete;
    SimulatedMeter &operator=(const SimulatedMeter &) = delete;

    void signal(int number);
    // Every request the simulator has heard so far, answered or not, in order, as its log tells
    // them; the log arrives while the event loop runs.
    QList<QByteArray> requests();
    // Polling runs: within two poll periods the next request reaches the meter, and it is a poll.
    bool hearsPoll();

    bool started = false;

private:
    QProcess process;
    QByteArray unfinishedLine;
    QList<QByteArray> heard;
};

// A request's type byte (link/Protocol.h's RequestType).
inline uint8_t requestType(const QByteArray &request) {
    return request.size() > 4 ? uint8_t(request[4]) : 0;
}

// Points every port number discovery can reach at the meter's link or at nothing, so no test
// ever opens a real device.
PortDevices portsForTest(int meterPort, const QString &meterLink, const QString &nowhere);
// The same as powerclamp-cli's options: --port N=DEVICE for each.
QStringList portArguments(const PortDevices &ports);
