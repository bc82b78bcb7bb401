#include "bench/BenchWidgets.h"

#include <QApplication>

namespace q27 {

QApplication& benchApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "q27_bench";
    static char* argv[] = {name, nullptr};
    // Destroyed among the exit-time statics it would outlive Qt's own.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace q27
