// Which commands each moment enables, disables or leaves as they were, as the window's moments
// describe them: start-up, a tab click, the end of discovery, a download begun and ended, a
// time-out.
#include "app/CommandStates.h"

#include <QTest>

namespace {

// One character per command: '1' enabled, '0' disabled, '-' left as it was. In order: the Read
// button, the Read menu entry, Clear, Save/Print/Help, the tab strip.
QByteArray codesOf(const CommandStates &states) {
    QByteArray codes;
    for (const std::optional<bool> &state :
         {states.readButton, states.readMenu, states.clear, states.savePrintHelp, states.tabStrip})
        codes += !state ? '-' : *state ? '1' : '0';
    return codes;
}

struct Case {
    const char *name;
    CommandMoment moment;
    bool realtimeView;
    bool meterFound;
    const char *expected;
};

const Case cases[] = {
    {"start-up disables Read only", CommandMoment::Start, true, false, "00---"},
    {"Realtime tab", CommandMoment::ViewShown, true, true, "0001-"},
    {"Realtime tab before the meter answered", CommandMoment::ViewShown, true, false, "0001-"},
    {"Record tab with the meter found", CommandMoment::ViewShown, false, true, "1111-"},
    {"Record tab before the meter answered leaves Read", CommandMoment::ViewShown, false, false, "--11-"},
    {"meter found in the Realtime view: menu entry only", CommandMoment::MeterFound, true, true, "01---"},
    {"meter found in the Record view", CommandMoment::MeterFound, false, true, "11---"},
    {"Read clicked freezes all but Close", CommandMoment::DownloadBegun, false, true, "00000"},
    {"download ended in the Record view", CommandMoment::DownloadEnded, false, true, "11111"},
    {"download ended in the Realtime view", CommandMoment::DownloadEnded, true, true, "00111"},
    {"time-out in the Realtime view", CommandMoment::TimedOut, true, false, "00011"},
    {"time-out in the Record view", CommandMoment::TimedOut, false, true, "11111"},
    {"time-out in the Record view before the meter answered", CommandMoment::TimedOut, false, false, "--111"},
};

} // namespace

class CommandStatesTest : public QObject {
    Q_OBJECT
private slots:
    void eachMomentSetsItsCommands_data() {
        QTest::addColumn<int>("index");
        for (int index = 0; index < int(std::size(cases)); ++index)
            QTest::newRow(cases[index].name) << index;
    }
    void eachMomentSetsItsCommands() {
        QFETCH(int, index);
        const Case &c = cases[index];
        QCOMPARE(codesOf(commandStates(c.moment, c.realtimeView, c.meterFound)), QByteArray(c.expected));
    }
};

QTEST_APPLESS_MAIN(CommandStatesTest)
#include "tst_commandstates.moc"
