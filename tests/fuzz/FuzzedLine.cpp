/*
 * Plays the meter's side of the line as a queue of segments, each the answer to one heard request
 * (by index) or bytes that answer nothing. queueAnswer builds the right answer at most once per
 * heard request. deliver drains segments from the front in amounts the fuzzer picks, dropping any
 * answer that mayStart refuses, and splits each piece between a receive event and bytes that land
 * during input. linkLost stamps the time a block request went unanswered, so mayStart lets its
 * answer start until the quiet span has passed.
 */
#include "FuzzedLine.h"

#include "link/Protocol.h"

#include <algorithm>

FuzzedLine::FuzzedLine(FakeLinkPlatform &platform, ScriptedMeter &meter, int meterPort, int64_t quietMs)
    : platform(platform), meter(meter), meterPort(meterPort), quietMs(quietMs) {}

QByteArray FuzzedLine::rightAnswer(const ScriptedMeter &meter, const QByteArray &request, int blockRecords) {
    // A non-block request, or one too short to hold a type, goes to the meter's model.
    if (request.size() <= TypeOffset || uint8_t(request[TypeOffset]) != RequestType::Records)
        return meter.answerTo(request);
    const auto word = [&request](int offset) {
        return uint8_t(request[offset]) * 256 + uint8_t(request[offset + 1]);
    };
    // First record and count are big-endian words; payload 00 05 00 03 gives records 5, 6 and 7,
    // or just 5 and 6 when blockRecords is 2.
    const int first = word(PayloadOffset);
    const int count = blockRecords != 0 ? blockRecords : word(PayloadOffset + 2);
    QByteArray records;
    for (int number = first; number < first + count; ++number)
        records += ScriptedMeter::record(number);
    return ScriptedMeter::frame(RequestType::Records, records);
}

QByteArray FuzzedLine::withoutBlockMarkers(QByteArray bytes) {
    // Flips the high bit of every start byte and block-type byte, so those values are gone while
    // the length stays.
    for (char &byte : bytes)
        if (uint8_t(byte) == ResponseStart || uint8_t(byte) == RequestType::Records)
            byte = char(uint8_t(byte) ^ 0x80);
    return bytes;
}

void FuzzedLine::queueAnswer(size_t requestsBack, int blockRecords) {
    if (requestsBack >= meter.heard.size())
        return;
    // Counts back from the newest request: with 5 heard and requestsBack 1, index 3 is answered.
    const size_t index = meter.heard.size() - 1 - requestsBack;
    const QByteArray answer = rightAnswer(meter, meter.heard[index].request, blockRecords);
    // An empty answer queues nothing; a failed insert means the request was answered already.
    if (answer.isEmpty() || !answered.insert(index).second)
        return;
    line.push_back(Segment{answer, 0, index});
}

void FuzzedLine::queueOther(const QByteArray &bytes) {
    line.push_back(Segment{bytes, 0, std::nullopt});
}

void FuzzedLine::deliver(int count, int arrivingDuringInput, bool early) {
    FakeSerialControl &serial = *platform.serial;
    const bool reachesPort = serial.PortOpen() && serial.CommPort() == meterPort;
    QByteArray piece;
    while (!line.empty() && (count == 0 || piece.size() < count)) {
        Segment &segment = line.front();
        // mayStart is asked only before a segment's first byte; a started answer is always
        // finished. Bytes are taken even when the port is closed or a different one, so they are
        // lost.
        if (segment.sent == 0 && !mayStart(segment)) {
            line.pop_front();
            continue;
        }
        const qsizetype rest = segment.bytes.size() - segment.sent;
        const qsizetype taken = count == 0 ? rest : std::min<qsizetype>(rest, count - piece.size());
        piece += segment.bytes.mid(segment.sent, taken);
        segment.sent += taken;
        if (segment.sent < segment.bytes.size())
            continue;
        line.pop_front();
    }
    if (piece.isEmpty() || !reachesPort)
        return;
    // With a piece of 10 and late 3, 7 bytes go to the handler and 3 wait in arrivingDuringInput.
    const qsizetype late = std::min<qsizetype>(arrivingDuringInput, piece.size());
    serial.arrivingDuringInput = piece.right(late);
    if (early)
        serial.raiseEvent(comEvReceive, piece.left(piece.size() - late));
    else
        serial.deliver(piece.left(piece.size() - late));
    // Late bytes that no receive event took land in the buffer now.
    QByteArray untaken;
    untaken.swap(serial.arrivingDuringInput);
    if (!untaken.isEmpty()) {
        serial.arrive(untaken);
        serial.notifyReceived();
    }
}

void FuzzedLine::linkLost() {
    // Stamps only when the newest request is a block request, keyed by its index.
    if (!meter.heard.empty() && uint8_t(meter.heard.back().request[TypeOffset]) == RequestType::Records)
        lostAt[meter.heard.size() - 1] = platform.clock.now();
}

bool FuzzedLine::mayStart(const Segment &segment) const {
    if (!segment.answers)
        return true;
    const size_t asked = *segment.answers;
    const auto isBlockRequest = [this](size_t index) {
        return uint8_t(meter.heard[index].request[TypeOffset]) == RequestType::Records;
    };
    // Unasked bytes and answers to non-block requests always start; lastBlock exists below because
    // `asked` is itself a block request.
    if (!isBlockRequest(asked))
        return true;
    const std::optional<size_t> lastBlock = lastBlockRequest();
    if (meter.heard[*lastBlock].request == meter.heard[asked].request)
        return true;
    const auto lost = lostAt.find(asked);
    // Lost at 1000 with quietMs 500: the answer may start up to 1499.
    return lost != lostAt.end() && platform.clock.now() < lost->second + quietMs;
}

std::optional<size_t> FuzzedLine::lastBlockRequest() const {
    // Newest-first scan for the latest block request; nullopt when none was heard.
    for (size_t index = meter.heard.size(); index-- > 0;)
        if (uint8_t(meter.heard[index].request[TypeOffset]) == RequestType::Records)
            return index;
    return std::nullopt;
}
