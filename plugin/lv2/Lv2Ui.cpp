// The face as LV2 hosts show it: an X11 UI that embeds the running unit's face in the host's window.
// It needs the plug-in instance (instance access), and someone to run its Qt events: the host's idle
// calls, or the host's own Qt application on the calling thread. The parent window and the resize
// request are used when the host offers them; a host may size the face through its resize interface.
#include "platform/Log.h"
#include "plugin/lv2/EmbeddedFace.h"
#include "plugin/lv2/FaceApplication.h"
#include "plugin/lv2/Instrument.h"

#include <QApplication>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <exception>
#include <memory>

namespace q27::lv2 {
namespace {

struct UiFeatures {
    LV2_Handle plugin = nullptr;
    std::uintptr_t parent = 0;
    const LV2UI_Resize* resize = nullptr;
    bool idle = false;
};

UiFeatures readFeatures(const LV2_Feature* const* features) {
    UiFeatures found;
    for (; features && *features; ++features) {
        const LV2_Feature& feature = **features;
        if (!feature.URI) continue;
        if (std::strcmp(feature.URI, LV2_INSTANCE_ACCESS_URI) == 0)
            found.plugin = feature.data;
        else if (std::strcmp(feature.URI, LV2_UI__parent) == 0)
            found.parent = reinterpret_cast<std::uintptr_t>(feature.data);
        else if (std::strcmp(feature.URI, LV2_UI__resize) == 0)
            found.resize = static_cast<const LV2UI_Resize*>(feature.data);
        else if (std::strcmp(feature.URI, LV2_UI__idleInterface) == 0)
            found.idle = true;
    }
    return found;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function,
                         LV2UI_Controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    if (!widget || !pluginUri || std::strcmp(pluginUri, Q27_LV2_URI) != 0) return nullptr;
    const UiFeatures offered = readFeatures(features);
    if (!offered.plugin) return nullptr;
    if (!offered.idle && !hostApplication()) {
        kitLog().error("LV2 face not shown: the host offers no idle calls and runs no Qt widgets application "
                       "on this thread");
        return nullptr;
    }
    try {
        std::shared_ptr<Q27AudioUnit> unit = static_cast<Instrument*>(offered.plugin)->sharedUnit();
        if (!unit || !faceApplication()) return nullptr; // the host shows its own controls then
        const LV2UI_Resize* resize = offered.resize;
        auto face = std::make_unique<EmbeddedFace>(unit, offered.parent, [resize](QSize size) {
            if (resize && resize->ui_resize) resize->ui_resize(resize->handle, size.width(), size.height());
        });
        // An X11 UI's widget is its window's id, which LV2 carries in a pointer.
        *widget = reinterpret_cast<LV2UI_Widget>(face->window()); // NOLINT(performance-no-int-to-ptr)
        return face.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle) {
    delete static_cast<EmbeddedFace*>(handle);
}

int idle(LV2UI_Handle) {
    // A host with its own QApplication runs it; only an application made here waits for these calls.
    if (faceApplicationMadeHere()) {
        QCoreApplication::processEvents();
        // Closed sheets are given to deleteLater(), and no event loop of Qt's ever runs here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}

const LV2UI_Idle_Interface idleInterface{idle};

// The host sizes the face; it passes the face's handle.
int resize(LV2UI_Feature_Handle handle, int width, int height) {
    if (!handle || width <= 0 || height <= 0) return 1;
    static_cast<EmbeddedFace*>(handle)->resize({width, height});
    return 0;
}

const LV2UI_Resize resizeInterface{nullptr, resize};

const void* extensionData(const char* uri) {
    if (!uri) return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0) return &resizeInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor{Q27_LV2_UI_URI, instantiate, cleanup, nullptr, extensionData};

} // namespace
} // namespace q27::lv2

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &q27::lv2::descriptor : nullptr;
}
