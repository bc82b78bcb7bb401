#pragma once
#include "Q27AU/manual/GravelManualBook.h"
#include "Q27AU/manual/views/BaselineRow.h"
#include "Q27AU/manual/views/StyledTextView.h"

#include <QWidget>

#include <vector>

namespace q27 {

// One entry's card: number, title and `where` tag, the paragraphs, and the figure when it has one.
// Search hits are marked with setNeedle(); a click on a link comes out of linkActivated().
class GravelManualEntry : public QWidget {
    Q_OBJECT
public:
    // The card takes the figure (may be null).
    GravelManualEntry(const GravelManualBook::Entry& entry, const GravelManualInk& ink, QWidget* figure,
                      QWidget* parent = nullptr);

    void setNeedle(const QString& needle);
    const GravelManualBook::Entry& entry() const { return entry_; }
    StyledTextView* title() const { return header_->title(); }
    const std::vector<StyledTextView*>& paragraphs() const { return paragraphs_; }
    QWidget* figure() const { return figure_; }

signals:
    void linkActivated(const QString& target);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GravelManualBook::Entry entry_;
    GravelManualInk ink_;
    QString needle_;
    bool styled_ = false; // the texts have been set for needle_
    BaselineRow* header_;
    std::vector<StyledTextView*> paragraphs_;
    QWidget* figure_;
};

} // namespace q27
