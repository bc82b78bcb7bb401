#include "host/WindowHost.h"

#include "Q27AU/device/Q27AUViewController.h"

#include <QVBoxLayout>
#include <QtGlobal>

namespace q27::host {

std::unique_ptr<QWidget> openInstrumentWindow(Q27AUViewController& controller) {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Q-27"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* view = controller.view(); // loads the view, which mounts the face
    layout->addWidget(view);
    window->resize(view->sizeHint());
    window->show();
    return window;
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    return false;
}

} // namespace q27::host
