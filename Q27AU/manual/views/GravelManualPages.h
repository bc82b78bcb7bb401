#pragma once
#include "Q27AU/manual/GravelManualBook.h"
#include "Q27AU/manual/GravelManualPagePlan.h"
#include "Q27AU/manual/views/GravelManualEntry.h"
#include "Q27AU/manual/views/ManualBlocks.h"
#include "Q27AU/manual/views/ManualHeader.h"

#include <QAbstractScrollArea>
#include <QPropertyAnimation>
#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

namespace q27 {

// The manual's screen: a fixed header (plate, FIELD MANUAL, search, close) over one scrolling column
// with the thesis, the numbered groups of entry cards, the colophon and the version line. Typing
// filters the cards and marks the needle in them; a link clears the search and scrolls to its entry.
class GravelManualPages : public QWidget {
    Q_OBJECT
public:
    using GoTo = std::function<void(const QString& id)>;
    struct Setup {
        QString plate;
        GravelManualInk ink;
        QString hint; // faceplate names offered when a search finds nothing
        QSet<QString> figured;
        std::function<void()> close;
        std::function<QWidget*(GoTo)> front;               // under the thesis; may give null
        std::function<QWidget*(const QString& id)> figure; // may give null
        GravelManualBook book;
    };

    // Below this width the header is set compact.
    static constexpr int kCompactBelow = 600;
    // A link's scroll to its target (ease-in-out).
    static constexpr int kLinkScrollMilliseconds = 250;

    explicit GravelManualPages(Setup setup, QWidget* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    const QString& needle() const { return needle_; }
    bool searching() const { return header_->searchField()->searching(); }
    bool isCompact() const { return width() < kCompactBelow; }
    const GravelManualPagePlan& plan() const { return plan_; }

    ManualHeader* header() const { return header_; }
    QAbstractScrollArea* list() const { return scroll_; }
    QPropertyAnimation* linkScroll() const { return scrolling_; }
    QWidget* content() const { return content_; } // the whole column, scrolled in the list
    ThesisBlock* thesis() const { return thesis_; }
    NothingFoundBlock* nothingFound() const { return nothing_; }
    GravelManualEntry* card(const QString& id) const;
    GroupHeading* heading(int group) const { return headings_.at(std::size_t(group)); }
    QWidget* versionLine() const { return version_; }
    QWidget* colophon() const { return colophon_; }
    // The row a scroll id names while it shows: an entry's card, or for "manual-top" the top block.
    QWidget* rowForId(const QString& id) const;

    // Scrolls, animated, to the row with that id; the query stays.
    void goTo(const QString& id);
    // A link's target: clears the query at once, then on a later turn scrolls to the target.
    void openLink(const QString& target);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildList();
    void applyQuery();
    void relayout();
    void scrollTo(QWidget* row, bool animated);

    Setup setup_;
    ManualHeader* header_;
    QAbstractScrollArea* scroll_;
    QWidget* content_;
    QPropertyAnimation* scrolling_;
    ThesisBlock* thesis_ = nullptr;
    QWidget* front_ = nullptr;
    NothingFoundBlock* nothing_ = nullptr;
    std::vector<GroupHeading*> headings_;
    std::vector<std::vector<GravelManualEntry*>> cards_;
    QWidget* colophon_ = nullptr;
    QWidget* version_ = nullptr;
    std::vector<QWidget*> rows_; // every row, in list order
    QString needle_;
    GravelManualPagePlan plan_;
};

} // namespace q27
