#pragma once
#include "Q27AU/tape/GravelTake.h"
#include "Q27AU/tape/views/TapeTheme.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace q27 {

class TapeIconButton;
class TapeSheetController;
class TextLine;

// One take of the list: play or stop (disabled without audio), its name and kind badges, send, share
// and erase, on a panel card.
class TakeRow : public QWidget {
    Q_OBJECT

public:
    TakeRow(TapeSheetController& sheet, GravelTake take, const TapeTheme& theme, QWidget* parent = nullptr);

    const GravelTake& take() const { return take_; }
    TapeIconButton* playButton() const { return play_; }
    TapeIconButton* sendButton() const { return send_; }
    TapeIconButton* shareButton() const { return share_; }
    TapeIconButton* eraseButton() const { return erase_; }
    // Play or stop, as the preview stands now.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TapeSheetController& sheet_;
    GravelTake take_;
    const TapeTheme& theme_;
    TapeIconButton* play_ = nullptr;
    TapeIconButton* send_ = nullptr;
    TapeIconButton* share_ = nullptr;
    TapeIconButton* erase_ = nullptr;
};

// The tape sheet's panel under the deck: the send line, the TAKES header with the count and the kit
// export, then this program's takes newest first (or a line saying there are none yet), and the
// erase question while a take waits for it. Rows are made a page at a time, the next page once the
// list is scrolled near its end, so that a takes folder of thousands opens at once.
class TakesPanel : public QWidget {
    Q_OBJECT

public:
    // Painted in the deck's theme, which outlives it.
    TakesPanel(TapeSheetController& sheet, const TapeTheme& theme, std::function<void()> onKitExport,
               QWidget* parent = nullptr);

    TextLine* sendLine() const { return sendLine_; }
    QLabel* countLabel() const { return count_; }
    TapeIconButton* kitExportButton() const { return kitExport_; }
    QLabel* emptyText() const { return emptyText_; }
    static constexpr std::size_t rowsPerPage = 50;
    // The rows made so far: the first takes, a page or more of them.
    const std::vector<TakeRow*>& rows() const { return rows_; }
    // The "Erase this take?" question while it is open.
    QMessageBox* eraseQuestion() const { return question_; }

private:
    void buildHeader(QVBoxLayout* column);
    void refresh();
    void rebuildRows();
    void addRows();
    void followQuestion();

    TapeSheetController& sheet_;
    const TapeTheme& theme_;
    std::function<void()> onKitExport_;
    QVBoxLayout* column_ = nullptr;
    TextLine* sendLine_ = nullptr;
    QLabel* count_ = nullptr;
    TapeIconButton* kitExport_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    std::vector<GravelTake> shown_;
    std::vector<TakeRow*> rows_;
    QPointer<QMessageBox> question_;
};

} // namespace q27
