/*
 * Places the deck's buttons and labels by hand, in one row or in two, depending on the width. The
 * size hints and layOut() measure with the same helpers, so the space asked for and the space used
 * agree, and wideWidth() is the threshold for both. layOut() leaves the chosen form in narrow_ and
 * the divider's place in dividerY_ for paintEvent(). refresh() brings the buttons and labels up to
 * date with the deck's state.
 */
#include "Q27AU/tape/views/DeckControls.h"

#include "Q27AU/face/SheetParts.h"
#include "Q27AU/tape/views/TapeDeckParts.h"
#include "Q27AU/tape/views/TapeIconButton.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace q27 {

namespace {

const LabelStyle lengthStyle{10, QFont::Medium};
const LabelStyle zoomStyle{9, QFont::Medium};
const LabelStyle keepStyle{9, QFont::DemiBold, 1.4};

double widthOf(const QWidget* part) {
    return part->sizeHint().width();
}

} // namespace

DeckControls::DeckControls(TapeDeckState& state, const TapeTheme& theme, QWidget* parent)
    : QWidget(parent), state_(state), theme_(theme) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag an enclosing layout would not ask heightForWidth(), and the two-row form
    // would not get its height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // Buttons are made once and keep the action they were made with, while refresh() updates looks
    // and hints by position. The state's lists must therefore keep their order.
    const auto makeButtons = [this](const std::vector<DeckButton>& buttons) {
        std::vector<TapeIconButton*> made;
        for (const DeckButton& button : buttons) {
            auto* widget = new TapeIconButton(deckButtonLook(button, theme_), button.hint, this);
            connect(widget, &QAbstractButton::clicked, this,
                    [this, action = button.action] { state_.trigger(action); });
            made.push_back(widget);
        }
        return made;
    };
    transport_ = makeButtons(state_.transportButtons());
    actions_ = makeButtons(state_.actionButtons());
    length_ = new TextLine([this] { return state_.lengthLabel(); }, lengthStyle,
                           [this] { return state_.lengthIsBars() ? theme_.accentSoft : theme_.inkDim; },
                           Qt::AlignLeft, this);
    zoom_ = new TextLine([this] { return state_.zoomLabel().value_or(QString()); }, zoomStyle,
                         [this] { return theme_.inkFaint; }, Qt::AlignLeft, this);
    keep_ = new TextLine([] { return QStringLiteral("KEEP"); }, keepStyle, [this] { return theme_.inkFaint; },
                         Qt::AlignLeft, this);
    // Comes last because it reads the labels made above.
    refresh();
}

void DeckControls::refresh() {
    const std::vector<DeckButton> transport = state_.transportButtons();
    for (std::size_t i = 0; i < transport.size() && i < transport_.size(); ++i)
        transport_[i]->setLook(deckButtonLook(transport[i], theme_), transport[i].hint);
    const std::vector<DeckButton> actions = state_.actionButtons();
    for (std::size_t i = 0; i < actions.size() && i < actions_.size(); ++i)
        actions_[i]->setLook(deckButtonLook(actions[i], theme_), actions[i].hint);

    const double wideBefore = wideWidth();
    length_->refresh();
    zoom_->refresh();
    zoom_->setVisible(state_.zoomLabel().has_value());
    // The widget's own size may stay the same, and then no resize event comes, so the parts are
    // placed here as well as the new hint being announced.
    if (wideWidth() != wideBefore) {
        updateGeometry();
        layOut();
    }
}

std::vector<QWidget*> DeckControls::transportParts() const {
    // The insertion point is capped at the row's length, so a row of fewer than four buttons just
    // gets the label at its end.
    std::vector<QWidget*> parts(transport_.begin(), transport_.end());
    // The length stands after the loop button, before the zoom buttons.
    parts.insert(parts.begin() + std::min<std::ptrdiff_t>(4, std::ssize(parts)), length_);
    // Left out while not zoomed in, so it takes neither width nor a gap.
    if (state_.zoomLabel()) parts.push_back(zoom_);
    return parts;
}

double DeckControls::rowWidth(const std::vector<QWidget*>& parts) const {
    double width = 0;
    // The length label has a least width, so short texts do not shift the buttons after it.
    // placeRow() applies the same rule; the two must change together.
    for (const QWidget* part : parts)
        width += part == length_ ? std::max(lengthLabelWidth, widthOf(part)) : widthOf(part);
    // Gaps stand only between parts: three parts 26 wide need 78 + 2 × 8 = 94. An empty row gives
    // 0, not -8.
    return width + spacing * double(std::max<std::ptrdiff_t>(std::ssize(parts) - 1, 0));
}

double DeckControls::rowHeight(const std::vector<QWidget*>& parts) const {
    double height = 0;
    for (const QWidget* part : parts)
        height = std::max(height, double(part->sizeHint().height()));
    return height;
}

double DeckControls::wideWidth() const {
    const std::vector<QWidget*> actions(actions_.begin(), actions_.end());
    // The two rows stay at least 8 + 6 + 8 = 22 apart.
    return rowWidth(transportParts()) + spacing + leastRoomBetweenRows + spacing + rowWidth(actions);
}

double DeckControls::narrowHeight() const {
    std::vector<QWidget*> keepRow{keep_};
    keepRow.insert(keepRow.end(), actions_.begin(), actions_.end());
    // The divider is 1 high with a gap on either side: rows 30 and 40 high need 30 + 17 + 40 = 87.
    // layOut() adds up the same distances.
    return rowHeight(transportParts()) + spacing + 1 + spacing + rowHeight(keepRow);
}

int DeckControls::heightForWidth(int width) const {
    // Must agree with the test in layOut(), or the widget would get the height of one form and
    // draw the other.
    if (width >= wideWidth()) {
        std::vector<QWidget*> all = transportParts();
        all.insert(all.end(), actions_.begin(), actions_.end());
        return int(std::ceil(rowHeight(all)));
    }
    return int(std::ceil(narrowHeight()));
}

QSize DeckControls::sizeHint() const {
    // Rounded up so that the hinted width really fits one row: 400.4 cut to 400 would already fall
    // into the narrow form.
    const int width = int(std::ceil(wideWidth()));
    return {width, heightForWidth(width)};
}

QSize DeckControls::minimumSizeHint() const {
    std::vector<QWidget*> keepRow{keep_};
    keepRow.insert(keepRow.end(), actions_.begin(), actions_.end());
    // The narrow form is the smallest, so the wider of its two rows sets the least width.
    const double narrowWidth = std::max(rowWidth(transportParts()), rowWidth(keepRow));
    return {int(std::ceil(narrowWidth)), int(std::ceil(narrowHeight()))};
}

void DeckControls::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

// x runs on unrounded and each rectangle is rounded by itself, so rounding errors do not add up
// along the row. A part 20 high centred on 15 starts at 5.
void DeckControls::placeRow(const std::vector<QWidget*>& parts, double x, double centreY) {
    for (QWidget* part : parts) {
        const QSize hint = part->sizeHint();
        const double width =
            part == length_ ? std::max(lengthLabelWidth, double(hint.width())) : hint.width();
        part->setGeometry(QRectF(x, centreY - hint.height() / 2.0, width, hint.height()).toRect());
        x += width + spacing;
    }
}

void DeckControls::layOut() {
    const std::vector<QWidget*> transport = transportParts();
    const std::vector<QWidget*> actions(actions_.begin(), actions_.end());
    narrow_ = width() < wideWidth();
    keep_->setVisible(narrow_);
    if (!narrow_) {
        const double middle = height() / 2.0;
        placeRow(transport, 0, middle);
        // Set against the right edge, so spare width opens up between the two rows.
        placeRow(actions, width() - rowWidth(actions), middle);
    } else {
        const double transportHigh = rowHeight(transport);
        placeRow(transport, 0, transportHigh / 2);
        dividerY_ = transportHigh + spacing;
        std::vector<QWidget*> keepRow{keep_};
        // "KEEP" takes part in the measuring as well as the placing, so the centre line fits the
        // tallest part of the row.
        keepRow.insert(keepRow.end(), actions.begin(), actions.end());
        const double top = dividerY_ + 1 + spacing;
        placeRow(keepRow, 0, top + rowHeight(keepRow) / 2);
    }
    // The form or the divider may have changed without a new size, so a repaint is asked for.
    update();
}

void DeckControls::paintEvent(QPaintEvent*) {
    // In the wide form dividerY_ may still hold the value of an earlier narrow layout, so it is
    // not used.
    if (!narrow_) return;
    QPainter painter(this);
    painter.fillRect(QRectF(0, dividerY_, width(), 1), theme_.hairline);
}

} // namespace q27
