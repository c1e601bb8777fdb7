// Polling the meter and the response time-out.
#include "link/MeterEngine.h"

#include "link/LinkPlatform.h"
#include "link/Protocol.h"
#include "link/TimerControl.h"

void MeterEngine::Timer_real_Timer() {
    if (!state.MeterFound)
        return;
    ComOpen(state.ComNum);
    // The Record view only keeps the link alive; readings are asked for where they are shown.
    const uint8_t request = state.RealtimeView ? RequestType::Realtime : RequestType::LinkCheck;
    SendCommand(Command::Standard, request, 0, 0, 0);
}

void MeterEngine::Timer_timeout_Timer() {
    Timer_timeout->setEnabled(false);
    state.LinkStatus = LinkTimedOut;
    // The request's answer is still taken until the next request lets the port go; from now on
    // the line must be quiet before a download starts.
    unsettledSince = platform.monotonicMs();
    if (state.MeterFound)
        emit answerOverdue();
    setLinkUp(false);
    if (linkPhase == LinkPhase::Downloading)
        DownloadAbort();
    // A Read waiting for a free link survives: its count request goes out once the line is
    // quiet, and polls beside it would take the link from the download.
    if (linkPhase != LinkPhase::WaitingToDownload)
        Timer_real->setEnabled(true);
}
