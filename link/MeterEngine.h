#pragma once

#include "link/Exchange.h"
#include "link/LinkState.h"
#include "link/RefusedPorts.h"
#include "measure/Reading.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class LinkPlatform;
class SerialControl;
class TimerControl;

// What the link is doing: one phase at a time, owned by the engine.
enum class LinkPhase : uint8_t {
    Stopped,           // before start() and after stop()
    Discovering,       // ports are probed until the meter answers the link check
    Polling,           // the meter's port is polled as the view asks
    WaitingToDownload, // Read was given; the count request waits for a free and quiet link
    Downloading,       // the count request went out; blocks follow until the last one is in
};

// The meter link without a window: it owns the serial control and the link's timers, finds the
// meter's port, polls it, runs the record download and watches for answers that do not come.
// Its handlers keep the names of the procedures they were written as; what happened is told
// through the signals below, to the window or to any other listener. Everything runs on the
// thread that owns the engine, one event at a time.
class MeterEngine final : public QObject {
    Q_OBJECT
public:
    explicit MeterEngine(LinkPlatform &platform, QObject *parent = nullptr);
    ~MeterEngine() override;

    // Starts the search for the meter's port and the response time-out, as the program comes
    // up. Nothing is opened before the first discovery tick.
    void start();
    // Closes the port and stops every timer; no handler of the engine runs afterwards.
    void stop();
    // What polls ask for: realtime readings, or only the link check that keeps the link
    // watched. Polling runs from here on, except while a download does (it resumes polling
    // when it ends).
    void setRealtimeView(bool realtime);
    // Starts a record download once no request is outstanding; false (and nothing done)
    // before the meter has been found. While a download waits or runs, it changes nothing.
    bool startDownload();

    bool meterFound() const { return state.MeterFound; }
    // The port being probed or, once the meter was found, the meter's port (1..16).
    int16_t port() const { return state.ComNum; }
    LinkPhase phase() const { return linkPhase; }
    // From startDownload() until the download ends or is broken off.
    bool downloading() const {
        return linkPhase == LinkPhase::WaitingToDownload || linkPhase == LinkPhase::Downloading;
    }
    // A request went out whose answer has not come, and no later request replaced it: its
    // answer is still taken, also after its time-out.
    bool awaitingAnswer() const { return exchange.awaiting(); }
    // The meter answered in time since it was found, or since the link was lost.
    bool connected() const { return linkUp; }

    LinkState state;

    std::unique_ptr<SerialControl> MSComm1;
    std::unique_ptr<TimerControl> Timer_findcom, Timer_real, Timer_read, Timer_timeout;

    void DisLabelInit();
    void ComOpen(int16_t portNumber);
    void Timer_findcom_Timer();
    void SendCommand(uint8_t command, uint8_t type, int16_t start, int16_t count, uint8_t param);
    void MSComm1_OnComm();
    void FrameHandle();
    // The payloads of realtime and record-block answers, decoded once for the listeners.
    void RealtimeDataHandle();
    void RecordDataHandle(uint8_t offset, int16_t first, int16_t count);
    void Timer_real_Timer();
    void Timer_read_Timer();
    void Timer_timeout_Timer();

    // How long the line must have been quiet after a time-out before a download starts: a
    // block the meter still owes must not come in answer to the new download's requests.
    static constexpr int64_t QuietMs = 1500;

signals:
    // ComOpen's outcome, "COMn Open" or "COMnUnviable", and the system's words about it.
    void portStatus(const QString &caption, const QString &reason);
    // The meter was found, or was heard again after the link was lost. Told once for each.
    void linkConnected();
    // A request to the meter found went unanswered until its time-out, after the meter had been
    // heard. Told once, until the link is connected again.
    void linkLost();
    // A request to the meter found went unanswered until its time-out; told for each such request.
    void answerOverdue();
    // The meter answered the link check on port(); discovery is over for the rest of the run.
    void discoveryEnded();
    // The four reading blocks of one realtime answer.
    void realtimeReadings(const ReadingBlocks &readings);
    // The count answer that starts a download: the records it will fetch, and the records the
    // meter holds, more than `total` when it holds more than requests can address.
    void recordCount(int16_t total, int held);
    // One block of a download: the number of its first record (0 for the first record) and its
    // records, each four reading blocks. Every record of a download is told once, in order.
    void recordBlock(int16_t first, const std::vector<ReadingBlocks> &records);
    // Records in so far during a download.
    void downloadProgress(int16_t records);
    // The download is complete: `total` records, 0 when the meter holds none.
    void downloadEnded(int16_t total);
    // The download under way was broken off by a time-out: records `read` to `total` - 1
    // (numbered from 0) could not be read; `total` is 0 when the count did not come.
    void downloadAborted(int16_t read, int16_t total);
    // A whole round of discovery found no meter and some port refused this user; told once.
    void portsRefused(const QString &notice);

private:
    void RecordCountHandle(int frameLength);
    void RecordBlockHandle(int frameLength, int16_t recordsAsked);
    void RequestRecordBlock();
    void DownloadEnd();
    // The time-out ends a download under way.
    void DownloadAbort();
    // Whether the line has been quiet long enough since a time-out for a download to start.
    bool LineQuiet();
    // The meter's port was heard (true) or a request to it went unanswered (false).
    void setLinkUp(bool up);

    LinkPhase linkPhase = LinkPhase::Stopped;
    // The outstanding request and the bytes taken for its answer.
    Exchange exchange;
    // Since a time-out the meter may still send the answer it owed: the moment of the time-out
    // or of the last bytes heard since. Empty once the line has been quiet for QuietMs.
    std::optional<int64_t> unsettledSince;
    // Records of this download taken so far: the next block request starts there.
    int16_t recordsRead = 0;
    bool linkUp = false;

    // Ports refused for permission during discovery.
    RefusedPorts refusedPorts;

    LinkPlatform &platform;
};
