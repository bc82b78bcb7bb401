#include "Q27AU/device/Q27DeviceView.h"

#include "Q27AU/device/KnobView.h"
#include "Q27AU/device/PadGridView.h"
#include "Q27AU/device/Palette.h"

#include <QPainter>

namespace q27 {

Q27DeviceView::Q27DeviceView(Q27Model& model, PadBackend& audio, bool isPlugin,
                             std::shared_ptr<UserDefaults> defaults, DeviceScreenServices services,
                             QWidget* parent)
    : QWidget(parent), screen_(model, audio, isPlugin, std::move(defaults), std::move(services)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    padGrid_ = new PadGridView(screen_, this);

    struct Fx {
        const char* name;
        double (Q27DeviceScreen::*get)() const;
        void (Q27DeviceScreen::*set)(double);
        float home;
    };
    const std::array<Fx, 5> knobs{{
        {"FILTER", &Q27DeviceScreen::fxFilter, &Q27DeviceScreen::setFxFilter, 0.5f},
        {"CRUSH", &Q27DeviceScreen::fxCrush, &Q27DeviceScreen::setFxCrush, 0},
        {"DELAY", &Q27DeviceScreen::fxDelay, &Q27DeviceScreen::setFxDelay, 0},
        {"VERB", &Q27DeviceScreen::fxReverb, &Q27DeviceScreen::setFxReverb, 0},
        {"COMP", &Q27DeviceScreen::fxComp, &Q27DeviceScreen::setFxComp, 0},
    }};
    for (std::size_t i = 0; i < knobs.size(); ++i) {
        const Fx fx = knobs[i];
        fxKnobs_[i] = new KnobView(
            fx.name, [this, fx] { return float((screen_.*fx.get)()); },
            [this, fx](float value) { (screen_.*fx.set)(double(value)); }, knobSize, fx.home, this);
    }
    connect(&screen_, &Q27DeviceScreen::willChange, this, [this] {
        for (KnobView* knob : fxKnobs_)
            knob->update();
    });
}

void Q27DeviceView::setPartFace(bool on) {
    if (screen_.partFace() == on) return;
    screen_.setPartFace(on);
    relayout();
}

void Q27DeviceView::relayout() {
    const double width = this->width() - 2 * horizontalPadding;
    const QSize knob = fxKnobs_[0]->sizeHint();
    const double spacing = (width - knob.width() * double(fxKnobs_.size())) / double(fxKnobs_.size() + 1);
    const double knobTop = topPadding + blockSpacing;
    for (std::size_t i = 0; i < fxKnobs_.size(); ++i)
        fxKnobs_[i]->setGeometry(int(horizontalPadding + spacing + double(i) * (knob.width() + spacing)),
                                 int(knobTop), knob.width(), knob.height());
    const double gridTop = knobTop + knob.height() + blockSpacing;
    padGrid_->setArea(QRectF(horizontalPadding, gridTop, width, height() - gridTop), true);
}

void Q27DeviceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::chassis());
}

void Q27DeviceView::resizeEvent(QResizeEvent*) {
    relayout();
}

void Q27DeviceView::showEvent(QShowEvent*) {
    if (std::exchange(appeared_, true)) return;
    screen_.onAppearSetup();
}

} // namespace q27
