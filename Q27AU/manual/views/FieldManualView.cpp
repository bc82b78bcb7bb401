/*
 * Hosts the manual pages in a layout without margins and hands them one Setup, through which a
 * close request comes back to leave as closeRequested() and figures are built by entry id.
 */
#include "Q27AU/manual/views/FieldManualView.h"

#include "Q27AU/face/Palette.h"
#include "Q27AU/manual/ChapterFigureMath.h"
#include "Q27AU/manual/views/ChapterFigures.h"

#include <QVBoxLayout>

namespace q27 {

FieldManualView::FieldManualView(QWidget* parent) : FieldManualView(GravelManualBook::shared(), parent) {}

FieldManualView::FieldManualView(const GravelManualBook& book, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The callback holds a bare `this`; the pages are a child of this widget, so they do not
    // outlive it.
    pages_ = new GravelManualPages(setup(book, [this] { emit closeRequested(); }), this);
    column->addWidget(pages_);
    setWindowTitle(QStringLiteral("Q-27 field manual"));
}

GravelManualInk FieldManualView::ink() {
    const Argb accent{Palette::accent().rgba()};
    return {accent, accent, Argb{0xFF17181A}};
}

GravelManualPages::Setup FieldManualView::setup(const GravelManualBook& book, std::function<void()> close) {
    const QStringList& ids = ChapterFigureMath::figuredEntryIds();
    // The values are matched by position, so their order has to follow Setup's declaration, with
    // `close` moved in as the fifth.
    return {QString::fromLatin1(kPlate),
            ink(),
            QString::fromLatin1(kHint),
            QSet<QString>(ids.begin(), ids.end()),
            std::move(close),
            [](const GravelManualPages::GoTo&) -> QWidget* { return nullptr; }, // nothing under the thesis
            &FieldManualView::figure,
            book};
}

QWidget* FieldManualView::figure(const QString& id) {
    return makeChapterFigure(id);
}

} // namespace q27
