// The value panel: four realtime reading blocks shown as item and value captions.
#include "app/RealtimePanel.h"

#include "output/TextLayouts.h"

#include <QLabel>

namespace {

// Item captions are padded to this width, so "U1" plus its colon becomes "U1:" with three trailing
// blanks; a longer item is not cut.
constexpr int ItemLabelWidth = 6;

} // namespace

RealtimePanel::RealtimePanel(const Captions &Lab_testpro, const Captions &Lab_value)
    : Lab_testpro(Lab_testpro), Lab_value(Lab_value) {}

void RealtimePanel::RealtimeDataHandle(const ReadingBlocks &readings) {
    const QString blank(5, u' ');
    // Rows follow the value captions. A block with no reading blanks both of its captions with
    // five spaces, so a value from an earlier answer is not left showing.
    for (size_t row = 0; row < Lab_value.size(); ++row) {
        const std::optional<Reading> &reading = readings[row];
        if (!reading) {
            Lab_value[row]->setText(blank);
            Lab_testpro[row]->setText(blank);
            continue;
        }
        Lab_value[row]->setText(reading->value + reading->unit);
        Lab_testpro[row]->setText((reading->item + u':').leftJustified(ItemLabelWidth));
    }
}

QStringList RealtimePanel::shownLines() const {
    QStringList items, values;
    // The text is read back from the captions, so a save or printout holds exactly what is on
    // screen, blanks included.
    for (size_t row = 0; row < Lab_testpro.size(); ++row) {
        items << Lab_testpro[row]->text();
        values << Lab_value[row]->text();
    }
    return readingLines(items, values);
}
