// A small LV2 host for the face's tests: loads the bundle's shared object as a host does, makes the
// plug-in, then asks for its UI in the way the case names, and says on stdout what it got.
//
//   q27_face_probe SHARED_OBJECT PLUGIN_URI CASE
//
// Cases: "plain" (no Qt application, no parent), "core" or "gui" (the host made a QCoreApplication or a
// QGuiApplication first), "no-instance-access", and "parent" (two UIs in an X window of the probe's,
// pumped through their idle calls, then closed). Exit status 0 when the probe ran to its end.
#include <QCoreApplication>
#include <QGuiApplication>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <xcb/xcb.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> mapped;

LV2_URID map(LV2_URID_Map_Handle, const char* uri) {
    for (std::size_t i = 0; i < mapped.size(); ++i)
        if (mapped[i] == uri) return LV2_URID(i + 1);
    mapped.emplace_back(uri);
    return LV2_URID(mapped.size());
}

struct Resizes {
    int width = 0, height = 0;
};

int resize(LV2UI_Feature_Handle handle, int width, int height) {
    *static_cast<Resizes*>(handle) = {width, height};
    return 0;
}

int fail(const char* what) {
    std::printf("failed: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // what was said survives a probe that is killed
    if (argc != 4) return fail("usage");
    const std::string object = argv[1], pluginUri = argv[2], which = argv[3];

    std::unique_ptr<QCoreApplication> application;
    if (which == "core") application = std::make_unique<QCoreApplication>(argc, argv);
    if (which == "gui") application = std::make_unique<QGuiApplication>(argc, argv);

    void* library = dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return fail(dlerror());
    const auto pluginEntry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    const auto uiEntry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
    if (!pluginEntry || !uiEntry) return fail("entry points");
    const LV2_Descriptor* plugin = pluginEntry(0);
    const LV2UI_Descriptor* ui = uiEntry(0);
    if (!plugin || !ui) return fail("descriptors");

    LV2_URID_Map urids{nullptr, map};
    const LV2_Feature mapFeature{LV2_URID__map, &urids};
    const LV2_Feature* pluginFeatures[] = {&mapFeature, nullptr};
    const std::string bundle = object.substr(0, object.rfind('/') + 1);
    LV2_Handle instance = plugin->instantiate(plugin, 48000, bundle.c_str(), pluginFeatures);
    if (!instance) return fail("plug-in instance");

    const auto* idle =
        ui->extension_data
            ? static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface))
            : nullptr;
    Resizes resizes;
    LV2UI_Resize resizeFeature{&resizes, resize};
    xcb_connection_t* connection = nullptr;
    xcb_window_t parent = 0;
    if (which == "parent") {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) return fail("display");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        parent = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, 800, 1100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection, parent);
        xcb_flush(connection);
    }
    const LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, instance};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(std::uintptr_t(parent))};
    const LV2_Feature resizeOffer{LV2_UI__resize, &resizeFeature};
    std::vector<const LV2_Feature*> uiFeatures{&mapFeature, &idleFeature};
    if (which != "no-instance-access") uiFeatures.push_back(&instanceFeature);
    if (parent) uiFeatures.insert(uiFeatures.end(), {&parentFeature, &resizeOffer});
    uiFeatures.push_back(nullptr);

    const int faces = which == "parent" ? 2 : 1;
    std::vector<LV2UI_Handle> handles;
    for (int face = 0; face < faces; ++face) {
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle = ui->instantiate(
            ui, pluginUri.c_str(), bundle.c_str(),
            [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, nullptr, &widget,
            uiFeatures.data());
        if (!handle) {
            std::printf("ui: none\n");
            continue;
        }
        handles.push_back(handle);
        std::printf("ui: made\n");
        if (connection) {
            // The face's window is a child of the window given as parent.
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
                connection,
                xcb_query_tree(connection, xcb_window_t(reinterpret_cast<std::uintptr_t>(widget))), nullptr);
            std::printf("inside the parent: %s\n", tree && tree->parent == parent ? "yes" : "no");
            std::free(tree);
            std::printf("asked for: %dx%d\n", resizes.width, resizes.height);
        }
    }
    for (int tick = 0; idle && tick < 30; ++tick)
        for (LV2UI_Handle handle : handles)
            if (idle->idle(handle) != 0) return fail("idle");
    for (LV2UI_Handle handle : handles)
        ui->cleanup(handle);
    plugin->cleanup(instance);
    if (connection) xcb_disconnect(connection);
    std::printf("done\n");
    return 0;
}
