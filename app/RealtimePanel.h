#pragma once

#include "measure/Reading.h"

#include <QStringList>

#include <array>

class QLabel;

// The value panel: four realtime reading blocks shown as item and value captions, which a save or
// printout reads back as they are shown.
class RealtimePanel {
public:
    using Captions = std::array<QLabel *, BlocksPerGroup>;
    RealtimePanel(const Captions &Lab_testpro, const Captions &Lab_value);

    void RealtimeDataHandle(const ReadingBlocks &readings);
    // The captions as shown, one line per reading block.
    QStringList shownLines() const;

private:
    Captions Lab_testpro;
    Captions Lab_value;
};
