/*
 * Builds the request frame for a type that has an ExchangeKind row, and works out the answer the
 * meter will send. The record range is capped first; then the type's fields are appended, the
 * length byte is set, and the checksum is appended last.
 */
#include "link/Requests.h"

#include <algorithm>
#include <vector>

namespace {

void appendWord(std::vector<uint8_t> &frame, int16_t value) {
    // High byte first: 300 goes out as 0x01, 0x2C.
    frame.push_back(uint8_t(value >> 8));
    frame.push_back(uint8_t(value & 0xFF));
}

} // namespace

std::optional<Request> buildRequest(uint8_t command, uint8_t type, int16_t start, int16_t count,
                                    uint8_t param) {
    const ExchangeKind *kind = exchangeKind(type);
    if (!kind)
        return std::nullopt;
    const int16_t firstRecord = std::clamp<int16_t>(start, 0, LastRecordNumber);
    const int16_t recordsLeft = int16_t(LastRecordNumber + 1 - firstRecord);
    // A start past LastRecordNumber becomes LastRecordNumber, so recordsLeft is 1 and at most one
    // record is asked for.
    const int16_t records = std::min({std::max<int16_t>(count, 0), RecordsPerBlock, recordsLeft});

    std::vector<uint8_t> frame{RequestStart, 0x00, kind->extendedCommand ? Command::Extended : command, 0,
                               type};
    int answerLength = kind->shortestAnswer;
    switch (kind->fields) {
    case RequestFields::None:
        break;
    case RequestFields::RecordRange:
        appendWord(frame, firstRecord);
        appendWord(frame, records);
        answerLength = recordBlockAnswerLength(records);
        break;
    case RequestFields::Parameter:
        frame.push_back(param);
        break;
    case RequestFields::LinkCheck:
        frame.insert(frame.end(), {LinkCheckFirst, LinkCheckSecond});
        break;
    }
    // The length counts the checksum byte that is appended next.
    frame[LengthOffset] = lengthByteFor(int(frame.size()) + 1);
    frame.push_back(frameChecksum(frame.data(), int(frame.size())));
    // fewestAnswerBytes is never above the answer length; a short block is still seen when it
    // comes.
    return Request{QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())), type,
                   uint8_t(answerLength), kind->fields == RequestFields::RecordRange ? records : int16_t(0),
                   uint8_t(std::min(answerLength, kind->shortestAnswer))};
}
