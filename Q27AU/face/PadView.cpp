/*
 * Shows one pad as a button that lights up, shrinks while pressed and takes dropped samples.
 * Changes in the pad, the press or a drag feed three eased values, whose steps lead to a repaint
 * and a faceChanged signal; the look is then computed from their current values at paint time.
 * Taps and releases go out through callbacks. Drops are classified first, then handed on after the
 * event has returned, with raw audio data written to a temporary file on the way.
 */
#include "Q27AU/face/PadView.h"

#include "Q27AU/face/FacePainting.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/model/PadSlot.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace q27 {

namespace {

constexpr double frameMargin = 2; // the face sits in a frame 4 points larger

bool isAudioMime(const QString& name) {
    return name.startsWith(QStringLiteral("audio/"));
}

// Writes audio that came without a file into tmp/<UUID>/dropped.<suffix>; empty when it cannot.
QString writeDroppedData(const QByteArray& bytes, const QString& format) {
    // An unknown MIME type has no preferred suffix, and the file is then named plain "dropped".
    const QString suffix = QMimeDatabase().mimeTypeForName(format).preferredSuffix();
    // A fresh folder for each drop lets the file name stay fixed without clashes, and lets the
    // copy be removed together with its folder.
    const QString folder = paths::temporaryDir() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(folder)) return {};
    QString file = folder + "/dropped" + (suffix.isEmpty() ? QString() : "." + suffix);
    QFile out(file);
    // A short write counts as failure too. The file is removed before the folder because rmdir()
    // only deletes an empty one.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(bytes) != bytes.size()) {
        out.remove();
        QDir().rmdir(folder);
        return {};
    }
    return file;
}

} // namespace

// Lit wins over the gate and loop marks, and those win over the plain look. `pressed` changes only
// the fill, and only while the pad is unlit; a flash glows more strongly than mere playing.
PadFaceStyle padFaceStyle(bool flash, bool playing, bool pressed, bool gate, bool loop, bool hasSample) {
    const bool lit = flash || playing;
    const bool marked = gate || loop;
    PadFaceStyle style;
    style.glowOpacity = !lit ? 0 : flash ? 0.65 : 0.4;
    style.fill = lit ? Palette::accent() : pressed ? QColor(Color(u"1D2025")) : Palette::controlDim();
    if (lit) {
        style.outline = Palette::accent();
    } else if (marked) {
        style.outline = withOpacity(Palette::accent(), 0.55);
        style.outlineWidth = 1.5;
    } else {
        style.outline = Palette::hairline();
    }
    // A pad with both marks shows "GL". A lit pad sets no badge, so mixing towards the lit look
    // has text on one side only.
    if (!lit && marked) {
        style.badge = gate && loop ? "GL" : gate ? "G" : "L";
        style.badgeOpacity = 1;
    }
    style.number = lit         ? Palette::chassis()
                   : hasSample ? Palette::inkDim()
                               : withOpacity(Palette::inkDim(), 0.35);
    style.name = lit         ? Palette::chassis()
                 : hasSample ? Palette::inkDim()
                             : withOpacity(Palette::inkDim(), 0.25);
    return style;
}

// Blends two looks field by field: glow 0.4 and 0.65 at t = 0.5 give 0.525. Values of t outside
// 0...1 return an end unchanged, so nothing is extrapolated.
PadFaceStyle mixedStyle(const PadFaceStyle& a, const PadFaceStyle& b, double t) {
    const auto mix = [t](double from, double to) { return from + (to - from) * t; };
    const auto mixColour = [&](const QColor& from, const QColor& to) {
        return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                                float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
    };
    if (t <= 0) return a;
    if (t >= 1) return b;
    PadFaceStyle style;
    style.fill = mixColour(a.fill, b.fill);
    style.outline = mixColour(a.outline, b.outline);
    style.outlineWidth = mix(a.outlineWidth, b.outlineWidth);
    // Text cannot be blended, so whichever side has a badge supplies it and the opacity does the
    // fading. If both have one, `a` wins.
    style.badge = a.badge.isEmpty() ? b.badge : a.badge;
    style.badgeOpacity = mix(a.badgeOpacity, b.badgeOpacity);
    style.number = mixColour(a.number, b.number);
    style.name = mixColour(a.name, b.name);
    style.glowOpacity = mix(a.glowOpacity, b.glowOpacity);
    return style;
}

QString padNumberText(int number) {
    // 7 becomes "07" and 123 stays "123"; zero or less gives an empty string, and no number is
    // painted.
    return number > 0 ? QStringLiteral("%1").arg(number, 2, 10, QChar(u'0')) : QString();
}

PadDrop classifyDrop(const QMimeData& data) {
    // URLs take precedence over raw data and only the first one counts: if it is not a local file
    // the drop is refused, even when audio data is offered beside it.
    if (data.hasUrls()) {
        const QUrl first = data.urls().constFirst();
        if (first.isLocalFile()) return {PadDrop::Kind::fileURL, first.toLocalFile(), {}};
        return {};
    }
    for (const QString& format : data.formats())
        if (isAudioMime(format)) return {PadDrop::Kind::audioData, {}, format};
    return {};
}

PadView::PadView(PadSlot* pad, Action onTap, Action onRelease, double size, std::optional<double> height,
                 int number, DropAction onDropSample, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), onRelease_(std::move(onRelease)), size_(size),
      height_(height), number_(number), onDropSample_(std::move(onDropSample)) {
    // Without a drop handler the widget does not register for drops at all.
    setAcceptDrops(bool(onDropSample_));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    for (EasedValue* eased : {&press_, &flash_, &dropRing_})
        connect(eased, &EasedValue::changed, this, &PadView::faceMoved);
    setPad(pad);
}

void PadView::setPad(PadSlot* pad) {
    if (pad == pad_) return;
    // Dropping the old connection first keeps the previous pad from driving this view's flash. A
    // null pad is allowed: the view then paints nothing.
    disconnect(padChanged_);
    pad_ = pad;
    if (pad) padChanged_ = connect(pad, &PadSlot::changed, this, &PadView::followPad);
    // Another pad shows as it is: a flash of the pad shown before does not carry over.
    flash_.jumpTo(pad && pad->isTriggerFlash() ? 1 : 0);
    faceMoved();
}

void PadView::followPad() {
    // The same pad's flash eases in and out here, whereas setPad() jumps straight to the new pad's
    // state.
    if (pad_) flash_.animateTo(pad_->isTriggerFlash() ? 1 : 0);
    faceMoved();
}

void PadView::faceMoved() {
    // update() covers this widget alone; the signal lets a listener, such as an owner that paints
    // the glow, follow the change.
    update();
    emit faceChanged();
}

// Mixes four looks: pressed against unpressed for both the unlit and the flashing state, then
// those two results by the flash. Only press and flash are eased; playing, gate, loop and sample
// changes show at the next paint.
PadFaceStyle PadView::shownStyle() const {
    if (!pad_) return {};
    const PadSlot& pad = *pad_;
    const auto styleAt = [&](bool flash, bool pressed) {
        return padFaceStyle(flash, pad.isPlaying(), pressed, pad.gate(), pad.isLooping(), pad.hasSample());
    };
    const double pressed = press_.value();
    return mixedStyle(mixedStyle(styleAt(false, false), styleAt(false, true), pressed),
                      mixedStyle(styleAt(true, false), styleAt(true, true), pressed), flash_.value());
}

double PadView::shownScale() const {
    // Full size at rest, pressedScale when fully pressed, and in proportion between.
    return 1 - (1 - pressedScale) * press_.value();
}

void PadView::setFaceSize(double size, std::optional<double> height) {
    size_ = size;
    height_ = height;
    updateGeometry();
}

void PadView::setScale(double scale) {
    scale_ = scale;
    updateGeometry();
    update();
}

QSize PadView::sizeHint() const {
    // A face of 60 points at scale 1.5 asks for (60 + 4) × 1.5 = 96 pixels. Without a height the
    // face is square.
    return QSize(int(std::ceil((size_ + 2 * frameMargin) * scale_)),
                 int(std::ceil((height_.value_or(size_) + 2 * frameMargin) * scale_)));
}

void PadView::paintEvent(QPaintEvent*) {
    if (!pad_) return;
    const PadSlot& pad = *pad_;
    // The face fills the size the widget really has, which a layout may make different from size_.
    const double w = width() / scale_ - 2 * frameMargin, h = height() / scale_ - 2 * frameMargin;
    if (w <= 0 || h <= 0) return;
    const double m = std::min(w, h), r = 0.22 * m;
    const PadFaceStyle style = shownStyle();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale_, scale_);
    // The glow goes first so that it lies under the face, and before the press scaling below,
    // because paintGlow() applies that scaling itself and would otherwise shrink twice.
    if (!glowPaintedByOwner_) paintGlow(painter, QRectF(0, 0, w + 2 * frameMargin, h + 2 * frameMargin));
    const QPointF centre(w / 2 + frameMargin, h / 2 + frameMargin);
    // Moving the centre to the origin, scaling and moving back shrinks the face about its middle
    // instead of its top left corner.
    painter.translate(centre);
    painter.scale(shownScale(), shownScale());
    painter.translate(-centre);
    const QRectF body(frameMargin, frameMargin, w, h);

    const QPainterPath shape = continuousRoundedRect(body, r);
    painter.fillPath(shape, style.fill);
    // The stroke is centred on the edge, so half its width falls outside the body, in the frame's
    // margin.
    QPen outline(style.outline, style.outlineWidth);
    outline.setMiterLimit(10);
    painter.strokePath(shape, outline);

    if (style.badgeOpacity > 0) {
        painter.setFont(monoFont(std::max(8.0, 0.13 * w), QFont::Bold));
        painter.setPen(withOpacity(Palette::accent(), style.badgeOpacity));
        painter.drawText(body.adjusted(5, 5, -5, -5), Qt::AlignTop | Qt::AlignRight, style.badge);
    }
    if (const QString number = padNumberText(number_); !number.isEmpty()) {
        painter.setFont(monoFont(std::max(10.0, 0.2 * w), QFont::DemiBold));
        painter.setPen(style.number);
        // Raised by 8% of the height to leave room for the name at the bottom.
        painter.drawText(body.translated(0, -0.08 * h), Qt::AlignCenter, number);
    }
    const QString name = pad.displayName();
    // The readable size follows k alone, so a press does not change the name's size.
    const double nameSize =
        labelFittingSize(name, {std::max(7.0, 0.1 * w), QFont::Medium, 0, 0.5}, w - 10, scale_);
    // The font must be set before the text is elided below, since painter.fontMetrics() measures
    // the current font.
    painter.setFont(monoFont(nameSize, QFont::Medium));
    painter.setPen(style.name);
    const QRectF nameBox(body.left() + 5, body.top(), w - 10, h - 0.07 * h);
    painter.drawText(nameBox, Qt::AlignHCenter | Qt::AlignBottom,
                     painter.fontMetrics().elidedText(name, Qt::ElideRight, int(nameBox.width())));

    // Stroked last, so the drop ring covers the ordinary outline while it fades in or out.
    if (const double ring = dropRing_.value(); ring > 0)
        painter.strokePath(continuousRoundedRect(body, r), QPen(withOpacity(Palette::accent(), ring), 2));
}

// A 60-point face has a glow image reaching 12 points past its frame. This widget's own painting
// is clipped at its edge, so an owner with more room can show the rest.
void PadView::setGlowPaintedByOwner(bool byOwner) {
    glowPaintedByOwner_ = byOwner;
    update();
}

// `frame` is in the painter's coordinates and includes the margins, which are taken off again to
// size the blur from the face. It can be called with another widget's painter.
void PadView::paintGlow(QPainter& painter, const QRectF& frame) const {
    const double opacity = shownStyle().glowOpacity;
    const double m = std::min(frame.width(), frame.height()) - 2 * frameMargin;
    if (opacity <= 0 || m <= 0) return;
    // Pressed, the glow shrinks with the face; scaled by the painter, so its blurred image is reused.
    painter.save();
    painter.translate(frame.center());
    painter.scale(shownScale(), shownScale());
    painter.translate(-frame.center());
    drawBlurredRoundedRect(painter, frame, 1.15 * 0.22 * m, 0.1 * m, withOpacity(Palette::accent(), opacity));
    painter.restore();
}

void PadView::mousePressEvent(QMouseEvent* event) {
    // The flag pairs the callbacks: a second press before the release is ignored, and so is a
    // release without a press.
    if (event->button() != Qt::LeftButton || isPressed_) return;
    isPressed_ = true;
    press_.animateTo(1);
    if (onTap_) onTap_();
}

void PadView::mouseReleaseEvent(QMouseEvent* event) {
    // The position is not tested, so a release outside the pad still ends the press and runs
    // onRelease_.
    if (event->button() != Qt::LeftButton || !isPressed_) return;
    isPressed_ = false;
    press_.animateTo(0);
    if (onRelease_) onRelease_();
}

void PadView::setDropTarget(bool on) {
    // Repeated calls with the same state leave a running animation alone.
    if (isDropTarget_ == on) return;
    isDropTarget_ = on;
    dropRing_.animateTo(on ? 1 : 0);
}

void PadView::dragEnterEvent(QDragEnterEvent* event) {
    if (!onDropSample_ || classifyDrop(*event->mimeData()).kind == PadDrop::Kind::refuse)
        return event->ignore();
    event->acceptProposedAction();
    setDropTarget(true);
}

void PadView::dragLeaveEvent(QDragLeaveEvent*) {
    setDropTarget(false);
}

void PadView::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the ring is switched off here.
    setDropTarget(false);
    const PadDrop drop = onDropSample_ ? classifyDrop(*event->mimeData()) : PadDrop{};
    if (drop.kind == PadDrop::Kind::refuse) return event->ignore();
    event->acceptProposedAction();
    // The action runs after the drop has returned to the file manager, never inside its call.
    const QPointer<PadView> view(this);
    if (drop.kind == PadDrop::Kind::fileURL) {
        // The handler's second argument is false for the user's own file and true for a temporary
        // copy made here.
        postToMain([view, file = drop.file] {
            if (view) view->onDropSample_(file, false);
        });
        return;
    }
    // The bytes are copied out while the lambda is built, because the event's MIME data cannot be
    // relied on after this function returns. The background part only carries `view`; it is tested
    // and used in the posted step.
    runInBackground([view, bytes = event->mimeData()->data(drop.format), format = drop.format] {
        const QString copy = writeDroppedData(bytes, format);
        // If the copy could not be written, the drop ends here without a call to the handler.
        if (copy.isEmpty()) return;
        postToMain([view, copy] {
            // Once the handler has been given the copy, nothing here deletes it.
            if (view) return view->onDropSample_(copy, true);
            QFile::remove(copy); // nobody is left to take it
            QDir().rmdir(QFileInfo(copy).path());
        });
    });
}

} // namespace q27
