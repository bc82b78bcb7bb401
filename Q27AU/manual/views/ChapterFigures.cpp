/*
 * Draws the manual's chapter figures and wraps each one in a widget that sizes itself by width.
 * Every drawing function both measures and paints: with a null painter it only returns the height,
 * and with a painter it draws and returns the height by the same arithmetic. The widget calls its
 * function without a painter when layout asks for a height, and with one when it paints. A change
 * to a drawing must therefore keep both paths in step, or the figure is cut off or leaves a gap.
 * The factory at the end picks the function by the position of the entry id in a shared list.
 */
#include "Q27AU/manual/views/ChapterFigures.h"

#include "Q27AU/face/Palette.h"
#include "Q27AU/face/Symbols.h"
#include "Q27AU/manual/ChapterFigureMath.h"
#include "Q27AU/manual/views/FigureParts.h"
#include "Q27AU/manual/views/ManualFonts.h"
#include "Q27AU/manual/views/Wordmark.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace q27 {

using namespace figure;

namespace {

// The notes that stand beside a figure's pads: a column spaced 4, wrapping in what width is left.
double notes(QPainter* p, QPointF at, double width, const std::vector<std::pair<QColor, QString>>& items) {
    // The running height is also the next note's offset, so a note that wraps pushes the later
    // ones down. The gap is added only between notes, and an empty list measures 0.
    double y = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        y += note(p, at + QPointF(0, y), width, items[i].first, items[i].second).height();
        if (i + 1 < items.size()) y += 4;
    }
    return y;
}

double zoneRows(QPainter* p, double width, const std::vector<std::tuple<QString, QString, bool>>& rows) {
    double y = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [label, caption, lit] = rows[i];
        // The gap of 3 is left out after the last row, so six rows add 15 to their own heights.
        y += figureRow(p, {0, y}, width, label, caption, lit).height() + (i + 1 < rows.size() ? 3 : 0);
    }
    return y;
}

double layoutFigure(QPainter* p, double width) {
    return zoneRows(p, width,
                    {{"FAMILY BAR", "WORDMARK · KIT · TAPE", false},
                     {"DISPLAY", "WHAT JUST PLAYED", false},
                     {"FX", "FIVE KNOBS ON THE BUS · LEVEL", false},
                     {"TRANSPORT", "PLAY · REC · MET · TEMPO · SYNC", false},
                     {"PATTERN", "STEPS · SLOTS · LINK", false},
                     {"PADS", "SIXTEEN, IN THUMB REACH", true}});
}

double editFigure(QPainter* p, double width) {
    // Where the editor's chop lays its slices: the top row first, from its left pad.
    const QString chop = QStringLiteral("SLICES ONTO PADS FROM %1").arg(ChapterFigureMath::padNumber(0, 0));
    return zoneRows(p, width,
                    {{"SAMPLE", "FILES, OR THE MIC (SAMPLE IN)", false},
                     {"START · END", "TRIM THE HIT OUT OF THE TAKE", false},
                     {"PITCH · SPEED", "INDEPENDENT, LIKE THE UNIT", false},
                     {"ENVELOPE", "ATTACK AND RELEASE SHAPE IT", false},
                     {"VOLUME", "THE CEILING YOUR HITS PLAY UNDER", false},
                     {"CHARACTER", "TONE · DRIVE · CRUSH · PAN", false},
                     {"PLAYBACK", "GATE · LOOP · REVERSE", false},
                     {"CHOP", chop, true}});
}

double familyBarFigure(QPainter* p, double width) {
    constexpr double spacing = 6, side = 24;
    const QFont markFont = manualFont(13, QFont::Bold);
    const Type sampler = mono(5, QFont::Medium, 1.4, Palette::inkDim());
    const QSizeF mark = wordmarkSize(markFont);
    // The null painter makes this a measurement; the label's width is needed before anything can
    // be placed to the right of it.
    const QSizeF samplerSize = text(nullptr, {}, sampler, QStringLiteral("SAMPLER"));
    const double blockWidth = std::max(mark.width(), samplerSize.width()) + 2;
    // The 1 is the gap between the wordmark and the label below it, and comes back when the label
    // is placed.
    const double blockHeight = mark.height() + 1 + samplerSize.height();
    const double height = std::max(blockHeight, side);
    if (p) {
        const double blockTop = (height - blockHeight) / 2;
        // The wordmark is positioned by its baseline, hence the added ascent, while the label
        // below is positioned by its top.
        paintWordmark(*p, markFont, {0, blockTop + QFontMetricsF(markFont).ascent()});
        text(p, {0, blockTop + mark.height() + 1}, sampler, QStringLiteral("SAMPLER"));
        double x = blockWidth + spacing;
        const double top = (height - side) / 2;
        x += chevronButton(p, {x, top}, QStringLiteral("chevron.left")).width() + spacing;
        // The kit display takes what is left after reserving room for the right chevron and the
        // tape button, each 24 wide with a gap of 6. At width 300 with x at 110 that is 300 - 110
        // - 60 = 130. In a narrow card it shrinks to 0 rather than going negative.
        const double display = std::max(0.0, width - x - 2 * (side + spacing));
        const QRectF kit(x, top, display, side);
        roundedRect(p, kit, 5, toColor(manualWell), Palette::hairline());
        const Type kitType = mono(8, QFont::DemiBold, 1, Palette::accent());
        const QSizeF kitSize = text(nullptr, {}, kitType, QStringLiteral("A · DIRIVO"));
        // The label is centred without being shortened, so it can be wider than the display; the
        // clip keeps it from running over the chevrons. The restore lifts the clip again, without
        // which the right chevron and the tape button would not appear.
        p->save();
        p->setClipRect(kit);
        text(p, kit.center() - QPointF(kitSize.width() / 2, kitSize.height() / 2), kitType,
             QStringLiteral("A · DIRIVO"));
        p->restore();
        x += display + spacing;
        x += chevronButton(p, {x, top}, QStringLiteral("chevron.right")).width() + spacing;
        const QRectF tape(x, top, side, side);
        roundedRect(p, tape, 5, Palette::accent(), Qt::transparent);
        drawSymbol(*p, QStringLiteral("recordingtape"), symbolSquare(tape, 10), Palette::chassis(),
                   QFont::DemiBold);
    }
    return height;
}

double gridFigure(QPainter* p, double width) {
    constexpr double cellHeight = 22, gap = 3;
    // Four columns share the width after three gaps: 300 gives (300 - 9) / 4 = 72.75 each. Only
    // the width follows the card; the cell height is fixed, so the grid is 4 * 22 + 3 * 3 = 97
    // high at any width.
    const double cellWidth = std::max(1.0, (width - 3 * gap) / 4);
    const double gridHeight = 4 * cellHeight + 3 * gap;
    if (p) {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                padCell(p,
                        QRectF(column * (cellWidth + gap), row * (cellHeight + gap), cellWidth, cellHeight),
                        row, column);
    }
    const Type caption = mono(7, QFont::Medium, 1, withOpacity(Palette::inkDim(), 0.7));
    // The caption is called with or without a painter, since its wrapped height is part of the
    // result. It starts 5 below the grid, at 102.
    return gridHeight + 5 +
           wrapped(p, {0, gridHeight + 5}, width, caption,
                   QStringLiteral("01 · BOTTOM LEFT · MIDI 36 — CLIMBS →, THEN ↑"), Qt::AlignHCenter)
               .height();
}

using Piece = std::function<QSizeF(QPainter*, QPointF)>;

// A row of fixed pieces, then notes in the width that is left; every part centred vertically.
double piecesWithNotes(QPainter* p, double width, double spacing, const std::vector<Piece>& pieces,
                       const std::vector<std::pair<QColor, QString>>& items) {
    // Measures first, because centring needs the height of the tallest part before the first piece
    // is drawn. The spacing added after the last piece is the gap before the notes.
    double piecesWidth = 0, piecesHeight = 0;
    for (const auto& piece : pieces) {
        const QSizeF size = piece(nullptr, QPointF());
        piecesWidth += size.width() + spacing;
        piecesHeight = std::max(piecesHeight, size.height());
    }
    // The notes keep at least 40 even when the pieces leave less, so in a very narrow card they
    // extend past the right edge instead of wrapping into nothing.
    const double notesWidth = std::max(40.0, width - piecesWidth);
    const double notesHeight = notes(nullptr, {}, notesWidth, items);
    const double height = std::max(piecesHeight, notesHeight);
    if (p) {
        double x = 0;
        for (const auto& piece : pieces) {
            // Measured again because each piece is centred by its own height: a piece 30 high in a
            // row of 50 starts at 10.
            const QSizeF size = piece(nullptr, QPointF());
            piece(p, QPointF(x, (height - size.height()) / 2));
            x += size.width() + spacing;
        }
        notes(p, {x, (height - notesHeight) / 2}, notesWidth, items);
    }
    return height;
}

double touchFigure(QPainter* p, double width) {
    const std::vector<Piece> squares{
        [](QPainter* q, QPointF at) { return levelSquare(q, at, "LIGHT", "≈30%", 0.3); },
        [](QPainter* q, QPointF at) { return levelSquare(q, at, "FIRM", "≈65%", 0.65); },
        [](QPainter* q, QPointF at) { return levelSquare(q, at, "HARD", "100%", 1); },
    };
    // The pieces are handed over as functions rather than sizes, so the shared layout can call
    // each once to measure and again to paint.
    return piecesWithNotes(p, width, 14, squares,
                           {{Palette::accent(), "A JOLT OF ~250 MILLI-G IS THE CEILING."},
                            {withOpacity(Palette::accent(), 0.5),
                             "THE QUIETEST HIT STILL SPEAKS — ABOUT A THIRD OF THE PAD'S LEVEL."}});
}

double modesFigure(QPainter* p, double width) {
    const std::vector<Piece> pads{
        [](QPainter* q, QPointF at) { return modePad(q, at, false, {}); },
        [](QPainter* q, QPointF at) { return modePad(q, at, false, "L"); },
        [](QPainter* q, QPointF at) { return modePad(q, at, true, {}); },
    };
    return piecesWithNotes(p, width, 14, pads,
                           {{Palette::inkDim(), "PLAIN = A ONE-SHOT."},
                            {withOpacity(Palette::accent(), 0.55), "AMBER EDGE + G/L = GATE OR LOOP ARMED."},
                            {Palette::accent(), "LIT = SOUNDING RIGHT NOW."}});
}

// The width is ignored: the keys keep their natural size and the row does not wrap. One loop
// serves measuring and painting, as the painter is passed on even when null.
double transportFigure(QPainter* p, double) {
    const std::tuple<const char*, const char*, QColor> keys[] = {
        {"play.fill", "PLAY", Palette::accent()},
        {"record.circle", "REC", Palette::red()},
        {"metronome", "MET", Palette::inkDim()},
        {"", "♩ 120", Palette::inkDim()},
        {"dot.radiowaves.left.and.right", "SYNC", Palette::accent()},
    };
    double x = 0, height = 0;
    for (const auto& [symbol, label, colour] : keys) {
        // The labels hold characters outside ASCII, such as the note sign, so the literals are
        // read as UTF-8.
        const QSizeF size =
            transportKey(p, {x, 0}, QString::fromUtf8(symbol), QString::fromUtf8(label), colour);
        x += size.width() + 6;
        height = std::max(height, size.height());
    }
    return height;
}

// The height is the fixed frame whatever the cells measure, so a cell taller than 40 would start
// above the figure's top edge.
double stepsFigure(QPainter* p, double) {
    constexpr double frame = 40, spacing = 10;
    const Type arrow = mono(9, QFont::Medium, 0, withOpacity(Palette::inkDim(), 0.55));
    const std::pair<int, const char*> steps[] = {{0, "OFF"}, {1, "TAP · ON"}, {2, "HOLD · LVL"}};
    double x = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const QString label = QString::fromUtf8(steps[i].second);
        // The size is needed before the cell is drawn, since its top depends on its height: a cell
        // 30 high starts at 10, and cells of different heights share one bottom line.
        const QSizeF size = stepCell(nullptr, {}, steps[i].first, label);
        stepCell(p, {x, frame - size.height()}, steps[i].first, label); // content at the frame's bottom
        x += size.width() + spacing;
        // An arrow stands only between steps. It is centred in the frame, not on the neighbouring
        // cells, which rest on the bottom.
        if (i + 1 < std::size(steps)) {
            const QSizeF arrowSize = text(nullptr, {}, arrow, QStringLiteral("→"));
            text(p, {x, (frame - arrowSize.height()) / 2}, arrow, QStringLiteral("→"));
            x += arrowSize.width() + spacing;
        }
    }
    return frame;
}

double linkFigure(QPainter* p, double width) {
    constexpr double rowHeight = 22, spacing = 6;
    // The row has a fixed height, so it needs no measuring and is skipped without a painter. The
    // caption below wraps with the width and is called in both cases.
    if (p) {
        const QRectF button(0, 0, 24, rowHeight);
        roundedRect(p, button, 5, Palette::accent(), Qt::transparent);
        drawSymbol(*p, QStringLiteral("link"), symbolSquare(button, 9), Palette::chassis(), QFont::DemiBold);
        // Each part advances x by its own width plus the gap, so the loop sign follows the last
        // chip wherever that ends.
        double x = button.width() + spacing;
        for (const char* slot : {"P1", "P2", "P4"})
            x += slotChip(p, {x, 0}, QString::fromLatin1(slot)).width() + spacing;
        const Type loop = mono(11, QFont::DemiBold, 0, Palette::inkDim());
        const QSizeF loopSize = text(nullptr, {}, loop, QStringLiteral("↺"));
        text(p, {x, (rowHeight - loopSize.height()) / 2}, loop, QStringLiteral("↺"));
    }
    const Type caption = mono(7, QFont::Medium, 1, withOpacity(Palette::inkDim(), 0.7));
    return rowHeight + spacing +
           wrapped(p, {0, rowHeight + spacing}, width, caption,
                   QStringLiteral("EVERY FILLED SLOT, IN ORDER, THEN AROUND AGAIN — LIT LINK ONLY"))
               .height();
}

double knobsFigure(QPainter* p, double width) {
    const std::tuple<bool, const char*, const char*> knobs[] = {
        {false, "FILTER", "LP · OFF · HP"}, {false, "CRUSH", "GRIND"},   {true, "DELAY", "♩. ON THE CLOCK"},
        {false, "VERB", "THE ROOM"},        {false, "COMP", "THE GLUE"},
    };
    constexpr double spacing = 10;
    // Five equal columns with four gaps: a width of 300 gives (300 - 40) / 5 = 52. The count of
    // knobs is fixed in this formula and has to change together with the table above.
    const double column = std::max(1.0, (width - 4 * spacing) / 5);
    // Captions can give the knobs different heights in the same column width; the tallest sets the
    // row and the others are centred against it.
    double height = 0;
    for (const auto& [lit, name, caption] : knobs)
        height = std::max(height, knob(nullptr, {}, column, lit, name, QString::fromUtf8(caption)).height());
    if (p) {
        double x = 0;
        for (const auto& [lit, name, caption] : knobs) {
            const double own = knob(nullptr, {}, column, lit, name, QString::fromUtf8(caption)).height();
            knob(p, {x, (height - own) / 2}, column, lit, name, QString::fromUtf8(caption));
            x += column + spacing;
        }
    }
    return height;
}

double deckFigure(QPainter* p, double width) {
    // The strip is 42 + 2 * 8 = 58 high, and the notes begin 6 below it, at 64.
    constexpr double barRow = 42, padX = 10, padY = 8, stripHeight = barRow + 2 * padY;
    if (p) {
        const QRectF strip(0, 0, width, stripHeight);
        roundedRect(p, strip, 6, toColor(manualWell), Palette::hairline());
        // Bars are 3 wide with gaps of 2 and none after the last, so n bars take 5n - 2.
        const double rowWidth = ChapterFigureMath::kDeckBars * 3 + (ChapterFigureMath::kDeckBars - 1) * 2;
        p->save();
        // The row of bars has a fixed width and can be wider than a narrow card. The clip cuts it
        // off one unit inside the strip, which keeps the outline visible.
        p->setClipRect(strip.adjusted(1, 1, -1, -1));
        // Centres the row, but never starts it closer than 10 to the left edge; when space is
        // short the bars run off to the right.
        const double left = std::max(padX, (width - rowWidth) / 2);
        for (int bar = 0; bar < ChapterFigureMath::kDeckBars; ++bar)
            tapeBar(p, {left + bar * 5 + 1.5, stripHeight / 2}, bar);
        p->restore();
    }
    return stripHeight + 6 +
           notes(p, {0, stripHeight + 6}, width,
                 {{Palette::accent(), "BETWEEN IN AND OUT — THE KEEPER. EXPORT WRITES IT."},
                  {withOpacity(Palette::ink(), 0.3),
                   "THE REST OF THE RING — STILL THERE, FOUR MINUTES DEEP."}});
}

} // namespace

ChapterFigure::ChapterFigure(QString id, Drawing drawing, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), drawing_(std::move(drawing)) {
    // Reads the member, because the parameter has already been moved from.
    setObjectName(QStringLiteral("figure-") + id_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ChapterFigure::heightForWidth(int width) const {
    // Remembered so that the size hint describes the width the layout last asked about. It is
    // mutable because the query is const.
    lastWidth_ = width;
    // Rounded up so that a fractional height does not lose its last row of pixels.
    return int(std::ceil(drawing_(nullptr, width)));
}

QSize ChapterFigure::sizeHint() const {
    return {lastWidth_, heightForWidth(lastWidth_)};
}

QSize ChapterFigure::minimumSizeHint() const {
    // A zero minimum lets a layout make the figure as narrow as it needs; the height then comes
    // from the width.
    return {0, 0};
}

void ChapterFigure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Draws at the current width and ignores the returned height, which layout has already
    // obtained from the same function.
    drawing_(&painter, width());
}

ChapterFigure* makeChapterFigure(const QString& id, QWidget* parent) {
    // The order is the link between ids and drawings: entry i here belongs to id i of
    // figuredEntryIds(). An id added, removed or moved there needs the same change here, and both
    // lists must have equal length. The list is static, so it is built once, on the first call.
    static const std::vector<ChapterFigure::Drawing> drawings{
        layoutFigure,    familyBarFigure, gridFigure, touchFigure, modesFigure, editFigure,
        transportFigure, stepsFigure,     linkFigure, knobsFigure, deckFigure,
    };
    const qsizetype index = ChapterFigureMath::figuredEntryIds().indexOf(id);
    if (index < 0) return nullptr;
    // Qt deletes the widget together with its parent; without a parent the caller owns it.
    return new ChapterFigure(id, drawings[std::size_t(index)], parent);
}

} // namespace q27
