#pragma once

#include <optional>

// The moments that change which commands are enabled.
enum class CommandMoment {
    Start,         // Read waits for the meter
    ViewShown,     // a tab was clicked
    MeterFound,    // discovery ended
    DownloadBegun, // Read froze the window
    DownloadEnded, // the last block or a count of 0
    TimedOut,      // the meter did not answer in time
};

// What a moment sets; an empty state leaves that command as it was. Close is never changed.
struct CommandStates {
    std::optional<bool> readButton, readMenu;
    std::optional<bool> clear;         // button and menu entry
    std::optional<bool> savePrintHelp; // Save, Print, Help: buttons and menu entries
    std::optional<bool> tabStrip;
};

// The enabled states a moment sets, given the view shown and whether the meter was found.
CommandStates commandStates(CommandMoment moment, bool realtimeView, bool meterFound);
