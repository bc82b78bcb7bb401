/*
 * Builds a simple notice sheet entirely in its constructor, as one column of header, notice,
 * sentence and optional action button. Clicks only run the callbacks that the caller passed in, so
 * closing the sheet is up to the dismiss callback.
 */
#include "Q27AU/device/PlaceholderSheet.h"

#include "Q27AU/device/FacePainting.h"
#include "Q27AU/device/Palette.h"
#include "Q27AU/device/SheetParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace q27 {

PlaceholderSheet::PlaceholderSheet(const QString& title, const QString& sentence,
                                   std::function<void()> dismiss, std::optional<Action> action,
                                   QWidget* parent)
    : QWidget(parent), sentence_(sentence) {
    setWindowTitle(title);
    useSheetBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* heading = sheetLabel(title.toUpper(), monoFont(12, QFont::DemiBold, 3), Palette::inkDim(), this);
    close_ = new ChipButton(
        QStringLiteral("CLOSE"), [] { return false; }, this);
    // The callback moves into the connection and lives as long as it does; it must hold a function
    // by the time CLOSE is clicked.
    connect(close_, &QAbstractButton::clicked, this, [dismiss = std::move(dismiss)] { dismiss(); });
    header->addWidget(heading);
    header->addStretch();
    header->addWidget(close_);
    column->addLayout(header);

    column->addWidget(
        sheetLabel(QString::fromLatin1(notBuilt), monoFont(15, QFont::DemiBold, 2), Palette::accent(), this));
    column->addWidget(new WrappedText(sentence_, monoFont(12.5, QFont::Normal), Palette::inkDim(), 3, this));

    // Without an action, action_ stays null, and so does what actionButton() answers.
    if (action) {
        action_ = new ChipButton(
            action->title.toUpper(), [] { return false; }, this);
        // The label is in capitals, but the accessible name keeps the title's own letters.
        action_->setAccessibleName(action->title);
        connect(action_, &QAbstractButton::clicked, this, [run = std::move(action->run)] { run(); });
        column->addWidget(action_, 0, Qt::AlignLeft);
    }
    // Takes up the spare height so the contents stay at the top.
    column->addStretch();
}

} // namespace q27
