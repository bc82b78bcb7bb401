/*
 * Shows and edits the names of the banks and switches between them, with the model as the one
 * source of what is shown. The badge and rows read the model each time they paint, so a model
 * signal only has to trigger a repaint. The name field is different: it is filled at the first
 * show and after a save, and otherwise keeps what was typed. SAVE and Return share one path that
 * stores the name and reads it back, while a click on a row changes the bank and then dismisses
 * the sheet.
 */
#include "Q27AU/device/PresetsSheet.h"

#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"
#include "platform/Text.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace q27 {

namespace {

constexpr double cornerRadius = 6;
constexpr double fieldInset = 12;
constexpr int lineEditMargin = 2; // QLineEdit's own space between its padding and the text
const QColor& well() {
    static const QColor colour = Color(u"0A0B0D");
    return colour;
}

// The current bank's letter in its dark well.
class BankBadge : public QWidget {
public:
    BankBadge(const Q27Model& model, QWidget* parent) : QWidget(parent), model_(model) {
        setFixedSize(int(PresetsSheet::rowHeight), int(PresetsSheet::rowHeight));
    }

protected:
    // The letter is read at paint time. The badge has no update of its own: it is a child of the
    // sheet and is repainted with it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintCard(painter, rect(), cornerRadius, well(), Palette::hairline());
        painter.setFont(monoFont(13, QFont::Bold));
        painter.setPen(Palette::accent());
        painter.drawText(rect(), Qt::AlignCenter, model_.currentBankLetter());
    }

private:
    const Q27Model& model_;
};

// One bank of the list; the whole row answers a click.
class BankRowButton : public QAbstractButton {
public:
    BankRowButton(const Q27Model& model, std::int64_t bank, QWidget* parent)
        : QAbstractButton(parent), model_(model), bank_(bank) {
        setFixedHeight(int(PresetsSheet::rowHeight));
        // Tab reaches the row but a click does not focus it, so clicking a bank does not take the
        // focus from the name field.
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(PresetsSheet::bankRow(model_, bank_).letter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Rebuilt for each paint, so the row holds no copy of the name, count or colours that
        // could go stale.
        const BankRowModel row = PresetsSheet::bankRow(model_, bank_);
        QPainter painter(this);
        paintCard(painter, rect(), cornerRadius, Palette::panel(), row.outline);

        constexpr double inset = 12, gap = 10, letterWidth = 16, dot = 4.5;
        const double h = height();
        // The free right edge, moved left as each part is placed. In a current row 300 wide it
        // starts at 288, the dot takes 283.5 to 288 and the edge becomes 273.5; a count 40 wide
        // ends there and leaves 223.5. The name starts at 38, so its room is 223.5 - 10 - 38 =
        // 175.5. Without a dot the count moves right to end at 288.
        double right = width() - inset;
        if (row.current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::accent());
            painter.drawEllipse(QRectF(right - dot, (h - dot) / 2, dot, dot));
            right -= dot + gap;
        }
        if (!row.count.isEmpty()) {
            const QFont font = monoFont(8, QFont::Medium, 1);
            const double w = QFontMetricsF(font).horizontalAdvance(row.count);
            painter.setFont(font);
            painter.setPen(Palette::inkDim());
            painter.drawText(QRectF(right - w, 0, w, h), Qt::AlignRight | Qt::AlignVCenter, row.count);
            right -= w + gap;
        }
        painter.setFont(monoFont(12, QFont::Bold));
        painter.setPen(row.letterColor);
        painter.drawText(QRectF(inset, 0, letterWidth, h), Qt::AlignLeft | Qt::AlignVCenter, row.letter);

        const QFont nameFont = monoFont(11, row.current ? QFont::DemiBold : QFont::Medium, 1);
        const double left = inset + letterWidth + gap;
        // Kept at 0 or more so that a very narrow row gives an empty rectangle, not a negative
        // width.
        const double room = std::max(0.0, right - gap - left); // the spacer keeps a gap before the count
        painter.setFont(nameFont);
        painter.setPen(row.nameColor);
        painter.drawText(QRectF(left, 0, room, h), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(nameFont).elidedText(row.name, Qt::ElideRight, room));
    }

private:
    const Q27Model& model_;
    const std::int64_t bank_;
};

} // namespace

// The name field: dark well, hairline, and its placeholder in a smaller, dimmer type than the text.
class PresetsSheet::NameField : public QLineEdit {
public:
    NameField(std::function<void(bool)> focusChanged, QWidget* parent)
        : QLineEdit(parent), focusChanged_(std::move(focusChanged)) {
        setFixedHeight(int(PresetsSheet::rowHeight));
        setFont(monoFont(12, QFont::DemiBold));
        // These are hints for input methods such as on-screen keyboards; keys that arrive as key
        // events are capitalised in keyPressEvent.
        setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
        setAccessibleName(placeholder);
        // The padding is what remains of the 12 inset after the 1 px border and the line edit's
        // own margin of 2, which is 9. The typed text thus starts at the same distance from the
        // edge as the placeholder drawn in paintEvent.
        setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                     "border-radius: %4px; padding: 0 %5px; selection-background-color: %6; "
                                     "selection-color: %7; }")
                          .arg(well().name(), Palette::ink().name(), Palette::hairline().name())
                          .arg(cornerRadius)
                          .arg(fieldInset - 1 - lineEditMargin)
                          .arg(Palette::accent().name(), Palette::chassis().name()));
    }

    static constexpr const char* placeholder = "NAME THIS KIT";

    // The dialog hands its first focus over as if by Tab, which would select the whole name; the
    // sheet asks for the cursor after the name instead.
    void takeFocus() {
        // Set before setFocus, which can deliver the focus event straight away. If the window is
        // not active yet, the flag waits for the event.
        cursorAfterName_ = true;
        setFocus(Qt::OtherFocusReason);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class draws the well and the cursor first; the placeholder goes on top, and
        // only while the field is empty.
        QLineEdit::paintEvent(event);
        if (!text().isEmpty()) return;
        QPainter painter(this);
        painter.setFont(monoFont(11, QFont::Normal));
        painter.setPen(withOpacity(Palette::inkDim(), 0.6));
        painter.drawText(QRectF(rect()).adjusted(fieldInset, 0, -fieldInset, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(placeholder));
    }
    // Typed letters come out as capitals, as from a keyboard that capitalises every character; a
    // stored or pasted name keeps its own letters, so SAVE stays dark over a name left as it was.
    void keyPressEvent(QKeyEvent* event) override {
        const QString capitals = text::uppercased(event->text());
        // Keys whose text has no small letters, such as digits, arrows and Backspace, pass through
        // untouched.
        if (capitals == event->text()) return QLineEdit::keyPressEvent(event);
        // A key event's text cannot be changed, so a copy carries the capitals along with the same
        // key, modifiers and native codes.
        QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                        event->nativeVirtualKey(), event->nativeModifiers(), capitals, event->isAutoRepeat(),
                        event->count());
        QLineEdit::keyPressEvent(&typed);
        // The line edit accepted or ignored the copy, so its answer is carried back to the real
        // event, which Qt checks to decide whether a parent gets the key.
        event->setAccepted(typed.isAccepted());
    }
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        // Clears the request as it is read, so it affects one focus-in only; a later Tab into the
        // field selects the text as usual.
        if (std::exchange(cursorAfterName_, false)) {
            deselect();
            end(false);
        }
        focusChanged_(true);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        // Another window coming to the front does not take the field's focus within the sheet.
        if (event->reason() != Qt::ActiveWindowFocusReason) focusChanged_(false);
    }

private:
    std::function<void(bool)> focusChanged_;
    bool cursorAfterName_ = false;
};

QString padCountText(std::int64_t count) {
    // The row's paint tests for this empty text and then reserves no room for a count.
    if (count < 1) return {};
    return QStringLiteral("%1 PAD%2").arg(count).arg(count == 1 ? "" : "S");
}

BankRowModel PresetsSheet::bankRow(const Q27Model& model, std::int64_t bank) {
    const QStringList& names = model.bankNames();
    // A bank past the end of the stored names counts as unnamed. The index must not be negative.
    const QString stored = bank < names.size() ? names[bank] : QString();
    const bool current = bank == model.currentBankIndex();
    BankRowModel row;
    row.letter = Q27Model::bankLetter(bank);
    row.name = stored.isEmpty() ? QStringLiteral("BANK") : stored.toUpper();
    row.count = padCountText(model.loadedPadCount(bank));
    row.current = current;
    row.letterColor = current ? Palette::accent() : Palette::inkDim();
    // The current bank's colour comes first, so an unnamed current bank shows "BANK" in the
    // accent, while other unnamed banks are dim.
    row.nameColor = current ? Palette::accent() : stored.isEmpty() ? Palette::inkDim() : Palette::ink();
    row.outline = current ? withOpacity(Palette::accent(), 0.55) : Palette::hairline();
    return row;
}

QString PresetsSheet::storeCurrentBankName(Q27Model& model, const QString& typed) {
    model.setBankName(model.currentBankIndex(), typed.trimmed());
    model.saveBankNames();
    // Answers what the model now holds and not what was typed, so the caller shows the name as it
    // was really stored.
    return model.currentBankName();
}

PresetsSheet::PresetsSheet(Q27Model& model, bool focusName, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), model_(model), focusName_(focusName), dismiss_(std::move(dismiss)) {
    setWindowTitle(QStringLiteral("Presets"));
    useSheetBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(padding), int(padding), int(padding), int(padding));
    column->setSpacing(int(spacing));

    auto* header = new QHBoxLayout;
    auto* title =
        sheetLabel(QStringLiteral("PRESETS"), monoFont(12, QFont::DemiBold, 3), Palette::inkDim(), this);
    close_ = new ChipButton(
        QStringLiteral("CLOSE"), [] { return false; }, this);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(close_);
    column->addLayout(header);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    // The field reports its focus here, which keeps nameFocused_ in step once real focus events
    // arrive.
    field_ = new NameField([this](bool focused) { nameFocused_ = focused; }, this);
    save_ = new ChipButton(
        QStringLiteral("SAVE"), [this] { return saveLit(); }, this);
    nameRow->addWidget(new BankBadge(model_, this));
    nameRow->addWidget(field_, 1);
    nameRow->addWidget(save_);
    column->addLayout(nameRow);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(int(rowSpacing));
    // rows_ has ten places and is filled by plain index, so bankCount must not exceed ten.
    for (std::int64_t bank = 0; bank < Q27Model::bankCount; ++bank) {
        auto* row = new BankRowButton(model_, bank, list);
        // The bank is captured by value, since the loop variable is gone by the time of a click.
        connect(row, &QAbstractButton::clicked, this, [this, bank] { pickBank(bank); });
        rows->addWidget(row);
        rows_[std::size_t(bank)] = row;
    }
    rows->addStretch();
    column->addWidget(plainScrollArea(list, this), 1);

    connect(close_, &QAbstractButton::clicked, this, [this] { dismiss_(); });
    connect(save_, &QAbstractButton::clicked, this, &PresetsSheet::renameCurrentBank);
    connect(field_, &QLineEdit::returnPressed, this, &PresetsSheet::renameCurrentBank);
    // saveLit() is worked out from the text when asked, so typing must repaint SAVE. qOverload<>
    // picks the update() without arguments.
    connect(field_, &QLineEdit::textChanged, save_, qOverload<>(&QWidget::update));
    // Names, the current bank and every pad's sample show here.
    const auto repaint = [this, list] {
        save_->update();
        list->update();
        update();
    };
    connect(&model_, &Q27Model::changed, this, repaint);
    connect(&model_, &Q27Model::padChanged, this, repaint);
}

QString PresetsSheet::name() const {
    return field_->text();
}

bool PresetsSheet::saveLit() const {
    // The raw text is compared, untrimmed: with "KIT" stored, "KIT " with a trailing blank lights
    // SAVE.
    return field_->text() != model_.currentBankName();
}

QLineEdit* PresetsSheet::nameField() const {
    return field_;
}

void PresetsSheet::renameCurrentBank() {
    // Showing the stored name makes the field equal to the model's again, which turns SAVE dark.
    field_->setText(storeCurrentBankName(model_, field_->text()));
    // Cleared by hand because clearFocus() sends no focus-out when the field never received the
    // focus, and showEvent may have set the flag ahead of it.
    nameFocused_ = false;
    field_->clearFocus();
}

// The bank is switched before the sheet is dismissed. Text typed but not saved is dropped, and
// picking the bank that is already current just closes the sheet.
void PresetsSheet::pickBank(std::int64_t bank) {
    model_.setCurrentBankIndex(bank);
    dismiss_();
}

void PresetsSheet::showEvent(QShowEvent*) {
    // A widget can be shown again after being hidden; only the first time fills the field and
    // places the focus, so later shows keep typed text.
    if (std::exchange(appeared_, true)) return;
    field_->setText(model_.currentBankName());
    if (focusName_) {
        // Set ahead of the focus event, which may come only once the window is active.
        nameFocused_ = true;
        field_->takeFocus();
    } else {
        setFocus(Qt::OtherFocusReason); // else the window would give it to the field, first in the tab chain
    }
}

} // namespace q27
