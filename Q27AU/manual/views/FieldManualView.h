#pragma once
#include "Q27AU/manual/views/GravelManualPages.h"

#include <QWidget>

namespace q27 {

// The instrument's field manual sheet: the manual's pages set up for Q-27 (plate, amber ink, search
// hint, the eleven chapter figures) over the shared book. The sheet that holds it closes on
// closeRequested() (the close button and Esc).
class FieldManualView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kPlate = "Q-27";
    static constexpr const char* kHint = "CHOP, LINK, TEMPO, EXPORT";
    // The sheet stands at this share of the window's height.
    static constexpr double windowHeightShare = 0.97;

    explicit FieldManualView(QWidget* parent = nullptr);
    // The same over another book (tests, previews).
    FieldManualView(const GravelManualBook& book, QWidget* parent = nullptr);

    static GravelManualInk ink();
    // The pages' setup for this product, closing through `close`.
    static GravelManualPages::Setup setup(const GravelManualBook& book, std::function<void()> close);
    // The figure of an entry, for the eleven figured ids exactly; null for any other id.
    static QWidget* figure(const QString& id);

    GravelManualPages* pages() const { return pages_; }

signals:
    void closeRequested();

private:
    GravelManualPages* pages_;
};

} // namespace q27
