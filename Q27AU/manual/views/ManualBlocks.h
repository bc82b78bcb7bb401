#pragma once
#include "Q27AU/manual/GravelManualBook.h"
#include "Q27AU/manual/views/BaselineRow.h"
#include "Q27AU/manual/views/StyledTextView.h"

#include <QWidget>

#include <vector>

namespace q27 {

// The rows of the manual's list other than entry cards.

// The opening block: the heading, the paragraphs and the tag line, marked by an accent bar.
class ThesisBlock : public QWidget {
    Q_OBJECT
public:
    ThesisBlock(const GravelManualBook::Thesis& thesis, const GravelManualInk& ink,
                QWidget* parent = nullptr);
    const std::vector<StyledTextView*>& paragraphs() const { return paragraphs_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
    std::vector<StyledTextView*> paragraphs_;
};

// "NOTHING IN THE BOOK SAYS “…”" and the hint of faceplate names.
class NothingFoundBlock : public QWidget {
    Q_OBJECT
public:
    NothingFoundBlock(const QString& hint, QWidget* parent = nullptr);
    void setNeedle(const QString& needle);
    QString lineText() const { return line_->styledText().text; }
    QString hintText() const { return hint_->styledText().text; }

private:
    StyledTextView* line_;
    StyledTextView* hint_;
};

// A group's italic numeral and its title, over a rule.
class GroupHeading : public QWidget {
    Q_OBJECT
public:
    GroupHeading(const GravelManualBook::Group& group, const GravelManualInk& ink, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BaselineRow* row_;
};

// The closing line of the book, in serif italics, centred.
class ColophonLine : public StyledTextView {
    Q_OBJECT
public:
    explicit ColophonLine(const QString& colophon, QWidget* parent = nullptr);
};

// One unstyled piece of text.
StyledText plainStyled(const QString& text);

} // namespace q27
