#pragma once
#include "Q27AU/tape/TapeDeckState.h"
#include "Q27AU/tape/views/TapeTheme.h"

#include <QWidget>

#include <vector>

namespace q27 {

class TapeIconButton;
class TextLine;

// The deck's controls: the transport row (reels, live, play, loop, the selection's length, zoom out,
// zoom in and the zoom while zoomed in) and the action row (session, export, crate, shelf, each with
// its caption). Wide, both stand in one row with room between them; when that row does not fit, the
// transport row stands over a divider and "KEEP" leads the action row.
class DeckControls : public QWidget {
    Q_OBJECT

public:
    static constexpr double spacing = 8;
    static constexpr double leastRoomBetweenRows = 6;
    static constexpr double lengthLabelWidth = 38;

    DeckControls(TapeDeckState& state, const TapeTheme& theme, QWidget* parent = nullptr);

    // The width the one-row form needs.
    double wideWidth() const;
    bool isNarrow() const { return narrow_; }
    const std::vector<TapeIconButton*>& transportButtons() const { return transport_; }
    const std::vector<TapeIconButton*>& actionButtons() const { return actions_; }
    TextLine* lengthLabel() const { return length_; }
    TextLine* zoomLabel() const { return zoom_; }
    TextLine* keepLabel() const { return keep_; }

    // Reads the buttons and labels again from the state.
    void refresh();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The transport row's parts in order, the zoom label only while it shows.
    std::vector<QWidget*> transportParts() const;
    double rowWidth(const std::vector<QWidget*>& parts) const;
    double rowHeight(const std::vector<QWidget*>& parts) const;
    double narrowHeight() const;
    // Places the parts of a row from x, centred on a line.
    void placeRow(const std::vector<QWidget*>& parts, double x, double centreY);
    void layOut();

    TapeDeckState& state_;
    const TapeTheme& theme_;
    std::vector<TapeIconButton*> transport_;
    std::vector<TapeIconButton*> actions_;
    TextLine* length_ = nullptr;
    TextLine* zoom_ = nullptr;
    TextLine* keep_ = nullptr;
    bool narrow_ = false;
    double dividerY_ = 0;
};

} // namespace q27
