/*
 * Paints the whole waveform in small with a frame around the visible window, and turns a left
 * press or drag into a scrub. Bars, trim points and window are read from the controller at each
 * paint, so the strip keeps no state of its own and relies on others to ask for a repaint.
 */
#include "Q27AU/editor/views/WaveformOverviewStrip.h"

#include "Q27AU/editor/SampleEditController.h"
#include "Q27AU/editor/TrimGeometry.h"
#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/model/PadSlot.h"

#include <QMouseEvent>
#include <QPainter>

namespace q27 {

namespace {
constexpr double kCornerRadius = 3;
constexpr double kInsideOpacity = 0.7, kOutsideOpacity = 0.22;
constexpr double kFrameWidth = 1.2, kFrameOpacity = 0.85;
} // namespace

WaveformOverviewStrip::WaveformOverviewStrip(SampleEditController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Waveform overview"));
}

void WaveformOverviewStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(continuousRoundedRect(QRectF(rect()), kCornerRadius));
    painter.fillRect(rect(), QColor(Color(u"0E0F12")));

    const QSizeF size(width(), height());
    const TrimGesture::Points trim = controller_.trimPoints();
    QPainterPath inside, outside;
    // Sorting the bars into two paths lets each opacity be laid on in a single fill.
    for (const auto& bar : trim_geometry::stripBars(controller_.shownWaveformAmps(), size, trim.start, trim.end))
        (bar.insideTrim ? inside : outside).addRect(bar.rect);
    painter.fillPath(inside, withOpacity(Palette::accent(), kInsideOpacity));
    painter.fillPath(outside, withOpacity(Palette::accent(), kOutsideOpacity));

    const QRectF frame = trim_geometry::windowFrame(controller_.visibleWindow(), size);
    // The pen is centred on the frame's edge, so 0.6 of its 1.2 width falls outside the frame, and
    // the clip cuts off what passes the strip's border.
    painter.strokePath(continuousRoundedRect(frame, kCornerRadius),
                       QPen(withOpacity(Palette::ink(), kFrameOpacity), kFrameWidth));
}

void WaveformOverviewStrip::scrub(double x) {
    controller_.scrub(trim_geometry::scrubFraction(x, width()));
}

void WaveformOverviewStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    scrub(event->position().x());
}

void WaveformOverviewStrip::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no single button, so the held ones are checked; this also spares the
    // strip a drag flag.
    if (event->buttons() & Qt::LeftButton) scrub(event->position().x());
}

} // namespace q27
