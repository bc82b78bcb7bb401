#include "Q27AU/device/SheetPresenter.h"

#include "Q27AU/face/SheetParts.h"
#include "platform/Dispatch.h"

#include <QDialog>
#include <QHideEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace q27 {

namespace {

// Esc and the window's close button (which Qt routes through reject()) ask the sheet instead of
// closing the dialog; only the presenter closes it, when the flag says so. A dialog that goes
// otherwise (an accept, a done or a hide from anywhere) says so through `gone`, so the presenter
// never keeps a dialog nobody sees.
class SheetDialog final : public QDialog {
public:
    SheetDialog(QWidget* window, std::function<void()> cancel, std::function<void()> gone)
        : QDialog(window), cancel_(std::move(cancel)), gone_(std::move(gone)) {}

    void reject() override { cancel_(); }
    void finish() {
        finishing_ = true;
        QDialog::done(QDialog::Rejected);
    }

protected:
    void hideEvent(QHideEvent* event) override {
        QDialog::hideEvent(event);
        // Minimised is still shown as far as the sheet goes.
        if (!event->spontaneous() && !finishing_) gone_();
    }

private:
    std::function<void()> cancel_;
    std::function<void()> gone_;
    bool finishing_ = false;
};

} // namespace

struct SheetPresenter::Sheet {
    std::function<const void*()> key;
    std::function<void()> clear;
    Factory factory;
    Size size;
    QPointer<SheetDialog> dialog;
    const void* shownKey = nullptr;
};

SheetPresenter::SheetPresenter(QWidget* window) : QObject(window), window_(window) {}

SheetPresenter::~SheetPresenter() {
    for (const auto& sheet : sheets_)
        delete sheet->dialog.data();
}

void SheetPresenter::bind(std::function<bool()> flag, std::function<void(bool)> setFlag, Factory factory,
                          Size size) {
    // Any non-null key will do for a flag: there is only one sheet per flag.
    const void* shown = this;
    bindKeyed([flag = std::move(flag), shown] { return flag() ? shown : nullptr; },
              [setFlag = std::move(setFlag)] { setFlag(false); }, std::move(factory), size);
}

void SheetPresenter::bindKeyed(std::function<const void*()> key, std::function<void()> clear, Factory factory,
                               Size size) {
    auto sheet = std::make_shared<Sheet>();
    sheet->key = std::move(key);
    sheet->clear = std::move(clear);
    sheet->factory = std::move(factory);
    sheet->size = size;
    sheets_.push_back(std::move(sheet));
}

void SheetPresenter::refresh() {
    refreshPending_ = false;
    for (const auto& sheet : sheets_)
        if (sheet->dialog && sheet->key() != sheet->shownKey) close(*sheet);
    if (shownDialog()) return;
    for (const auto& sheet : sheets_) {
        if (const void* key = sheet->key()) {
            open(sheet, key);
            return;
        }
    }
}

void SheetPresenter::refreshSoon() {
    if (std::exchange(refreshPending_, true)) return;
    postToMain([presenter = QPointer<SheetPresenter>(this)] {
        if (presenter) presenter->refresh();
    });
}

QDialog* SheetPresenter::shownDialog() const {
    const auto shown = std::find_if(sheets_.begin(), sheets_.end(), [](const auto& s) { return s->dialog; });
    return shown == sheets_.end() ? nullptr : (*shown)->dialog.data();
}

void SheetPresenter::open(const std::shared_ptr<Sheet>& shared, const void* key) {
    Sheet& sheet = *shared;
    // A dismiss from a dialog that is no longer shown (its pad was replaced meanwhile, or the
    // presenter is gone) clears nothing.
    auto dialogSlot = std::make_shared<QPointer<SheetDialog>>();
    const Dismiss dismiss = [weak = std::weak_ptr<Sheet>(shared), dialogSlot] {
        const auto sheet = weak.lock();
        if (sheet && *dialogSlot && sheet->dialog == *dialogSlot) sheet->clear();
    };
    Content content = sheet.factory(dismiss);
    // Gone without the presenter: closed as far as the sheet goes, so its flag ends false.
    const auto gone = [presenter = QPointer<SheetPresenter>(this), weak = std::weak_ptr<Sheet>(shared),
                       dialogSlot] {
        const auto sheet = weak.lock();
        if (!presenter || !sheet || !*dialogSlot || sheet->dialog != *dialogSlot) return;
        sheet->dialog = nullptr;
        sheet->shownKey = nullptr;
        (*dialogSlot)->deleteLater();
        sheet->clear();
        presenter->refreshSoon();
    };
    auto* dialog = new SheetDialog(window_, content.cancel ? content.cancel : dismiss, gone);
    *dialogSlot = dialog;
    useSheetBackground(*dialog); // also for sheets that do not set their own
    dialog->setWindowTitle(content.widget->windowTitle());
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content.widget);

    QSize size = formSheetSize.expandedTo(sheet.size.minimum);
    if (sheet.size.windowHeightShare > 0 && window_) {
        size.setHeight(int(window_->height() * sheet.size.windowHeightShare));
        dialog->setMaximumHeight(window_->height());
    }
    if (sheet.size.openHeight > 0 && window_) {
        size.setHeight(std::min(sheet.size.openHeight, window_->height()));
        dialog->setMaximumHeight(window_->height());
    }
    if (sheet.size.minimum.isValid()) dialog->setMinimumSize(sheet.size.minimum);
    dialog->resize(size);
    dialog->setWindowModality(Qt::WindowModal);

    sheet.dialog = dialog;
    sheet.shownKey = key;
    dialog->open();
}

void SheetPresenter::close(Sheet& sheet) {
    SheetDialog* dialog = sheet.dialog;
    sheet.dialog = nullptr;
    sheet.shownKey = nullptr;
    dialog->finish();
    dialog->deleteLater();
}

} // namespace q27
