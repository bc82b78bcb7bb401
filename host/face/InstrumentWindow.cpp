// The window's shared object: the instrument's face and what the window needs of Qt Widgets. The
// program loads it only to open a window; the layers below the views come from the shared object
// both link, so they exist once.
#include "Q27AU/device/FirstFaceSize.h"
#include "Q27AU/device/Q27AUViewController.h"
#include "host/WindowHost.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace q27::host {

namespace {

// The window and the controller that mounted the face in it: the window goes first, as it holds the
// controller's view.
class InstrumentWindow : public QObject {
public:
    explicit InstrumentWindow(const std::shared_ptr<Q27AudioUnit>& unit) {
        controller_.adopt(unit, false);
        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle(QStringLiteral("Q-27"));
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller_.view()); // loads the view, which mounts the face
        // Below the face's minimum its text would scale under its smallest size: the window manager
        // keeps the window at least as large.
        window_->setMinimumSize(Q27AUViewController::minimumContentSize);
        window_->resize(firstSize());
        window_->show();
    }

private:
    // The preferred size, fitted to the available area of the screen the window opens on with room for
    // a frame: the window manager frames the window only once it is shown.
    QSize firstSize() const {
        const QSize preferred = Q27AUViewController::preferredContentSize;
        const QScreen* screen = window_->screen();
        if (!screen) return preferred;
        return firstFaceSize(preferred, Q27AUViewController::minimumContentSize,
                             screen->availableGeometry().size(), assumedWindowFrame);
    }

    Q27AUViewController controller_;
    std::unique_ptr<QWidget> window_;
};

class WidgetsFace final : public WindowFace {
public:
    std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) const override {
        return std::make_unique<QApplication>(argc, argv);
    }
    std::unique_ptr<QObject> openInstrumentWindow(const std::shared_ptr<Q27AudioUnit>& unit) const override {
        return std::make_unique<InstrumentWindow>(unit);
    }
};

} // namespace

} // namespace q27::host

const q27::host::WindowFace* q27_window_face() {
    static const q27::host::WidgetsFace face;
    return &face;
}
