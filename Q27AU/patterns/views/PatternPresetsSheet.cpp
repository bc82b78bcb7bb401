/*
 * Builds the sheet's widgets once and then keeps them in step with a controller that holds the
 * state. Clicks and edits go to the controller, its `changed` signal calls refresh(), and
 * refresh() compares what is on screen with what the controller answers, rebuilding chips or rows
 * only where they differ. Two pairs of vectors run in parallel and are replaced together:
 * `chipGenres_` with `chips_`, and `shown_` with `items_`. The build functions must all have run
 * before the first refresh(), which touches what they create.
 */
#include "Q27AU/patterns/views/PatternPresetsSheet.h"

#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/patterns/views/PresetSheetControls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace q27 {

namespace {

// The sheet follows its controller as each change lands, often from a tap on the very button a
// rebuild replaces: the old widget goes out of sight now and is deleted once that tap is over.
void discard(QWidget* widget) {
    // Null is a normal case: closing a chooser that was never opened ends here.
    if (!widget) return;
    widget->hide();
    // Until it is deleted the widget keeps its place in the layout, but a hidden widget is given
    // no room there.
    widget->deleteLater();
}

// The chooser under an open row: LOOP and the six sections in a row that scrolls sideways, then
// LAY THE SONG beside what it does. `choose` gets the index of the chip among the controller's.
class PresetChooser : public QWidget {
public:
    PresetChooser(const std::vector<PatternPresetsSheetController::ChooserChip>& chips,
                  const std::function<void(std::size_t)>& choose, QWidget* parent)
        : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 0, 0, 4);
        column->setSpacing(6);

        // Made without a parent: the scroller takes it over further down.
        auto* partsRow = new QWidget;
        auto* parts = new QHBoxLayout(partsRow);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->setSpacing(5);
        auto* songRow = new QHBoxLayout;
        songRow->setSpacing(8);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const auto& chip = chips[i];
            // Chips in `parts` get their parent as they are added, the song chip only once
            // `songRow` joins the column.
            auto* button = new PresetChip(PresetChip::Kind::chooser, chip.title, chip.detail);
            button->setAccessibleName(chip.accessibleName);
            // `choose` is copied into the connection, because the reference is only good for the
            // length of this call.
            connect(button, &QAbstractButton::clicked, this, [choose, i] { choose(i); });
            // Kept in the order of `chips`, whichever row the button went to, so that setLit() can
            // match by index.
            buttons_.push_back(button);
            if (chip.kind == PatternPresetsSheetController::ChooserChip::Kind::song)
                songRow->addWidget(button, 0, Qt::AlignVCenter);
            else
                parts->addWidget(button);
        }
        parts->addStretch(1);
        // False: a mostly vertical wheel move over these chips gets the scroll area's ordinary
        // handling instead of moving them sideways.
        column->addWidget(new SidewaysScroller(partsRow, false, this));

        auto* description =
            sheetLabel(PatternPresetsSheetController::songDescription(), monoFont(7, QFont::Medium, 0.8),
                       withOpacity(Palette::inkDim(), 0.8), this);
        description->setWordWrap(true);
        songRow->addWidget(description, 1, Qt::AlignVCenter);
        column->addLayout(songRow);
        setLit(chips);
    }

    // Changes the lit states only. Titles and the number of buttons stay as built, and entries
    // beyond the shorter of the two lists are ignored.
    void setLit(const std::vector<PatternPresetsSheetController::ChooserChip>& chips) {
        for (std::size_t i = 0; i < chips.size() && i < buttons_.size(); ++i)
            buttons_[i]->setLit(chips[i].lit);
    }
    const std::vector<PresetChip*>& buttons() const { return buttons_; }

private:
    std::vector<PresetChip*> buttons_;
};

} // namespace

// One preset of the list: its row and, while its chooser is open, the chooser under it.
class PresetItem : public QWidget {
public:
    PresetItem(PatternPreset preset, QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(6);
        row_ = new PresetRow(std::move(preset), this);
        column_->addWidget(row_);
    }

    PresetRow* row() const { return row_; }
    PresetChooser* chooser() const { return chooser_; }

    // The chooser's chips while it is open, none to close it.
    void showChooser(const std::vector<PatternPresetsSheetController::ChooserChip>* chips,
                     const std::function<void(std::size_t)>& choose) {
        // The pointer is cleared at once although the widget lives a little longer, so chooser()
        // answers null and a new chooser can open before the old one is gone.
        if (!chips) {
            discard(std::exchange(chooser_, nullptr));
            return;
        }
        // An open chooser is only relit, and the `choose` passed this time is dropped. The first
        // one stays good because it looks the chips up again when tapped.
        if (chooser_) return chooser_->setLit(*chips);
        chooser_ = new PresetChooser(*chips, choose, this);
        column_->addWidget(chooser_);
    }

private:
    QVBoxLayout* column_;
    PresetRow* row_ = nullptr;
    // Null while the chooser is closed; the widget itself belongs to this item as its Qt parent.
    PresetChooser* chooser_ = nullptr;
};

PatternPresetsSheet::PatternPresetsSheet(Q27Model& model, Environment environment,
                                         std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), controller_(model, std::move(environment)), dismiss_(std::move(dismiss)) {
    setWindowTitle(QStringLiteral("PATTERNS"));
    // The sheet holds the keyboard itself, so the name field is not focused until it is clicked,
    // and a click beside it puts the keyboard away.
    setFocusPolicy(Qt::ClickFocus);
    useSheetBackground(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    buildHeader(column);
    buildNameRow(column);
    buildChipRow(column);
    buildList(column);

    connect(&controller_, &PatternPresetsSheetController::changed, this, &PatternPresetsSheet::refresh);
    // An empty `dismiss` is allowed: calling an empty std::function would throw.
    connect(&controller_, &PatternPresetsSheetController::closeRequested, this, [this] {
        if (dismiss_) dismiss_();
    });
    refresh();
}

PatternPresetsSheet::~PatternPresetsSheet() = default;

void PatternPresetsSheet::buildHeader(QVBoxLayout* column) {
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(
        sheetLabel(QStringLiteral("PATTERNS"), monoFont(12, QFont::DemiBold, 3), Palette::inkDim(), this));
    target_ = sheetLabel(QString(), monoFont(10, QFont::DemiBold, 1.5), Palette::accent(), this);
    header->addWidget(target_);
    header->addStretch(1);
    // ChipButton asks this for its lit state when it paints; REVERT and CLOSE never light.
    const auto unlit = [] { return false; };
    revert_ = new ChipButton(QStringLiteral("REVERT"), unlit, this);
    close_ = new ChipButton(QStringLiteral("CLOSE"), unlit, this);
    header->addWidget(revert_);
    header->addWidget(close_);
    column->addLayout(header);
    connect(revert_, &QAbstractButton::clicked, &controller_, &PatternPresetsSheetController::revert);
    connect(close_, &QAbstractButton::clicked, &controller_, &PatternPresetsSheetController::close);
}

void PatternPresetsSheet::buildNameRow(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    name_ = new NameField(this);
    save_ = new ChipButton(
        QStringLiteral("SAVE"), [this] { return controller_.canSave(); }, this);
    row->addWidget(name_, 1);
    row->addWidget(save_);
    column->addLayout(row);
    QLineEdit* edit = name_->edit();
    edit->installEventFilter(this);
    // textEdited comes from the user's typing only. The setText() in refresh() does not raise it,
    // so a name set by the controller is not sent back to it.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { controller_.setName(text); });
    // Return goes straight to save() without a look at canSave(), which here only decides whether
    // SAVE is lit.
    connect(edit, &QLineEdit::returnPressed, &controller_, &PatternPresetsSheetController::save);
    connect(save_, &QAbstractButton::clicked, &controller_, &PatternPresetsSheetController::save);
}

void PatternPresetsSheet::buildChipRow(QVBoxLayout* column) {
    auto* row = new QWidget;
    chipLayout_ = new QHBoxLayout(row);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(6);
    // The closing stretch keeps the chips to the left; rebuildChips() inserts in front of it.
    chipLayout_->addStretch(1);
    // Must come before the scroller is made: it takes its own fixed height from the row then, when
    // there are no chips yet to give one. 28 is the height of a genre chip.
    row->setFixedHeight(28);
    chipRow_ = new SidewaysScroller(row, true, this);
    column->addWidget(chipRow_);
}

void PatternPresetsSheet::buildList(QVBoxLayout* column) {
    auto* content = new QWidget;
    listLayout_ = new QVBoxLayout(content);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(6);
    emptyText_ = sheetLabel(QStringLiteral("NOTHING SAVED YET. BUILD A PATTERN, NAME IT, SAVE."),
                            monoFont(9, QFont::Medium, 1.2), Palette::inkDim(), content);
    emptyText_->setContentsMargins(0, 20, 0, 0);
    emptyText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    emptyText_->setWordWrap(true);
    // The empty text stays at index 0 and the stretch stays last; rebuildList() counts on both.
    listLayout_->addWidget(emptyText_);
    listLayout_->addStretch(1);

    list_ = plainScrollArea(content, this);
    column->addWidget(list_, 1);
}

// The pointers hold until the next rebuildList(), which discards the rows.
std::vector<PresetRow*> PatternPresetsSheet::rows() const {
    std::vector<PresetRow*> rows;
    for (PresetItem* item : items_)
        rows.push_back(item->row());
    return rows;
}

std::vector<PresetChip*> PatternPresetsSheet::chooserChips() const {
    // The first open chooser in list order is the one reported.
    for (PresetItem* item : items_)
        if (item->chooser()) return item->chooser()->buttons();
    return {};
}

void PatternPresetsSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from the task bar is no new presentation.
    if (event->spontaneous()) return;
    // Focus goes to the sheet itself, which keeps it off the name field until that is clicked.
    setFocus(Qt::OtherFocusReason);
    controller_.appear();
    // Looks again here, so the sheet is current even if appear() announced no change.
    refresh();
}

// Only listens: the event goes on to the base class and from there to the edit as usual.
bool PatternPresetsSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == name_->edit() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        controller_.setNameFocused(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

// Can be run at any time and as often as wanted: with an unchanged controller it rebuilds nothing
// and leaves the name and the scrolling alone.
void PatternPresetsSheet::refresh() {
    const PatternPresetsSheetController& sheet = controller_;
    target_->setText(sheet.targetText());
    revert_->setVisible(sheet.loaded().has_value());
    save_->update(); // its lit state is asked for as it paints
    QLineEdit* edit = name_->edit();
    // Setting the same text again would still move the cursor to the end, so while the user types
    // in the middle of a name it is left alone.
    if (edit->text() != sheet.name()) edit->setText(sheet.name());
    // The controller can take focus from the field here, but not give it.
    if (!sheet.nameFocused() && edit->hasFocus()) edit->clearFocus();

    if (auto genres = sheet.genres(); genres != chipGenres_) rebuildChips(std::move(genres));
    // `litGenre_` limits the scrolling to a change of genre; otherwise each refresh would undo the
    // user's own scrolling of the row.
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        chips_[i]->setLit(chipGenres_[i] == sheet.genre());
        // A chip lit by something else than a tap on it (SAVE lights MINE) may stand out of view.
        if (chips_[i]->isLit() && sheet.genre() != litGenre_) chipRow_->bringIntoView(chips_[i]);
    }
    // Only after the loop, which compares with the genre of the refresh before.
    litGenre_ = sheet.genre();

    // New items start with their choosers closed; the loop below opens the right one again.
    if (auto shown = sheet.shownPresets(); shown != shown_) rebuildList(std::move(shown));
    for (PresetItem* item : items_) {
        const PatternPreset& preset = item->row()->preset();
        item->row()->setLoaded(sheet.isLoaded(preset));
        const auto chips = sheet.isOpen(preset) ? sheet.chooser(preset)
                                                : std::vector<PatternPresetsSheetController::ChooserChip>();
        // `chips` is only borrowed for the call. The callback keeps its own copy of the preset and
        // asks for the chips afresh when tapped, so the index is checked against the list as it
        // stands then.
        item->showChooser(chips.empty() ? nullptr : &chips, [this, preset](std::size_t index) {
            const auto now = controller_.chooser(preset);
            if (index < now.size()) controller_.choose(preset, now[index]);
        });
    }
    emptyText_->setVisible(items_.empty());
}

void PatternPresetsSheet::rebuildChips(std::vector<std::string> genres) {
    for (PresetChip* chip : chips_)
        discard(chip);
    chips_.clear();
    chipGenres_ = std::move(genres);
    for (const std::string& genre : chipGenres_) {
        auto* chip = new PresetChip(PresetChip::Kind::genre, QString::fromStdString(genre));
        // The index counts new chips only: the first goes in at 0, the second at 1, ahead of
        // discarded ones still waiting for deletion.
        chipLayout_->insertWidget(int(chips_.size()), chip);
        chip->show(); // at once, so the row's next layout places it (a lit one is brought into view)
        // The genre is captured by value, since the next rebuild replaces the strings in
        // `chipGenres_`.
        connect(chip, &QAbstractButton::clicked, this, [this, genre] { controller_.chooseGenre(genre); });
        chips_.push_back(chip);
    }
}

void PatternPresetsSheet::rebuildList(std::vector<PatternPreset> presets) {
    for (PresetItem* item : items_)
        discard(item);
    items_.clear();
    shown_ = std::move(presets);
    for (const PatternPreset& preset : shown_) {
        // With two rows in place the third goes in at 2 + 1 = 3, behind the empty text at 0 and
        // the rows at 1 and 2. Discarded items not yet deleted are pushed further back.
        auto* item = new PresetItem(preset, list_->widget());
        // After the empty text, before the closing stretch.
        listLayout_->insertWidget(int(items_.size()) + 1, item);
        connect(item->row(), &QAbstractButton::clicked, this, [this, preset] { controller_.tap(preset); });
        // A row has a mark only when its preset is `mine`. The mark is a button on top of the row,
        // so a click on it does not also tap the row.
        if (QAbstractButton* mark = item->row()->deleteMark())
            connect(mark, &QAbstractButton::clicked, this, [this, preset] { controller_.remove(preset); });
        items_.push_back(item);
    }
}

QWidget* makePatternPresetsSheet(Q27Model& model, PatternPresetsSheetController::Environment environment,
                                 std::function<void()> dismiss, QWidget* parent) {
    return new PatternPresetsSheet(model, std::move(environment), std::move(dismiss), parent);
}

} // namespace q27
