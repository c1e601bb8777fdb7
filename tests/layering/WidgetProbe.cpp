// Built against a library below the window, this must not compile: those libraries link no widgets.
#include <QWidget>

int main() {
    return 0;
}
