// The record download from Read to its end: the wait for a free link, the count answer,
// block after block to the listeners, and the end or the time-out that breaks it off.
#include "link/MeterEngine.h"

#include "link/LinkPlatform.h"
#include "link/Responses.h"
#include "link/TimerControl.h"

#include <algorithm>

bool MeterEngine::startDownload() {
    if (!state.MeterFound || linkPhase == LinkPhase::Stopped)
        return false;
    // Asked again while one waits or runs: that one goes on, and none starts after it.
    if (downloading())
        return true;
    linkPhase = LinkPhase::WaitingToDownload;
    Timer_real->setEnabled(false);
    Timer_read->setEnabled(true);
    return true;
}

void MeterEngine::Timer_read_Timer() {
    // The last poll's answer is still awaited: the count request would replace it. After a
    // time-out, a block the meter still owes could otherwise come in answer to the new
    // download's first block request.
    if (state.LinkStatus == LinkAwaiting || !LineQuiet())
        return;
    Timer_read->setEnabled(false);
    linkPhase = LinkPhase::Downloading;
    // Until the count answer, nothing of this download is known.
    state.RecordTotal = 0;
    recordsRead = 0;
    ComOpen(state.ComNum);
    SendCommand(Command::Standard, RequestType::RecordCount, 0, 0, 0);
}

bool MeterEngine::LineQuiet() {
    if (unsettledSince && platform.monotonicMs() - *unsettledSince >= QuietMs)
        unsettledSince.reset();
    return !unsettledSince;
}

void MeterEngine::RecordCountHandle(int frameLength) {
    state.RecordTotal = downloadRecordCount(state.RxFrame.data(), frameLength);
    // A count answer starts the download afresh, from record 0.
    recordsRead = 0;
    const int held = announcedRecordCount(state.RxFrame.data(), frameLength);
    if (state.RecordTotal != 0) {
        // The request first: the listeners' work is done while its answer is on the wire.
        RequestRecordBlock();
        emit recordCount(state.RecordTotal, held);
        return;
    }
    emit recordCount(state.RecordTotal, held);
    DownloadEnd();
    // Only now: no poll may run while a listener tells the user there is nothing to read.
    Timer_real->setEnabled(true);
}

// Every block request was answered before the next went out, and the download began on a quiet
// line, so the answer is these records, also when it equals the block before (a meter that
// stored an idle load). A block that holds fewer records than asked leaves the rest to the next
// request, which starts at the first record missing.
void MeterEngine::RecordBlockHandle(int frameLength, int16_t recordsAsked) {
    const int16_t first = recordsRead;
    const int16_t records = std::min<int16_t>(int16_t(recordsInBlock(frameLength)), recordsAsked);
    recordsRead = int16_t(recordsRead + records);
    if (recordsRead < state.RecordTotal) {
        // The next request first: the listeners take these records (a window fills its grid)
        // while its answer is on the wire. RxFrame keeps this answer until that one is in.
        RequestRecordBlock();
        RecordDataHandle(PayloadOffset, first, records);
        emit downloadProgress(recordsRead);
        return;
    }
    RecordDataHandle(PayloadOffset, first, records);
    emit downloadProgress(state.RecordTotal);
    DownloadEnd();
    Timer_real->setEnabled(true);
}

void MeterEngine::RequestRecordBlock() {
    const int16_t count = std::min<int16_t>(RecordsPerBlock, int16_t(state.RecordTotal - recordsRead));
    ComOpen(state.ComNum);
    SendCommand(Command::Standard, RequestType::Records, recordsRead, count, 0);
}

void MeterEngine::DownloadEnd() {
    linkPhase = LinkPhase::Polling;
    emit downloadEnded(state.RecordTotal);
}

void MeterEngine::DownloadAbort() {
    linkPhase = LinkPhase::Polling;
    emit downloadAborted(recordsRead, state.RecordTotal);
}
