// The window's shared object: the instrument's face and what the window needs of Qt Widgets. The
// program loads it only to open a window; the layers below the views come from the shared object
// both link, so they exist once.
#include "Q27AU/device/Q27AUViewController.h"
#include "host/WindowHost.h"

#include <QApplication>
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
        QWidget* view = controller_.view(); // loads the view, which mounts the face
        layout->addWidget(view);
        window_->resize(view->sizeHint());
        window_->show();
    }

private:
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
