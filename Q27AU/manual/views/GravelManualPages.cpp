/*
 * Shows a whole manual as one scrolling column beneath a header with a search field. The rows are
 * built once; a search asks GravelManualPagePlan which of them to show, hides the rest and lays
 * the column out again. Heights and the scroll range are set by hand in relayout(), which runs
 * after each new plan and each resize of the viewport. A link clears the search first and scrolls
 * afterwards, so that its target is showing by then.
 */
#include "Q27AU/manual/views/GravelManualPages.h"

#include "Q27AU/face/SheetParts.h"

#include "Q27AU/manual/views/GravelVersionLine.h"
#include "Q27AU/manual/views/ManualFonts.h"
#include "platform/Animation.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace q27 {

using Row = GravelManualPagePlan::Row;

namespace {

// Scrolls one content widget that the pages size themselves. (A QScrollArea would work out its
// content's minimum size at every resize, which lays every paragraph out again at its narrowest.)
class ManualScrollArea : public QAbstractScrollArea {
public:
    explicit ManualScrollArea(QWidget* parent) : QAbstractScrollArea(parent) {}
    void setContent(QWidget* content) {
        content_ = content;
        content_->setParent(viewport());
        // Giving a widget a new parent hides it, so it has to be shown again.
        content_->show();
    }

protected:
    void scrollContentsBy(int, int) override {
        // Placed from the bar's value and not from the deltas, so the position cannot drift: a
        // value of 300 puts the content at -300.
        if (content_) content_->move(0, -verticalScrollBar()->value());
    }

private:
    QWidget* content_ = nullptr;
};

} // namespace

GravelManualPages::GravelManualPages(Setup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new ManualHeader(setup_.plate, setup_.ink, this);
    column->addWidget(header_);

    auto* scroll = new ManualScrollArea(this);
    scroll_ = scroll;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useSlimScrollBar(*scroll_);
    useListScrollLine(*scroll_);
    QPalette page = palette();
    page.setColor(QPalette::Window, toColor(manualPage));
    page.setColor(QPalette::Base, toColor(manualPage)); // the viewport and what it holds paint Base
    scroll_->setPalette(page);
    scroll_->viewport()->setPalette(page);
    // The viewport is watched, not just this widget, because its width can also change when the
    // scroll bar appears or goes.
    scroll_->viewport()->installEventFilter(this);
    column->addWidget(scroll_, 1);

    content_ = new QWidget;
    content_->setPalette(page);
    content_->setAutoFillBackground(true);
    buildList();
    scroll->setContent(content_);

    // Made before applyQuery() is first called below, since that stops it.
    scrolling_ = new QPropertyAnimation(scroll_->verticalScrollBar(), "value", this);
    scrolling_->setDuration(kLinkScrollMilliseconds);
    scrolling_->setEasingCurve(easing::easeInOut());

    auto* search = header_->searchField()->edit();
    connect(search, &QLineEdit::textChanged, this, &GravelManualPages::applyQuery);
    // Scrolling by hand puts the keyboard away and takes over from a link's scroll.
    connect(scroll_->verticalScrollBar(), &QScrollBar::actionTriggered, search, &QWidget::clearFocus);
    // Setting the bar's value from code does not emit actionTriggered, so the animation's own
    // steps do not stop it.
    connect(scroll_->verticalScrollBar(), &QScrollBar::actionTriggered, scrolling_, &QAbstractAnimation::stop);
    const auto close = [this] {
        if (setup_.close) setup_.close();
    };
    connect(header_->closeButton(), &QAbstractButton::clicked, this, close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut); // also when nothing inside has the focus
    connect(escape, &QShortcut::activated, this, close);

    applyQuery();
}

void GravelManualPages::buildList() {
    auto* list = new QVBoxLayout(content_);
    list->setSpacing(14);
    list->setContentsMargins(16, 16, 16, 16);
    // rows_ keeps the order of the layout. applyQuery() hides whatever it finds here that the plan
    // leaves out, and scrollTo() looks here for the first row showing, so each row has to be added
    // through this.
    const auto add = [&](QWidget* row) {
        list->addWidget(row);
        rows_.push_back(row);
        return row;
    };
    const auto follow = [this](const QString& target) { openLink(target); };

    thesis_ = new ThesisBlock(setup_.book.thesis, setup_.ink, content_);
    for (StyledTextView* paragraph : thesis_->paragraphs())
        connect(paragraph, &StyledTextView::linkActivated, this, follow);
    add(thesis_);
    if (setup_.front) {
        // The front may be unset or may answer null, and then no row is added. The function it is
        // given scrolls without clearing the search, unlike a link.
        if (QWidget* front = setup_.front([this](const QString& id) { goTo(id); })) front_ = add(front);
    }
    nothing_ = new NothingFoundBlock(setup_.hint, content_);
    add(nothing_);
    for (const auto& group : setup_.book.groups) {
        headings_.push_back(new GroupHeading(group, setup_.ink, content_));
        add(headings_.back());
        // One list of cards per group, filled in the book's order, as headings_ is. applyQuery()
        // picks cards and headings by the plan's group and entry numbers, so nothing may be
        // skipped or reordered here.
        auto& cards = cards_.emplace_back();
        for (const auto& entry : group.entries) {
            QWidget* figure =
                setup_.figured.contains(entry.id) && setup_.figure ? setup_.figure(entry.id) : nullptr;
            auto* card = new GravelManualEntry(entry, setup_.ink, figure, content_);
            connect(card, &GravelManualEntry::linkActivated, this, follow);
            cards.push_back(card);
            add(card);
        }
    }
    if (setup_.book.colophon) colophon_ = add(new ColophonLine(*setup_.book.colophon, content_));
    version_ = add(new GravelVersionLine(setup_.plate, content_));
}

QString GravelManualPages::query() const {
    return header_->searchField()->edit()->text();
}

void GravelManualPages::setQuery(const QString& query) {
    header_->searchField()->edit()->setText(query);
}

GravelManualEntry* GravelManualPages::card(const QString& id) const {
    // Finds hidden cards too, and the first one if an id occurs twice; rowForId() is what leaves
    // out the hidden ones.
    for (const auto& group : cards_)
        for (GravelManualEntry* card : group)
            if (card->entry().id == id) return card;
    return nullptr;
}

QWidget* GravelManualPages::rowForId(const QString& id) const {
    QWidget* row = nullptr;
    // The top is the thesis, or the nothing-found block while the thesis is hidden.
    if (id == QLatin1String(GravelManualPagePlan::kTopId))
        row = !thesis_->isHidden() ? static_cast<QWidget*>(thesis_) : nothing_;
    else
        row = card(id);
    // isHidden() tells whether the row itself was hidden. isVisible() would also be false while
    // the window is not yet shown, and the constructor's scroll to the top would find no row.
    return row && !row->isHidden() ? row : nullptr;
}

void GravelManualPages::applyQuery() {
    const QString needle = GravelManualPagePlan::needle(query());
    // Spaces typed at either end leave the needle, and so the list and its position, alone.
    if (needle == needle_ && !plan_.rows.empty()) return;
    needle_ = needle;
    plan_ = GravelManualPagePlan::make(setup_.book, needle_, setup_.figured);

    std::vector<QWidget*> shown;
    for (const Row& row : plan_.rows) {
        switch (row.kind) {
        case Row::Kind::thesis:
            shown.push_back(thesis_);
            break;
        case Row::Kind::front:
            shown.push_back(front_);
            break;
        case Row::Kind::nothingFound:
            nothing_->setNeedle(needle_);
            shown.push_back(nothing_);
            break;
        case Row::Kind::heading:
            shown.push_back(headings_[std::size_t(row.group)]);
            break;
        case Row::Kind::card: {
            GravelManualEntry* card = cards_[std::size_t(row.group)][std::size_t(row.entry)];
            // Only cards that are shown get the new needle; a hidden one keeps its old marks until
            // a plan brings it back.
            card->setNeedle(needle_);
            shown.push_back(card);
            break;
        }
        case Row::Kind::colophon:
            shown.push_back(colophon_);
            break;
        case Row::Kind::versionLine:
            shown.push_back(version_);
            break;
        }
    }
    for (QWidget* row : rows_)
        row->setVisible(std::find(shown.begin(), shown.end(), row) != shown.end());
    // Comes after the visibility changes, because the layout leaves hidden rows out of its height.
    relayout();
    // Back to the top block at once, before anything queued after this change (a link's scroll).
    scrolling_->stop();
    if (QWidget* top = rowForId(QLatin1String(GravelManualPagePlan::kTopId))) scrollTo(top, false);
}

void GravelManualPages::relayout() {
    const int width = scroll_->viewport()->width();
    // Centred in the full width, as the header is, so a scroll bar does not shift the column.
    const int left = centredColumnMargin(scroll_->width());
    // Takes the scroll bar's width off the right margin alone. With an area 800 wide, a viewport
    // of 790 and a left margin of 60, the right is 50, and the column stays 680 wide as it would
    // be without the bar. Below 16 the margin gives no more and the column narrows.
    const int right = std::max(16, left - (scroll_->width() - width));
    QLayout* list = content_->layout();
    list->setContentsMargins(left, 16, right, 16);
    list->invalidate();
    // Wrapped text makes the height depend on the width, so it is asked for at exactly the width
    // the content is given next.
    const int height = list->totalHeightForWidth(width);
    content_->resize(width, height);
    // Places the rows now instead of at a later event, because scrollTo() may read a row's y
    // straight after this.
    list->activate();
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int page = scroll_->viewport()->height();
    bar->setPageStep(page);
    // Content 2000 high in a page of 600 scrolls from 0 to 1400; content that fits gives a range
    // of 0.
    bar->setRange(0, std::max(0, height - page));
}

void GravelManualPages::scrollTo(QWidget* row, bool animated) {
    // The top block stands at the very top of the list, inset included.
    const auto first = std::find_if(rows_.begin(), rows_.end(), [](QWidget* r) { return !r->isHidden(); });
    QScrollBar* bar = scroll_->verticalScrollBar();
    // A row near the end cannot reach the top, so the target stops at the maximum: a row at 1900
    // with a maximum of 1400 scrolls to 1400.
    const int target = std::min(first != rows_.end() && *first == row ? 0 : row->y(), bar->maximum());
    // Stopped for a jump as well, or a scroll still running would move the bar away again.
    scrolling_->stop();
    if (!animated) {
        bar->setValue(target);
        return;
    }
    scrolling_->setStartValue(bar->value());
    scrolling_->setEndValue(target);
    scrolling_->start();
}

void GravelManualPages::goTo(const QString& id) {
    if (QWidget* row = rowForId(id)) scrollTo(row, true);
}

void GravelManualPages::openLink(const QString& target) {
    setQuery(QString());
    // Clearing the field runs applyQuery() at once, which shows the rows again and jumps to the
    // top; the scroll then starts from there on the next pass of the event loop. With the field
    // already empty it starts from where the reader is. Passing `this` drops the call if the pages
    // are deleted first.
    QTimer::singleShot(0, this, [this, target] { goTo(target); });
}

bool GravelManualPages::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed and still goes on to the viewport.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, event);
}

void GravelManualPages::resizeEvent(QResizeEvent* event) {
    header_->titleBlock()->setCompact(isCompact());
    QWidget::resizeEvent(event);
}

void GravelManualPages::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), toColor(manualPage));
}

} // namespace q27
