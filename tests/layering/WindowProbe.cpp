// Built against a library below the window, this must not compile: the window's header needs Qt
// modules those libraries do not link.
#include "app/Form1.h"

int main() {
    return 0;
}
