// A small LV2 host for the face's tests: loads the bundle's shared object as a host does, makes the
// plug-in, then asks for its UI in the way the case names, and says on stdout what it got.
//
//   q27_face_probe SHARED_OBJECT PLUGIN_URI CASE [X,Y]
//
// Cases: "plain" (no Qt application, no parent), "no-idle" (the same without idle calls), "core" or
// "gui" (the host made a QCoreApplication or a QGuiApplication first), "no-instance-access",
// "parent" (two UIs in an X window of the probe's, pumped through their idle calls: the minimum size
// each publishes, then the first one sized through its resize interface, then both closed),
// "framed-host" (one UI whose parent is inside a top-level window of the probe's, below bars of the
// host's, that a window manager has framed: the size it asks for and opens at), and
// "qt-host" (a Qt host's stand-in: the probe's own QApplication and window, no idle calls; waits for
// the face to show what it draws, clicks X,Y and says where the window it opens stands and what it is
// transient for, and names every Qt warning). Exit status 0 when the probe ran to its end.
#include "tests/lv2/probe/ProbeX11.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace q27::test;

std::vector<std::string> mapped;

LV2_URID map(LV2_URID_Map_Handle, const char* uri) {
    for (std::size_t i = 0; i < mapped.size(); ++i)
        if (mapped[i] == uri) return LV2_URID(i + 1);
    mapped.emplace_back(uri);
    return LV2_URID(mapped.size());
}

struct Resizes {
    int width = 0, height = 0;
    QWidget* host = nullptr; // the qt-host case's window follows the face's request
};

int resize(LV2UI_Feature_Handle handle, int width, int height) {
    auto& resizes = *static_cast<Resizes*>(handle);
    resizes.width = width;
    resizes.height = height;
    if (resizes.host) resizes.host->resize(width, height);
    return 0;
}

int fail(const char* what) {
    std::printf("failed: %s\n", what);
    return 1;
}

// The plug-in and its UI's entry, as a host finds them.
struct Bundle {
    const LV2_Descriptor* plugin = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
    std::string path;
    LV2_URID_Map urids{nullptr, map};
    LV2_Feature mapFeature{LV2_URID__map, &urids};
    LV2_Handle instance = nullptr;

    template <typename Interface> const Interface* uiExtension(const char* uri) const {
        return ui->extension_data ? static_cast<const Interface*>(ui->extension_data(uri)) : nullptr;
    }
};

LV2UI_Handle instantiateUi(const Bundle& bundle, const std::string& pluginUri,
                           const std::vector<const LV2_Feature*>& features, LV2UI_Widget& widget) {
    std::vector<const LV2_Feature*> terminated = features;
    terminated.push_back(nullptr);
    return bundle.ui->instantiate(
        bundle.ui, pluginUri.c_str(), bundle.path.c_str(),
        [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, nullptr, &widget,
        terminated.data());
}

xcb_window_t xWindow(LV2UI_Widget widget) {
    return xcb_window_t(reinterpret_cast<std::uintptr_t>(widget));
}

// Sizes a face through its resize interface and says the size its window then has.
void sizeThroughInterface(const Bundle& bundle, LV2UI_Handle handle, xcb_window_t window,
                          xcb_connection_t* connection) {
    const auto* resizer = bundle.uiExtension<LV2UI_Resize>(LV2_UI__resize);
    if (!resizer) {
        std::printf("resize interface: none\n");
        return;
    }
    for (const QSize asked : {QSize(700, 900), QSize(200, 200), QSize(560, 700)}) {
        const int result = resizer->ui_resize(handle, asked.width(), asked.height());
        const QSize got = windowSize(connection, window);
        std::printf("resized to %dx%d: %dx%d (%d)\n", asked.width(), asked.height(), got.width(),
                    got.height(), result);
    }
}

// Two faces in an X window of the probe's, pumped through their idle calls.
int inParent(const Bundle& bundle, const std::string& pluginUri, std::vector<const LV2_Feature*> features) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return fail("display");
    const xcb_window_t parent = makeWindow(connection, {800, 1100});
    Resizes resizes;
    LV2UI_Resize resizeFeature{&resizes, resize};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(std::uintptr_t(parent))};
    const LV2_Feature resizeOffer{LV2_UI__resize, &resizeFeature};
    features.insert(features.end(), {&parentFeature, &resizeOffer});

    std::vector<std::pair<LV2UI_Handle, xcb_window_t>> faces;
    for (int face = 0; face < 2; ++face) {
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle = instantiateUi(bundle, pluginUri, features, widget);
        if (!handle) {
            std::printf("ui: none\n");
            continue;
        }
        faces.emplace_back(handle, xWindow(widget));
        std::printf("ui: made\n");
        std::printf("inside the parent: %s\n",
                    parentOf(connection, xWindow(widget)) == parent ? "yes" : "no");
        std::printf("asked for: %dx%d\n", resizes.width, resizes.height);
        const QSize least = minimumSizeHint(connection, xWindow(widget));
        std::printf("minimum: %dx%d\n", least.width(), least.height());
    }
    const auto* idle = bundle.uiExtension<LV2UI_Idle_Interface>(LV2_UI__idleInterface);
    for (int tick = 0; idle && tick < 30; ++tick)
        for (const auto& face : faces)
            if (idle->idle(face.first) != 0) return fail("idle");
    if (!faces.empty()) sizeThroughInterface(bundle, faces.front().first, faces.front().second, connection);
    for (const auto& face : faces)
        bundle.ui->cleanup(face.first);
    xcb_disconnect(connection);
    return 0;
}

// One face whose parent sits 200 lines down (below the host's bars) in a top-level window of the
// probe's that a window manager has framed with a title bar of 30 and borders of 2: what the face asks
// for, and the size its window opens at.
int inFramedHostWindow(const Bundle& bundle, const std::string& pluginUri,
                       std::vector<const LV2_Feature*> features) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return fail("display");
    const xcb_window_t host = makeWindow(connection, {800, 1100});
    setFrameExtents(connection, host, {2, 2, 30, 2});
    const xcb_window_t parent = makeWindow(connection, {800, 900}, host, {0, 200});
    Resizes resizes;
    LV2UI_Resize resizeFeature{&resizes, resize};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(std::uintptr_t(parent))};
    const LV2_Feature resizeOffer{LV2_UI__resize, &resizeFeature};
    features.insert(features.end(), {&parentFeature, &resizeOffer});

    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = instantiateUi(bundle, pluginUri, features, widget);
    std::printf("ui: %s\n", handle ? "made" : "none");
    if (handle) {
        std::printf("asked for: %dx%d\n", resizes.width, resizes.height);
        const QSize opened = windowSize(connection, xWindow(widget));
        std::printf("window: %dx%d\n", opened.width(), opened.height());
        bundle.ui->cleanup(handle);
    }
    xcb_disconnect(connection);
    return 0;
}

bool alike(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 6;
}

// Whether the face's window shows on the screen what the face draws (and it drew something).
bool showsWhatItDraws(QWidget& face) {
    const QImage drawn = face.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown =
        face.screen()->grabWindow(face.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    if (drawn.isNull() || drawn.size() != shown.size()) return false;
    std::set<QRgb> colours;
    int probed = 0, same = 0;
    for (int y = 0; y < drawn.height(); y += 5) {
        for (int x = 0; x < drawn.width(); x += 5) {
            colours.insert(drawn.pixel(x, y));
            ++probed;
            same += alike(drawn.pixel(x, y), shown.pixel(x, y));
        }
    }
    return colours.size() >= 8 && same >= probed * 95 / 100;
}

QStringList& qtWarnings() {
    static QStringList warnings;
    return warnings;
}

QtMessageHandler defaultHandler = nullptr;

void noteWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg || type == QtCriticalMsg) qtWarnings() << text;
    defaultHandler(type, context, text);
}

// A Qt host's stand-in: the face in a window of the probe's QApplication, without idle calls.
int inQtHost(const Bundle& bundle, const std::string& pluginUri, std::vector<const LV2_Feature*> features,
             QPoint click) {
    QWidget host;
    host.setWindowTitle(QStringLiteral("probe host"));
    // Away from the screen's top-left corner, where a sheet that Qt placed by itself would open.
    host.setGeometry(600, 150, 800, 1000);
    host.show();
    Resizes resizes{0, 0, &host};
    LV2UI_Resize resizeFeature{&resizes, resize};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(host.winId())};
    const LV2_Feature resizeOffer{LV2_UI__resize, &resizeFeature};
    features.insert(features.end(), {&parentFeature, &resizeOffer});

    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = instantiateUi(bundle, pluginUri, features, widget);
    std::printf("ui: %s\n", handle ? "made" : "none");
    QWidget* face = handle ? QWidget::find(WId(xWindow(widget))) : nullptr;
    if (!face) return 0;
    const bool painted = QTest::qWaitFor([&] { return showsWhatItDraws(*face); }, 60000);
    std::printf("shows what it draws: %s\n", painted ? "yes" : "no");

    QTest::mouseClick(face->windowHandle(), Qt::LeftButton, Qt::NoModifier, click);
    QWidget* opened = nullptr;
    const bool opens = QTest::qWaitFor(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window != &host && window != face && window->isVisible()) opened = window;
            return opened != nullptr;
        },
        30000);
    std::printf("opened: %s\n", opens ? qPrintable(opened->windowTitle()) : "nothing");
    if (opens) {
        const QRect faceOnScreen(face->mapToGlobal(QPoint()), face->size());
        std::printf("over the face: %s\n", faceOnScreen.contains(opened->geometry().center()) ? "yes" : "no");
        // Qt writes the window's transient parent when it maps the window.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        xcb_window_t transientFor = XCB_WINDOW_NONE;
        const bool transient = QTest::qWaitFor(
            [&] {
                return (transientFor = transientParentOf(connection, opened->winId())) != XCB_WINDOW_NONE;
            },
            30000);
        std::printf("transient for the host's window: %s\n",
                    transient && transientFor == host.winId() ? "yes" : "no");
        xcb_disconnect(connection);
    }
    bundle.ui->cleanup(handle);
    for (const QString& warning : qtWarnings())
        std::printf("Qt warning: %s\n", qPrintable(warning));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // what was said survives a probe that is killed
    if (argc < 4) return fail("usage");
    const std::string object = argv[1], pluginUri = argv[2], which = argv[3];
    QPoint click;
    if (which == "qt-host" && (argc != 5 || std::sscanf(argv[4], "%d,%d", &click.rx(), &click.ry()) != 2))
        return fail("usage");

    std::unique_ptr<QCoreApplication> application;
    if (which == "core") application = std::make_unique<QCoreApplication>(argc, argv);
    if (which == "gui") application = std::make_unique<QGuiApplication>(argc, argv);
    if (which == "qt-host") {
        defaultHandler = qInstallMessageHandler(noteWarnings);
        application = std::make_unique<QApplication>(argc, argv);
    }

    void* library = dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return fail(dlerror());
    const auto pluginEntry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    const auto uiEntry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
    if (!pluginEntry || !uiEntry) return fail("entry points");
    Bundle bundle;
    bundle.plugin = pluginEntry(0);
    bundle.ui = uiEntry(0);
    if (!bundle.plugin || !bundle.ui) return fail("descriptors");
    bundle.path = object.substr(0, object.rfind('/') + 1);
    const LV2_Feature* pluginFeatures[] = {&bundle.mapFeature, nullptr};
    bundle.instance = bundle.plugin->instantiate(bundle.plugin, 48000, bundle.path.c_str(), pluginFeatures);
    if (!bundle.instance) return fail("plug-in instance");

    const LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, bundle.instance};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    std::vector<const LV2_Feature*> features{&bundle.mapFeature};
    if (which != "no-instance-access") features.push_back(&instanceFeature);
    if (which != "no-idle" && which != "qt-host") features.push_back(&idleFeature);

    int status = 0;
    if (which == "parent") {
        status = inParent(bundle, pluginUri, features);
    } else if (which == "framed-host") {
        status = inFramedHostWindow(bundle, pluginUri, features);
    } else if (which == "qt-host") {
        status = inQtHost(bundle, pluginUri, features, click);
    } else {
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle = instantiateUi(bundle, pluginUri, features, widget);
        std::printf("ui: %s\n", handle ? "made" : "none");
        const auto* idle = bundle.uiExtension<LV2UI_Idle_Interface>(LV2_UI__idleInterface);
        for (int tick = 0; handle && idle && tick < 30; ++tick)
            if (idle->idle(handle) != 0) return fail("idle");
        if (handle) bundle.ui->cleanup(handle);
    }
    if (status != 0) return status;
    bundle.plugin->cleanup(bundle.instance);
    std::printf("done\n");
    return 0;
}
