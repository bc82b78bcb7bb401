#include "Q27AU/device/PadGridView.h"

#include "Q27AU/device/FacePainting.h"
#include "Q27AU/device/PadView.h"
#include "Q27AU/device/Palette.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/engine/realtime/PadGrid.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <utility>

namespace q27 {

namespace {
constexpr double panelRadius = 14;
constexpr double screwSize = 7;
constexpr double screwInset = 11;
constexpr double frameMargin = 2;
} // namespace

PadGridGeometry padGridGeometry(double width, double height, bool square) {
    PadGridGeometry g;
    const double m = std::max(0.0, std::min(width, height));
    const double inset = 0.024 * m, gap = 0.02 * m;
    // No room for cells gives empty pads, never negative ones.
    double w = std::max(0.0, (width - 0.108 * m) / 4), h = std::max(0.0, (height - 0.108 * m) / 4);
    if (square) w = h = std::min(w, h);
    g.face = QSizeF(w, h);
    const double frameW = w + 2 * frameMargin, frameH = h + 2 * frameMargin;
    const double stackW = 4 * frameW + 3 * gap, stackH = 4 * frameH + 3 * gap;
    const QSizeF panel(stackW + 2 * inset, stackH + 2 * inset);
    g.panel = QRectF((width - panel.width()) / 2, height - panel.height(), panel.width(), panel.height());
    for (int index = 0; index < 16; ++index) {
        const int row = index / 4, column = index % 4;
        g.pads[std::size_t(index)] = QRectF(g.panel.left() + inset + column * (frameW + gap),
                                            g.panel.top() + inset + row * (frameH + gap), frameW, frameH);
    }
    for (int i = 0; i < 4; ++i)
        g.screws[std::size_t(i)] =
            QPointF(g.panel.left() + (i % 2 ? panel.width() - screwInset : screwInset),
                    g.panel.top() + (i < 2 ? screwInset : panel.height() - screwInset));
    return g;
}

PadGridView::PadGridView(Q27DeviceScreen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
    for (int index = 0; index < 16; ++index) {
        // The actions look the pad up when they run: the view may show another bank by then.
        auto* view = new PadView(
            &screen_.pad(index),
            [this, index] { screen_.padPressed(screen_.pad(index), Q27DeviceScreen::touchVelocity); },
            [this, index] { screen_.padReleased(screen_.pad(index)); }, 0, std::nullopt,
            printedPadNumber(index),
            [this, index](const QString& file, bool temporaryCopy) {
                screen_.dropSample(file, screen_.pad(index), temporaryCopy);
            },
            this);
        view->setGlowPaintedByOwner(true);
        pads_[std::size_t(index)] = view;
    }
    showCurrentBank();
    connect(&screen_.model(), &Q27Model::willChange, this, [this] {
        // Looked at once the change has landed (willChange comes before it), once per burst.
        if (std::exchange(bankCheckPending_, true)) return;
        QMetaObject::invokeMethod(this, &PadGridView::showCurrentBank, Qt::QueuedConnection);
    });
}

void PadGridView::showCurrentBank() {
    bankCheckPending_ = false;
    for (const auto& connection : padConnections_)
        disconnect(connection);
    padConnections_.clear();
    for (int index = 0; index < 16; ++index) {
        PadSlot& pad = screen_.pad(index);
        pads_[std::size_t(index)]->setPad(&pad);
        // The glows are painted here, under the pads.
        padConnections_.push_back(connect(&pad, &PadSlot::willChange, this, qOverload<>(&QWidget::update)));
    }
}

void PadGridView::setArea(const QRectF& area, bool square) {
    geometry_ = padGridGeometry(area.width(), area.height(), square);
    const QRectF covered =
        geometry_.panel.united(QRectF(QPointF(0, 0), area.size())).translated(area.topLeft());
    const QRect bounds = covered.toAlignedRect();
    origin_ = area.topLeft() - QPointF(bounds.topLeft());
    setGeometry(bounds);
    for (int index = 0; index < 16; ++index) {
        const QRectF frame = geometry_.pads[std::size_t(index)].translated(origin_);
        PadView* view = pads_[std::size_t(index)];
        view->setFaceSize(geometry_.face.width(), geometry_.face.height());
        view->setGeometry(frame.toRect());
    }
    update();
}

void PadGridView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = geometry_.panel.translated(origin_);
    const QPainterPath shape = continuousRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), panelRadius);
    painter.fillPath(shape, Palette::panel());
    painter.strokePath(shape, QPen(Palette::hairline(), 1));
    for (int index = 0; index < 16; ++index)
        if (const PadView* view = pads_[std::size_t(index)]; view->pad())
            PadView::paintGlow(painter, *view->pad(), geometry_.pads[std::size_t(index)].translated(origin_));
    for (const QPointF& screw : geometry_.screws) {
        const QPointF centre = screw + origin_;
        const QRectF box(centre.x() - screwSize / 2, centre.y() - screwSize / 2, screwSize, screwSize);
        QRadialGradient gradient(box.left() + 0.35 * box.width(), box.top() + 0.3 * box.height(), screwSize);
        gradient.setColorAt(0, Color(u"3A3E45"));
        gradient.setColorAt(1, Color(u"16181B"));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(box);
    }
}

} // namespace q27
