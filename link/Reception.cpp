// Taking the meter's answer off the port, checking it and handing it to its handler.
#include "link/MeterEngine.h"

#include "link/LinkPlatform.h"
#include "link/SerialControl.h"
#include "link/TimerControl.h"

#include <algorithm>

void MeterEngine::MSComm1_OnComm() {
    if (MSComm1->CommEvent() != comEvReceive)
        return;
    if (unsettledSince)
        unsettledSince = platform.monotonicMs();
    const int counted = MSComm1->InBufferCount();
    const ExchangeStep step = exchange.take(MSComm1->Input(), counted);
    if (step.lastFrame == FrameVerdict::BadChecksum)
        state.LinkStatus = LinkBadChecksum;
    if (step.lastFrame == FrameVerdict::Verified)
        state.LinkStatus = LinkVerified;
    // Once the meter was found, every request goes to its port: bytes there are the meter's.
    if (state.MeterFound)
        setLinkUp(true);
    // The port is let go only once the answer is in (or, with nothing awaited, a whole answer's
    // length has come): a frame it was not, or a piece of one, leaves the search going on.
    if (step.verdict == ExchangeVerdict::NeedsMore) {
        MSComm1->setRThreshold(int16_t(step.missing));
        return;
    }
    MSComm1->setInBufferCount(0);
    MSComm1->setOutBufferCount(0);
    MSComm1->setPortOpen(false);
    FrameHandle();
}

void MeterEngine::FrameHandle() {
    const ExchangeStep &step = exchange.lastStep();
    if (step.verdict != ExchangeVerdict::Answer)
        return;
    const auto *answer =
        reinterpret_cast<const uint8_t *>(exchange.received().constData()) + step.answerStart;
    std::copy_n(answer, step.answerLength, state.RxFrame.begin());
    // Only the awaited answer stops the time-out: a notice would else leave a block request of a
    // download, where no poll follows, waiting for ever.
    Timer_timeout->setEnabled(false);
    // A count or a block that comes after its download was broken off ends its wait, no more.
    const bool forThisDownload = linkPhase == LinkPhase::Downloading;
    switch (state.RxFrame[TypeOffset]) {
    case RequestType::Records:
        if (forThisDownload)
            RecordBlockHandle(step.answerLength, step.recordsAsked);
        break;
    case RequestType::RecordCount:
        if (forThisDownload)
            RecordCountHandle(step.answerLength);
        break;
    case RequestType::LinkCheck:
        if (state.RxFrame[PayloadOffset] == LinkCheckFirst &&
            state.RxFrame[PayloadOffset + 1] == LinkCheckSecond) {
            // From this moment every request goes to the port that answered.
            if (!state.MeterFound)
                state.ComNum = MSComm1->CommPort();
            state.MeterFound = true;
            setLinkUp(true);
        }
        break;
    case RequestType::Realtime:
        RealtimeDataHandle();
        break;
    default: // types 3 and 4, which the program never asks for: nothing beyond stopping the time-out
        break;
    }
}
