/*
 * Simulates a meter behind one port of the fake serial control. The constructor hooks that port's
 * output, so each request is logged in `heard` and then answered. The answer is chosen from
 * wrongAnswer first, then the next scripted answer, then answerTo's model. answer() schedules
 * delivery on the virtual clock: at once, after answerDelayMs, or a byte per millisecond. Delayed
 * bytes are dropped if the port was closed or switched in the meantime. The hook captures `this`,
 * and the destructor erases it.
 */
#include "support/ScriptedMeter.h"

#include "support/FakeLinkPlatform.h"

#include "Answers.h"
#include "link/Protocol.h"

namespace {

// A 16-bit field of a request, high byte first.
int field16(const QByteArray &request, int offset) {
    // Needs offset + 1 inside the request; bytes 0x01 0x2C give 300.
    return uint8_t(request[offset]) * 256 + uint8_t(request[offset + 1]);
}

} // namespace

ScriptedMeter::ScriptedMeter(FakeLinkPlatform &platform, int port) : platform(platform), port(port) {
    platform.serial->onOutput[port] = [this](const QByteArray &request) {
        heard.push_back({this->platform.clock.now(), request});
        // A silent meter still logs the request, so recordRequests and advanceToNextRequest see
        // it.
        if (fault == Fault::Silent)
            return;
        QByteArray bytes;
        // If wrongAnswer gives nullopt, the choice falls through to the queue. If it gives an
        // empty array, nothing is sent and no scripted answer is used up.
        if (const std::optional<QByteArray> wrong = wrongAnswer ? wrongAnswer(request) : std::nullopt) {
            bytes = *wrong;
        } else if (!scriptedAnswers.empty()) {
            bytes = scriptedAnswers.front();
            scriptedAnswers.pop_front();
        } else {
            bytes = answerTo(request);
        }
        // An empty answer, such as answerTo's for an unknown request, sends nothing at all.
        if (!bytes.isEmpty())
            answer(bytes);
    };
}

ScriptedMeter::~ScriptedMeter() {
    platform.serial->onOutput.erase(port);
}

QByteArray ScriptedMeter::frame(uint8_t type, const QByteArray &payload, uint8_t status) {
    QByteArray bytes;
    bytes += char(ResponseStart);
    bytes += char(0x5A); // not examined by the program, but covered by the checksum
    bytes += char(status);
    // The length byte is the payload size plus 4, e.g. 32 for a 28-byte payload.
    bytes += char(payload.size() + 4);
    bytes += char(type);
    bytes += payload;
    uint8_t checksum = 0;
    // The XOR starts after the start byte, so the length and the 0x5A byte are covered too.
    for (qsizetype i = 1; i < bytes.size(); ++i)
        checksum ^= uint8_t(bytes[i]);
    bytes += char(checksum);
    return bytes;
}

QByteArray ScriptedMeter::record(int number) {
    QByteArray bytes;
    bytes +=
        char(0) + QByteArray(1, char(0)) + QByteArray::number(number).rightJustified(5, '0').prepend('R');
    while (bytes.size() < RecordSize)
        bytes += char(0x20); // empty reading blocks
    return bytes;
}

QByteArray ScriptedMeter::answerTo(const QByteArray &request) const {
    // A records request is served from storedRecords when the meter holds any. The first record
    // (bytes 5–6) and the count (bytes 7–8) pick the slice: first 2, count 3 gives bytes
    // 2·RecordSize up to 5·RecordSize. A slice past the end comes back short or empty.
    if (!storedRecords.isEmpty() && request.size() > 8 && uint8_t(request[4]) == RequestType::Records)
        return frame(RequestType::Records, storedRecords.mid(qsizetype(field16(request, 5)) * RecordSize,
                                                             qsizetype(field16(request, 7)) * RecordSize));
    const metersim::Bytes bytes(request.begin(), request.end());
    // The request being answered is the last one heard.
    std::size_t realtimeAnswers = 0;
    // The loop stops one short of the end, so the model gets the number of type-6 requests heard
    // before this one.
    for (std::size_t index = 0; index + 1 < heard.size(); ++index)
        realtimeAnswers += heard[index].request[4] == char(6) ? 1 : 0;
    // The clock's milliseconds become seconds for the model, e.g. 1500 gives 1.5.
    const metersim::MeterState meter{recordCount, eightByteCount, realtimeAnswers,
                                     double(platform.clock.now()) / 1000.0};
    const std::optional<metersim::Bytes> answer = metersim::answerFor(bytes, meter);
    return answer ? QByteArray(reinterpret_cast<const char *>(answer->data()), qsizetype(answer->size()))
                  : QByteArray();
}

std::vector<std::pair<int, int>> ScriptedMeter::recordRequests() const {
    std::vector<std::pair<int, int>> requests;
    for (const Heard &request : heard)
        if (uint8_t(request.request[4]) == RequestType::Records)
            requests.emplace_back(field16(request.request, 5), field16(request.request, 7));
    return requests;
}

bool ScriptedMeter::advanceToNextRequest(int64_t limitMs) {
    const size_t heardBefore = heard.size();
    // Steps a single millisecond at a time, so the clock stops on the very millisecond the request
    // is heard.
    for (int64_t waited = 0; waited < limitMs && heard.size() == heardBefore; ++waited)
        platform.clock.advance(1);
    return heard.size() > heardBefore;
}

bool ScriptedMeter::listening() const {
    // An answer reaches the program only while its port is still the one that is open.
    return platform.serial->PortOpen() && platform.serial->CommPort() == port;
}

void ScriptedMeter::answer(const QByteArray &bytes) {
    FakeSerialControl *serial = platform.serial;
    // Each byte is due at answerDelayMs plus its index: with a delay of 5, a 3-byte answer lands
    // at 5, 6 and 7 ms. Each byte checks listening() by itself, so a port closed midway gets only
    // the first bytes.
    if (fault == Fault::Paced) {
        for (qsizetype index = 0; index < bytes.size(); ++index)
            platform.clock.callAfter(answerDelayMs + int(index), [this, serial, byte = bytes.mid(index, 1)] {
                if (listening())
                    serial->deliver(byte);
            });
        return;
    }
    if (answerDelayMs == 0) {
        // An instant answer is in the buffer before the sending handler has even returned.
        serial->arrive(bytes);
        // Only the arrival notice waits for the clock, so the sending handler returns before the
        // program is told; an instant answer skips the listening() check.
        platform.clock.callAfter(0, [serial] { serial->notifyReceived(); });
        return;
    }
    // The check runs when the timer fires, not when the request is heard.
    platform.clock.callAfter(answerDelayMs, [this, serial, bytes] {
        if (listening())
            serial->deliver(bytes);
    });
}
