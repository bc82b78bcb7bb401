// The plug-in's entry: the descriptor hosts find by the plug-in's URI, each call handed to the
// instance. Nothing may throw into the host.
#include "plugin/lv2/Instrument.h"

#include <cstring>

namespace q27::lv2 {
namespace {

// The cast has no check: the handle must be the non-null pointer that instantiate returned.
Instrument& instrument(LV2_Handle handle) {
    return *static_cast<Instrument*>(handle);
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                           std::uint32_t, const LV2_Feature* const*) {
    // The status is how the host learns of a failure, so an exception becomes
    // LV2_STATE_ERR_UNKNOWN.
    try {
        return instrument(handle).save(store, state);
    } catch (const std::exception&) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              std::uint32_t, const LV2_Feature* const*) {
    try {
        return instrument(handle).restore(retrieve, state);
    } catch (const std::exception&) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const LV2_State_Interface stateInterface{saveState, restoreState};

// The lambdas capture nothing, which lets them convert to the C function pointers LV2 expects. The
// initializers must keep the order of LV2_Descriptor's members.
const LV2_Descriptor descriptor{
    .URI = Q27_LV2_URI,
    .instantiate = [](const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                      const LV2_Feature* const* features) -> LV2_Handle {
        // Null, whether returned by create() or put in place of an exception, tells the host that
        // there is no instance.
        try {
            return Instrument::create(sampleRate, bundlePath, features);
        } catch (const std::exception&) {
            return nullptr;
        }
    },
    .connect_port = [](LV2_Handle handle, std::uint32_t port,
                       void* data) { instrument(handle).connectPort(port, data); },
    .activate =
        [](LV2_Handle handle) {
            // This call returns nothing to the host, so an exception has no status to become and
            // stops here.
            try {
                instrument(handle).activate();
            } catch (const std::exception&) {
            }
        },
    .run = [](LV2_Handle handle, std::uint32_t frames) { instrument(handle).run(frames); },
    .deactivate =
        [](LV2_Handle handle) {
            try {
                instrument(handle).deactivate();
            } catch (const std::exception&) {
            }
        },
    .cleanup = [](LV2_Handle handle) { delete &instrument(handle); },
    .extension_data = [](const char* uri) -> const void* {
        // strcmp() must not be given null, so the URI is tested first.
        return uri && std::strcmp(uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
    },
};

} // namespace
} // namespace q27::lv2

// Hosts count the index up from 0 until they get null, so index 1 ends the list after this one
// plug-in.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &q27::lv2::descriptor : nullptr;
}
