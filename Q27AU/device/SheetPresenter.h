#pragma once
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QWidget;

namespace q27 {

// What a presenter's factory builds for one showing of its sheet.
struct SheetContent {
    SheetContent(QWidget* widget, std::function<void()> cancel = {})
        : widget(widget), cancel(std::move(cancel)) {}

    QWidget* widget;
    // What Esc and closing the dialog's window do; the sheet's own close when not given (the sample
    // editor gives its Cancel).
    std::function<void()> cancel;
};

struct SheetSize {
    // The dialog is never smaller than this; it opens at the form-sheet size or this, whichever is
    // larger.
    QSize minimum;
    // Above 0: opens at this share of the window's height and grows at most to the whole height (the
    // medium and large heights of a sheet).
    double windowHeightShare = 0;
    // Above 0: opens this many points high (no higher than the window) and grows at most to the
    // window's height (a sheet's own height and the large one).
    int openHeight = 0;
};

// Shows the screen's sheets as window-modal dialogs over the instrument window, each while its flag
// is set. A sheet closes only through its flag: its own close (the dismiss action its factory is
// given), Esc and closing the dialog's window all end in the flag going false, and the dialog goes
// when the presenter next looks. A dialog hidden any other way counts as closed: its flag goes false
// and nothing waits for it. One sheet shows at a time; a sheet whose flag turns true while
// another shows opens once that one has closed, in binding order. Main thread only.
class SheetPresenter : public QObject {
    Q_OBJECT

public:
    using Dismiss = std::function<void()>;
    using Content = SheetContent;
    using Size = SheetSize;
    // Builds a new sheet each time it is shown; `dismiss` is its own close.
    using Factory = std::function<Content(const Dismiss& dismiss)>;

    static constexpr QSize formSheetSize{540, 620};

    explicit SheetPresenter(QWidget* window);
    ~SheetPresenter() override;

    // A sheet shown while `flag` reads true; its close writes false.
    void bind(std::function<bool()> flag, std::function<void(bool)> setFlag, Factory factory, Size size = {});
    // A sheet shown while `key` reads something; a different key closes it and shows a new one (the
    // sample editor of another pad); its close calls `clear`.
    void bindKeyed(std::function<const void*()> key, std::function<void()> clear, Factory factory,
                   Size size = {});

    // Opens and closes dialogs to match the flags as they are now.
    void refresh();
    // The same once the present burst of changes is over, through the main scheduler.
    void refreshSoon();

    // The dialog showing now, or null.
    QDialog* shownDialog() const;

private:
    struct Sheet;
    void open(const std::shared_ptr<Sheet>& sheet, const void* key);
    void close(Sheet& sheet);

    QPointer<QWidget> window_;
    std::vector<std::shared_ptr<Sheet>> sheets_;
    bool refreshPending_ = false;
};

} // namespace q27
