/*
 * Shows the takes as a scrolling list of rows, with the send line, a count and the erase question.
 * Presses go to the controller, and its changed() signal comes back to refresh(), which reads
 * everything again. Rows are made a page at a time and rebuilt only when the list itself differs
 * from the copy in shown_. The question box follows the controller's pending take, so the panel
 * does not decide for itself when to ask.
 */
#include "Q27AU/tape/views/TakesPanel.h"

#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/tape/TapeSheetController.h"
#include "Q27AU/tape/views/TapeIconButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace q27 {

namespace {

constexpr int rowInset = 6;
constexpr int rowSpacing = 7;
constexpr double rowRadius = 6;
const LabelStyle nameStyle{10, QFont::Medium, 0, 0.7};
const LabelStyle badgeStyle{7, QFont::Medium};
const LabelStyle sendLineStyle{10, QFont::Normal, 0, 0.7};

// The panel's buttons: the symbol at 11 points in the dim ink, in a 26-point cell on dark grey.
TapeIconLook panelLook(const QString& symbol, const TapeTheme& theme) {
    // Made on first use and shared by all the buttons, since the looks are built again on each
    // refresh.
    static const QColor cell = Color(u"1D2025");
    TapeIconLook look;
    look.symbol = symbol;
    look.cell = 26;
    look.symbolSize = 11;
    look.radius = 5;
    look.icon = theme.inkDim;
    look.fill = cell;
    look.border = theme.hairline;
    return look;
}

// A kind badge ("WAV", "MID", "PATCH") in a thin rounded outline.
class KindBadge : public QWidget {
public:
    KindBadge(const QString& kind, const TapeTheme& theme, QWidget* parent)
        : QWidget(parent), kind_(kind), theme_(theme) {
        setAccessibleName(kind);
        // The kind does not change after construction, so the size is measured once, with 3 of
        // room at each side and 1 above and below the text.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        return {int(std::ceil(labelWidth(kind_, badgeStyle) + 2 * 3)),
                int(std::ceil(labelHeight(badgeStyle) + 2 * 1))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintCard(painter, rect(), 2, Qt::transparent, theme_.hairline);
        drawLabel(painter, QRectF(rect()), kind_, badgeStyle, withOpacity(theme_.inkDim, 0.65));
    }

private:
    QString kind_;
    const TapeTheme& theme_;
};

} // namespace

// The row owns a copy of its take and does not follow later changes to it; a changed list gets new
// rows. Sheet and theme are references and must outlive the row.
TakeRow::TakeRow(TapeSheetController& sheet, GravelTake take, const TapeTheme& theme, QWidget* parent)
    : QWidget(parent), sheet_(sheet), take_(std::move(take)), theme_(theme) {
    setAccessibleName(GravelTake::displayName(take_.name));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rowInset, rowInset, rowInset, rowInset);
    row->setSpacing(rowSpacing);

    play_ = new TapeIconButton(panelLook(QStringLiteral("play.fill"), theme_),
                               QStringLiteral("Play the take"), this);
    // Matches togglePreview(), which does nothing for a take without audio.
    play_->setEnabled(take_.audio.has_value());
    connect(play_, &QAbstractButton::clicked, this, [this] { sheet_.togglePreview(take_); });
    row->addWidget(play_);

    // The name and badges take the room the buttons leave, however little: in a narrow sheet they
    // are cut off on the right, never the buttons.
    auto* names = new QWidget(this);
    names->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* nameColumn = new QVBoxLayout(names);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(1);
    const QString name = GravelTake::displayName(take_.name);
    // The line asks for its text on every paint: each call returns a copy of the captured name.
    nameColumn->addWidget(new TextLine([name] { return name; }, // NOLINT(performance-no-automatic-move)
                                       nameStyle, [this] { return theme_.ink; }, Qt::AlignLeft, names));
    auto* badges = new QHBoxLayout;
    badges->setSpacing(5);
    for (const QString& kind : take_.kinds())
        badges->addWidget(new KindBadge(kind, theme_, names));
    // Takes up the spare width, so the badges keep their size at the left.
    badges->addStretch(1);
    nameColumn->addLayout(badges);
    row->addWidget(names, 1);
    row->addSpacing(4); // between the names and the buttons, at least

    send_ = new TapeIconButton(panelLook(QStringLiteral("icloud.and.arrow.up"), theme_),
                               QStringLiteral("Send the take to the library"), this);
    connect(send_, &QAbstractButton::clicked, this, [this] { sheet_.send(take_); });
    // Sharing has nowhere to go on this platform: the button keeps its place and does nothing.
    share_ = new TapeIconButton(panelLook(QStringLiteral("square.and.arrow.up"), theme_),
                                QStringLiteral("Share the take"), this);
    erase_ = new TapeIconButton(panelLook(QStringLiteral("xmark"), theme_), QStringLiteral("Erase the take"),
                                this);
    connect(erase_, &QAbstractButton::clicked, this, [this] { sheet_.askToErase(take_); });
    for (TapeIconButton* button : {send_, share_, erase_})
        row->addWidget(button);
    refresh();
}

// Runs for every row on each change: when one take starts, the row that was playing finds its path
// no longer current and turns back to "play".
void TakeRow::refresh() {
    const bool playing = sheet_.isPlaying(take_);
    play_->setLook(panelLook(playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), theme_),
                   playing ? QStringLiteral("Stop the take") : QStringLiteral("Play the take"));
}

void TakeRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, rect(), rowRadius, theme_.panel, theme_.hairline);
}

TakesPanel::TakesPanel(TapeSheetController& sheet, const TapeTheme& theme, std::function<void()> onKitExport,
                       QWidget* parent)
    : QWidget(parent), sheet_(sheet), theme_(theme), onKitExport_(std::move(onKitExport)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    sendLine_ = new TextLine([this] { return sheet_.sendToast().value_or(QString()); }, sendLineStyle,
                             [this] { return theme_.accent; }, Qt::AlignLeft, this);
    // With the width ignored, a long send text cannot widen the panel.
    sendLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(sendLine_);
    buildHeader(column);

    emptyText_ = sheetLabel(QStringLiteral("NOTHING YET — SET IN/OUT AND EXPORT"), monoFont(9, QFont::Medium),
                            theme_.inkFaint, this);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    emptyText_->setMinimumHeight(40);
    column->addWidget(emptyText_);

    auto* content = new QWidget;
    listLayout_ = new QVBoxLayout(content);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(5);
    // Keeps a few rows at the top of the area. It has to stay the last item, because addRows()
    // inserts in front of it.
    listLayout_->addStretch(1);
    list_ = plainScrollArea(content, this);
    useSlimScrollBar(*list_);
    QScrollBar* bar = list_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // Adds the next page once the view is within one page of the end: with a maximum of 1000
        // and a page of 300, from 700 on. The new rows raise the maximum, so the page after that
        // waits for more scrolling.
        if (value >= bar->maximum() - bar->pageStep()) addRows();
    });
    column->addWidget(list_, 1);
    // Under the empty text, the room left stays empty: the panel keeps to the top.
    column->addStretch(0);
    // Kept for refresh(), which finds the stretch above as the column's last item; whatever is
    // added to the column must go before it.
    column_ = column;

    connect(&sheet_, &TapeSheetController::changed, this, &TakesPanel::refresh);
    // Comes after all the widgets are made, since it touches each part of the panel.
    refresh();
}

void TakesPanel::buildHeader(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(
        sheetLabel(QStringLiteral("TAKES"), monoFont(11, QFont::DemiBold, 2), theme_.inkDim, this));
    row->addWidget(sheetLabel(QStringLiteral("· DOCUMENTS/TAKES · IN THE FILES APP"),
                              monoFont(8, QFont::Medium), theme_.inkFaint, this));
    row->addStretch(1);
    count_ = sheetLabel(QString(), monoFont(10, QFont::Medium), theme_.inkFaint, this);
    row->addWidget(count_);
    kitExport_ = new TapeIconButton(panelLook(QStringLiteral("shippingbox"), theme_),
                                    QStringLiteral("Export kits and samples"), this);
    connect(kitExport_, &QAbstractButton::clicked, this, [this] {
        // The callback may be empty, and then the button does nothing.
        if (onKitExport_) onKitExport_();
    });
    row->addWidget(kitExport_);
    column->addLayout(row);
}

void TakesPanel::refresh() {
    sendLine_->refresh();
    sendLine_->setVisible(sheet_.sendToast().has_value());
    count_->setText(QString::number(sheet_.takes().size()));
    // Presses on a row (play, send, ask to erase) emit changed() without reading the takes again,
    // so the lists are equal and the row is not deleted inside its own click. It also keeps the
    // scroll position while only the send text or the preview changes.
    if (sheet_.takes() != shown_) rebuildRows();
    for (TakeRow* row : rows_)
        row->refresh();
    const bool empty = sheet_.takes().empty();
    emptyText_->setVisible(empty);
    list_->setVisible(!empty);
    // The spare height goes to the last stretch while the list is hidden, and to the list
    // otherwise.
    column_->setStretch(column_->count() - 1, empty ? 1 : 0);
    followQuestion();
}

// Deleting a row also takes it out of the layout. rows_ must be empty and shown_ renewed before
// addRows(), which goes on from the number of rows made. A long list begins again with its first
// page.
void TakesPanel::rebuildRows() {
    for (TakeRow* row : rows_)
        delete row;
    rows_.clear();
    shown_ = sheet_.takes();
    addRows();
}

void TakesPanel::addRows() {
    // rows_.size() is both the number shown and the index of the next take. With pages of 10, 25
    // takes would give 10, 20 and then 25 rows; with all shown the loop does not run.
    const std::size_t until = std::min(shown_.size(), rows_.size() + rowsPerPage);
    for (std::size_t i = rows_.size(); i < until; ++i) {
        auto* row = new TakeRow(sheet_, shown_[i], theme_);
        // The row was made without a parent; inserting it into the layout gives it one, which then
        // owns it.
        listLayout_->insertWidget(listLayout_->count() - 1, row);
        rows_.push_back(row);
    }
}

// The erase question is open exactly while a take waits for it.
void TakesPanel::followQuestion() {
    const bool wanted = sheet_.pendingDelete().has_value();
    if (!wanted && question_) {
        QMessageBox* box = question_;
        // Forgotten and disconnected before it closes, so that closing it from here is not taken
        // for an answer to the question.
        question_ = nullptr;
        box->disconnect(this);
        box->close();
    }
    // A box already open stays as it is, so repeated refreshes do not stack up questions.
    if (!wanted || question_) return;
    question_ = askToConfirm(this, QStringLiteral("Erase this take?"), sheet_.eraseMessage(),
                             QStringLiteral("Erase"), [this](bool erase) {
                                 // Cleared first, because confirmErase() and cancelErase() emit
                                 // changed() and lead back into followQuestion(). With the take no
                                 // longer pending and no box remembered, that call does nothing;
                                 // otherwise it would close the box in the middle of its own
                                 // answer.
                                 question_ = nullptr;
                                 if (erase)
                                     sheet_.confirmErase();
                                 else
                                     sheet_.cancelErase();
                             });
}

} // namespace q27
