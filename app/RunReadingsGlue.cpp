// The run's readings: every realtime answer and every loss of the link handed on with the wall
// clock's time.
#include "app/Form1.h"

#include "app/Platform.h"
#include "readings/RunReadings.h"

void Form1::KeepReadings(const std::vector<Reading> &readings) {
    runReadings->takeAnswer(platform.currentDateTime(), readings);
}

void Form1::KeepLinkLost() {
    runReadings->takeLinkLost(platform.currentDateTime());
}
