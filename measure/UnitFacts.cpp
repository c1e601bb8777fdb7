/*
 * Lookups over UnitFacts: the fact for a code by index, the overload text found by its kind, and
 * the unit name table copied from the facts' texts in code order.
 */
#include "measure/UnitFacts.h"

#include <algorithm>

const UnitFact *unitFactOf(uint8_t unitCode) {
    // Codes from UnitNameCount up have no fact.
    return unitCode < UnitFacts.size() ? &UnitFacts[unitCode] : nullptr;
}

QString overloadText() {
    const auto fact = std::find_if(UnitFacts.begin(), UnitFacts.end(),
                                   [](const UnitFact &each) { return each.kind == UnitKind::Overload; });
    return fact->text.toString();
}

UnitNameTable unitNameTable() {
    UnitNameTable table;
    for (size_t code = 0; code < UnitFacts.size(); ++code)
        table[code] = UnitFacts[code].text.toString();
    return table;
}
