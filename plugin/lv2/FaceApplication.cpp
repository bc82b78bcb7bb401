#include "plugin/lv2/FaceApplication.h"

#include <QApplication>
#include <QThread>

#include <xcb/xcb.h>

namespace q27::lv2 {
namespace {

QApplication* madeHere = nullptr; // the GUI thread's

// Qt ends the process when its xcb platform finds no display, so ask the display first.
bool displayAnswers() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

QApplication* widgetsApplicationOnThisThread() {
    auto* widgets = qobject_cast<QApplication*>(QCoreApplication::instance());
    return widgets && widgets->thread() == QThread::currentThread() ? widgets : nullptr;
}

} // namespace

QApplication* faceApplication() {
    if (QCoreApplication::instance()) return widgetsApplicationOnThisThread();
    if (!displayAnswers()) return nullptr;
    // Qt keeps argc and argv for its whole life.
    static int argc = 3;
    static char name[] = "q27", platformOption[] = "-platform", platform[] = "xcb";
    static char* argv[] = {name, platformOption, platform, nullptr};
    // Qt's GLib loop would join the host's own GLib context, so the pump in idle would run the host's
    // sources inside the host's callback; Qt's own loop keeps the two apart.
    const bool alreadySet = qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (!alreadySet) qputenv("QT_NO_GLIB", "1");
    madeHere = new QApplication(argc, argv);
    if (!alreadySet) qunsetenv("QT_NO_GLIB");
    return madeHere;
}

QApplication* hostApplication() {
    QApplication* widgets = widgetsApplicationOnThisThread();
    return widgets != madeHere ? widgets : nullptr;
}

bool faceApplicationMadeHere() {
    return madeHere && QCoreApplication::instance() == madeHere;
}

} // namespace q27::lv2
