// The enabled states of the commands and the tab strip: what start-up, the views, discovery,
// a download and a time-out allow.
#include "app/CommandStates.h"

namespace {

CommandStates readCommand(std::optional<bool> enabled) {
    CommandStates states;
    states.readButton = enabled;
    states.readMenu = enabled;
    return states;
}

// Read and Clear as the shown view allows them; Save, Print and Help on. Before the meter
// answered there is nothing to read, so the Record view leaves Read as it was.
CommandStates viewCommands(bool realtimeView, bool meterFound) {
    CommandStates states = readCommand(realtimeView ? std::optional<bool>(false)
                                       : meterFound ? std::optional<bool>(true)
                                                    : std::nullopt);
    states.clear = !realtimeView;
    states.savePrintHelp = true;
    return states;
}

} // namespace

CommandStates commandStates(CommandMoment moment, bool realtimeView, bool meterFound) {
    switch (moment) {
    case CommandMoment::Start:
        return readCommand(false);
    case CommandMoment::ViewShown:
        return viewCommands(realtimeView, meterFound);
    case CommandMoment::MeterFound: {
        CommandStates states;
        states.readButton = !realtimeView;
        states.readMenu = true;
        return states;
    }
    case CommandMoment::DownloadBegun: {
        CommandStates states = readCommand(false);
        states.clear = false;
        states.savePrintHelp = false;
        states.tabStrip = false;
        return states;
    }
    case CommandMoment::DownloadEnded: {
        CommandStates states = readCommand(!realtimeView);
        states.clear = true;
        states.savePrintHelp = true;
        states.tabStrip = true;
        return states;
    }
    case CommandMoment::TimedOut: {
        CommandStates states = viewCommands(realtimeView, meterFound);
        states.tabStrip = true;
        return states;
    }
    }
    return {};
}
