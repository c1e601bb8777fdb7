// The payloads of realtime and record-block answers, decoded once for the engine's listeners.
#include "link/MeterEngine.h"

void MeterEngine::RealtimeDataHandle() {
    // One set of reading blocks is decoded from the payload of RxFrame, which FrameHandle has just
    // filled.
    emit realtimeReadings(decodeBlocks(state.RxFrame.data() + PayloadOffset, state.ItemName, state.UnitName));
}

void MeterEngine::RecordDataHandle(uint8_t offset, int16_t first, int16_t count) {
    // All count records of RecordSize bytes, starting at offset, must end within RxFrame.
    Q_ASSERT(first >= 0 && count >= 1 && offset + RecordSize * count <= RxFrameSize);
    std::vector<ReadingBlocks> records;
    for (int record = 0; record < count; ++record)
        records.push_back(decodeBlocks(state.RxFrame.data() + offset + RecordSize * record, state.ItemName,
                                       state.UnitName));
    // The records are told in order, numbered from first.
    emit recordBlock(first, records);
}
