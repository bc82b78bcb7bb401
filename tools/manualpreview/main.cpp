// Shows the field manual in a window of its own, or renders it offscreen into PNG files for people
// to look at: the sheet as it opens, the whole list, and each chapter figure.
//
//   q27_manual_preview [--size WxH] [--query TEXT] [--png FOLDER]
#include "Q27AU/manual/ChapterFigureMath.h"
#include "Q27AU/manual/views/FieldManualView.h"
#include "Q27AU/manual/views/ManualFonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace q27;

namespace {

bool save(const QImage& image, const QString& path) {
    if (image.save(path)) return true;
    std::fprintf(stderr, "q27_manual_preview: cannot write %s\n", qUtf8Printable(path));
    return false;
}

bool renderAll(FieldManualView& view, const QString& folder) {
    QDir().mkpath(folder);
    bool ok = save(view.grab().toImage(), folder + "/manual.png");
    // The whole list, in pages of one window height each.
    const QImage list = view.pages()->content()->grab().toImage();
    const int page = std::max(200, view.height());
    for (int top = 0, n = 1; top < list.height(); top += page, ++n)
        ok = save(list.copy(0, top, list.width(), std::min(page, list.height() - top)),
                  QStringLiteral("%1/manual-list-%2.png").arg(folder).arg(n, 2, 10, QLatin1Char('0'))) &&
             ok;
    for (int width : {280, 520}) {
        for (const QString& id : ChapterFigureMath::figuredEntryIds()) {
            std::unique_ptr<QWidget> figure(FieldManualView::figure(id));
            figure->resize(width, figure->heightForWidth(width));
            // Twice the pixels, so small captions can be read.
            QImage image(figure->size() * 2, QImage::Format_ARGB32);
            image.setDevicePixelRatio(2);
            image.fill(toColor(manualCard));
            QPainter painter(&image);
            figure->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter.end();
            ok = save(image, QStringLiteral("%1/figure-%2-%3.png").arg(folder, id).arg(width)) && ok;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Shows the Q-27 field manual, or renders it into PNG files.");
    parser.addHelpOption();
    parser.addOption({"size", "Window size, WxH.", "WxH", "560x1018"});
    parser.addOption({"query", "Search text typed into the manual.", "text"});
    parser.addOption({"png", "Render PNG files into this folder instead of showing a window.", "folder"});
    parser.process(app);

    const QStringList size = parser.value("size").split('x');
    if (size.size() != 2 || size[0].toInt() < 200 || size[1].toInt() < 200) {
        std::fprintf(stderr, "q27_manual_preview: --size wants WxH, each at least 200\n");
        return 2;
    }
    FieldManualView view;
    QObject::connect(&view, &FieldManualView::closeRequested, &app, &QApplication::quit);
    view.resize(size[0].toInt(), size[1].toInt());
    if (parser.isSet("query")) view.pages()->setQuery(parser.value("query"));
    if (parser.isSet("png")) return renderAll(view, parser.value("png")) ? 0 : 1;
    view.show();
    return app.exec();
}
