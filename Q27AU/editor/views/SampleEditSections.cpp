/*
 * Builds the cards of the sample editor sheet and wires them to one SampleEditController. The
 * widgets keep no copy of the pad's values: their lambdas ask the controller when they paint, and
 * clicks, knob moves and switches call it back. State that Qt widgets hold themselves, a button
 * being enabled or a switch being checked, is brought up to date by functions appended to
 * `refresh`, which the caller has to run. The controller is captured by reference throughout, so
 * it must outlive the widgets, and each returned widget has no parent until the caller places it.
 */
#include "Q27AU/editor/views/SampleEditSections.h"

#include "Q27AU/editor/SampleEditController.h"
#include "Q27AU/editor/views/EditorParts.h"
#include "Q27AU/editor/views/TrimWaveformView.h"
#include "Q27AU/editor/views/WaveformOverviewStrip.h"
#include "Q27AU/engine/realtime/PadGrid.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/KnobView.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/face/Symbols.h"
#include "Q27AU/model/PadSlot.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace q27::sample_edit_sections {

namespace {

constexpr double kKnobSize = 52;
constexpr int kKnobsPerRow = 3;
constexpr double kDimmedOpacity = 0.35;

// Returns a layout without a parent: the caller must install it with setLayout() or addLayout(),
// which also gives the widgets in it their parent. The margins are zeroed because the card already
// insets its content.
QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The card's row of the sample itself: its symbol, then its name over its file name.
void paintSampleCard(QPainter& painter, const QRectF& rect, const SampleEditController& controller) {
    const bool hasSample = controller.hasSample();
    constexpr double symbolWidth = 32, symbolSize = 22, gap = 12, lineGap = 3;
    drawSymbol(painter, u"waveform",
               QRectF(rect.left(), rect.center().y() - symbolSize / 2, symbolWidth, symbolSize),
               hasSample ? Palette::accent() : Palette::inkDim());
    const QStringList lines = controller.sampleCardLines();
    const QFont name = systemFont(15, QFont::DemiBold), file = systemFont(11, QFont::Normal);
    const double nameHeight = QFontMetricsF(name).height(), fileHeight = QFontMetricsF(file).height();
    // The text starts 32 + 12 = 44 points in, so a row 300 wide leaves 256 for it; longer names
    // are elided to that width.
    const double left = rect.left() + symbolWidth + gap, width = rect.right() - left;
    // Both line heights count even when a line is empty, so the name stands at the same height
    // with or without a file name below it.
    double y = rect.center().y() - (nameHeight + lineGap + fileHeight) / 2;
    // Draws one line and moves `y` below it through the reference capture, so the calls must come
    // in top-to-bottom order.
    const auto line = [&](const QString& text, const QFont& font, const QColor& colour, double height) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(left, y, width, height), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(text, Qt::ElideRight, width));
        y += height + lineGap;
    };
    // value() gives an empty string for an index the list does not have, so a short list draws
    // blank lines instead of failing.
    line(lines.value(0), name, hasSample ? Palette::ink() : Palette::inkDim(), nameHeight);
    line(lines.value(1), file, Palette::inkDim(), fileHeight);
}

// LOAD and REC: a symbol over a small label in an outlined frame. Neither has anything to open yet:
// samples reach a pad by a drop on the instrument's face.
PaintedButton* sourceTile(const char* symbol, const QColor& tint, const QString& label) {
    // `symbol` is captured as a bare pointer and read at every paint, so it must point to text
    // that lasts, such as the string literals passed below.
    auto* tile = new PaintedButton(
        label, [symbol, tint, label](QPainter& painter, const QRectF& rect, const PaintedButton&) {
            paintCard(painter, rect, 8, Qt::transparent, Palette::hairline());
            constexpr LabelStyle style{8, QFont::DemiBold, 1.2};
            constexpr double symbolSize = 14, gap = 4;
            const double height = labelHeight(style);
            // Symbol, gap and label are centred as one block: its height is halved around the
            // tile's centre, and the label starts symbolSize + gap below the top.
            const double top = rect.center().y() - (symbolSize + gap + height) / 2;
            drawSymbol(painter, QString::fromLatin1(symbol),
                       QRectF(rect.left(), top, rect.width(), symbolSize), tint, QFont::DemiBold);
            drawLabel(painter, QRectF(rect.left(), top + symbolSize + gap, rect.width(), height), label,
                      style, Palette::inkDim());
        });
    tile->setFixedSize(52, 46);
    return tile;
}

// A button of the zoom row: its text in an outlined frame, dimmed while it cannot act.
PaintedButton* zoomButton(const QString& text, std::function<bool()> canAct, std::function<void()> act,
                          QObject* context, Refresh& refresh) {
    // The paint function gets the button as `self`, because `button` has no value yet while the
    // lambda is being built. It reads the enabled state at paint time, so setEnabled() is all a
    // refresh needs to change the look.
    auto* button =
        new PaintedButton(text, [text](QPainter& painter, const QRectF& rect, const PaintedButton& self) {
            paintCard(painter, rect, 5, Qt::transparent, Palette::hairline());
            drawLabel(painter, rect, text, {10, QFont::DemiBold, 1},
                      self.isEnabled() ? Palette::inkDim() : withOpacity(Palette::inkDim(), kDimmedOpacity));
        });
    // The one-character buttons, − and +, are 28 wide; FIT and ALL get 38.
    button->setFixedSize(text.size() == 1 ? 28 : 38, 24);
    // With `context` as the receiver, Qt drops the connection when that object is destroyed, so
    // `act` is not called on a controller that is gone.
    QObject::connect(button, &QAbstractButton::clicked, context, std::move(act));
    // Only queued here: the button stays enabled until the list is first run. The entry holds a
    // bare pointer, so the list must not be run once the button has been destroyed.
    refresh.push_back([button, canAct = std::move(canAct)] { button->setEnabled(canAct()); });
    return button;
}

// − , readout and + stand at the left, FIT and ALL at the right of the stretch.
QWidget* zoomRow(SampleEditController& c, Refresh& refresh) {
    auto* widget = new QWidget;
    auto* layout = row(8);
    widget->setLayout(layout);
    // Text and colour are both functions of the controller's zoom; the accent colour appears only
    // above 1, so the whole-file view reads as dim.
    auto* readout =
        new TextLine([&c] { return c.zoomReadout(); }, {10, QFont::DemiBold},
                     [&c] { return c.zoom() > 1 ? Palette::accent() : Palette::inkDim(); }, Qt::AlignHCenter);
    // The minimum width keeps the + button from shifting as the readout gains digits, as far as
    // the text fits in it.
    readout->setMinimumWidth(34);
    layout->addWidget(zoomButton(
        QStringLiteral("−"), [&c] { return c.canZoomOut(); }, [&c] { c.zoomOut(); }, &c, refresh));
    layout->addWidget(readout);
    layout->addWidget(zoomButton(
        QStringLiteral("+"), [&c] { return c.canZoomIn(); }, [&c] { c.zoomIn(); }, &c, refresh));
    layout->addStretch();
    // FIT is enabled at any zoom, whereas ALL below follows the same condition as −.
    layout->addWidget(zoomButton(
        QStringLiteral("FIT"), [] { return true; }, [&c] { c.zoomToFit(); }, &c, refresh));
    layout->addWidget(zoomButton(
        QStringLiteral("ALL"), [&c] { return c.canZoomOut(); }, [&c] { c.zoomReset(); }, &c, refresh));
    return widget;
}

// `knob` is captured by reference in every lambda here, so the list it comes from must live as
// long as the column.
QWidget* knobColumn(SampleEditController& c, const SoundKnob& knob) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* view = new KnobView(
        QString::fromLatin1(knob.label), [&c, &knob] { return c.knobPosition(knob); },
        [&c, &knob](float position) { c.setKnobPosition(knob, position); }, kKnobSize, knob.home);
    // Fixing the size keeps the layout from stretching the knob when its column is given more
    // width.
    view->setFixedSize(view->sizeHint());
    layout->addWidget(view, 0, Qt::AlignHCenter);
    layout->addWidget(new TextLine(
        [&c, &knob] { return c.knobReadout(knob); }, {11, QFont::DemiBold},
        [&c, &knob] { return c.knobLit(knob) ? Palette::accent() : Palette::inkDim(); }, Qt::AlignHCenter));
    return column;
}

// `playback` is kept by reference in the label, the connection and the refresh entry, so the
// switch table must outlive the widgets and the refresh list.
QWidget* playbackRow(SampleEditController& c, const SampleEditController::PlaybackSwitch& playback,
                     Refresh& refresh) {
    auto* widget = new QWidget;
    auto* layout = row(0);
    widget->setLayout(layout);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextLine(
        [label = QString::fromLatin1(playback.label)] { return label; }, {12, QFont::DemiBold, 1.5},
        [&c, &playback] { return c.isOn(playback) ? Palette::accent() : Palette::ink(); }));
    texts->addWidget(sheetLabel(QString::fromLatin1(playback.hint), systemFont(10.5, QFont::Normal),
                                Palette::inkDim(), nullptr));
    layout->addLayout(texts);
    layout->addStretch();
    auto* toggle = new ToggleSwitch(QString::fromLatin1(playback.label));
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    // toggled() fires on any change of the checked state, whether from a click or from
    // setChecked(), which is why the refresh below has to silence it.
    QObject::connect(toggle, &QAbstractButton::toggled, &c,
                     [&c, &playback](bool on) { c.setOn(playback, on); });
    refresh.push_back([&c, &playback, toggle] {
        // Without the blocker, showing the controller's state would emit toggled() and call
        // setOn() as if the user had flipped the switch. The signals come back at the end of the
        // scope.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(c.isOn(playback));
    });
    return widget;
}

} // namespace

QWidget* sampleCard(SampleEditController& c) {
    auto* card = new EditorCard(12);
    card->column()->addWidget(sectionTitle(QStringLiteral("SAMPLE")));
    auto* layout = row(12);
    auto* sample = new PaintedButton(QStringLiteral("Sample"),
                                     [&c](QPainter& painter, const QRectF& rect, const PaintedButton&) {
                                         paintSampleCard(painter, rect, c);
                                     });
    sample->setFixedHeight(46);
    // The row takes the width that the two fixed-size tiles leave.
    sample->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(sample);
    layout->addWidget(sourceTile("square.and.arrow.down", Palette::accent(), QStringLiteral("LOAD")));
    layout->addWidget(sourceTile("mic.fill", Palette::red(), QStringLiteral("REC")));
    card->column()->addLayout(layout);
    return card;
}

QWidget* trimCard(SampleEditController& c, Refresh& refresh) {
    auto* card = new EditorCard(10);
    auto* title = row(8);
    title->addWidget(sectionTitle(QStringLiteral("START / END")));
    // The range is read from the controller, so the label follows the flags without an entry in
    // `refresh`; it needs only a repaint.
    title->addWidget(new TextLine([&c] { return c.rangeLabel(); }, {11, QFont::DemiBold, 0, 0.6},
                                  [] { return Palette::inkDim(); }, Qt::AlignRight));
    card->column()->addLayout(title);
    // The trim view and the overview strip are given the same controller, which is what they have
    // in common; neither gets a pointer to the other.
    card->column()->addWidget(new TrimWaveformView(c));
    card->column()->addWidget(new WaveformOverviewStrip(c));
    card->column()->addWidget(zoomRow(c, refresh));
    card->column()->addWidget(
        caption(QStringLiteral("Drag the flags to trim · pinch or + to zoom in on a single hit."), 11));
    return card;
}

QWidget* soundCard(SampleEditController& c) {
    auto* card = new EditorCard(16);
    card->column()->addWidget(sectionTitle(QStringLiteral("SOUND")));
    const auto& knobs = soundKnobs();
    // Steps through the knobs a row at a time: with six knobs, `first` is 0 and then 3. The inner
    // loop reads a full row without checking the end, so the number of knobs must be a multiple of
    // kKnobsPerRow.
    for (std::size_t first = 0; first < knobs.size(); first += kKnobsPerRow) {
        auto* knobRow = row(0);
        for (std::size_t k = first; k < first + kKnobsPerRow; ++k)
            knobRow->addWidget(knobColumn(c, knobs[k]), 1);
        card->column()->addLayout(knobRow);
    }
    card->column()->addWidget(
        caption(QStringLiteral(
                    "Pitch and speed are independent, like the unit. TONE darkens left, thins right; DRIVE "
                    "saturates; CRUSH is the lo-fi."),
                10.5));
    return card;
}

QWidget* playbackCard(SampleEditController& c, Refresh& refresh) {
    auto* card = new EditorCard(14);
    card->column()->addWidget(sectionTitle(QStringLiteral("PLAYBACK")));
    // The reference is passed on and kept by playbackRow(), so it must refer to an element of a
    // lasting table, not to a temporary.
    for (const auto& playback : SampleEditController::playbackSwitches())
        card->column()->addWidget(playbackRow(c, playback, refresh));
    return card;
}

QWidget* chopCard(SampleEditController& c) {
    auto* card = new EditorCard(10);
    card->column()->addWidget(sectionTitle(QStringLiteral("CHOP")));
    // Slice k goes to the pad of index k − 1: the top row first, from the pad printed 13.
    card->column()->addWidget(
        caption(QStringLiteral("Splits the START/END region into equal slices on this bank's pads from %1, "
                               "top row first — trim first, then chop.")
                    .arg(printedPadNumber(0)),
                11));
    auto* counts = row(10);
    // One button per entry, so a new count in kChopCounts gets its button without a change here.
    for (const int count : SampleEditController::kChopCounts) {
        const QString text = QString::number(count);
        // `text` and `count` are captured by copy, since both are gone after this pass of the loop
        // while the button goes on using them.
        auto* button =
            new PaintedButton(text, [text](QPainter& painter, const QRectF& rect, const PaintedButton&) {
                painter.fillPath(continuousRoundedRect(rect, 8), Palette::accent());
                drawLabel(painter, rect, text, {15, QFont::Bold}, Palette::chassis());
            });
        button->setFixedHeight(40);
        // Expanding, together with the equal stretch of 1 below, gives all the counts the same
        // width.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QObject::connect(button, &QAbstractButton::clicked, &c, [&c, count] { c.chop(count); });
        counts->addWidget(button, 1);
    }
    card->column()->addLayout(counts);
    return card;
}

QWidget* removeButton(SampleEditController& c) {
    const QString text = QStringLiteral("Remove Sample from Pad");
    auto* button =
        new PaintedButton(text, [text](QPainter& painter, const QRectF& rect, const PaintedButton&) {
            // Inset by half a point so that the 0.75-point outline, centred on the path, stays
            // within the widget.
            const QPainterPath shape = continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 12);
            painter.fillPath(shape, withOpacity(Palette::red(), 0.1));
            painter.strokePath(shape, QPen(withOpacity(Palette::red(), 0.25), 0.75));
            const QFont font = systemFont(15, QFont::DemiBold);
            constexpr double symbolSize = 16, gap = 8;
            const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
            // Centres symbol and text as one block. With a text 176 wide the block is 16 + 8 + 176
            // = 200, so it starts 100 left of the centre.
            const double left = rect.center().x() - (symbolSize + gap + textWidth) / 2;
            drawSymbol(painter, u"trash",
                       QRectF(left, rect.center().y() - symbolSize / 2, symbolSize, symbolSize),
                       Palette::red(), QFont::DemiBold);
            painter.setFont(font);
            painter.setPen(Palette::red());
            // The extra point leaves room for rounding in the measured width, so the last letter
            // is not cut.
            painter.drawText(QRectF(left + symbolSize + gap, rect.top(), textWidth + 1, rect.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, text);
        });
    button->setFixedHeight(50);
    QObject::connect(button, &QAbstractButton::clicked, &c, [&c] { c.confirmRemove(); });
    return button;
}

} // namespace q27::sample_edit_sections
