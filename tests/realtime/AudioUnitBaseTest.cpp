/*
 * Checks when a render block may reach the unit's own rendering: only between a successful
 * allocation and the next release. A probe unit calls its block from inside its own prepare and
 * release hooks and notes the answers, and a table of steps drives one unit through allocation,
 * release and failure. The steps build on each other, since the unit keeps its state from one to
 * the next.
 */
#include "platform/au/AudioUnitBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace q27 {
namespace {

// A unit that calls its own render block while it prepares and releases, as a host's render thread
// could at that moment, and notes what the block answered.
class ProbeUnit final : public AudioUnitBase {
public:
    ProbeUnit() : AudioUnitBase({}) { addOutputBus({}, {2}); }

    AUAudioUnitStatus render() {
        AudioBufferList buffers{.mNumberBuffers = 2};
        // The null arguments do no harm because the inner block ignores its arguments and answers
        // noErr, so another answer comes from the base class.
        return renderBlock()(nullptr, nullptr, 64, 0, &buffers, nullptr, nullptr);
    }

    AUAudioUnitStatus preparation = noErr; // what the next preparation answers
    std::vector<std::string> heard;

protected:
    AUAudioUnitStatus prepareRenderResources() override {
        heard.push_back("prepare: " + std::to_string(render()));
        return preparation;
    }
    void releaseRenderResources() override { heard.push_back("release: " + std::to_string(render())); }
    AUInternalRenderBlock internalRenderBlock() override {
        return [](auto...) { return noErr; };
    }
};

TEST(AudioUnitBase, RenderCallsAreTurnedAwayUntilTheUnitIsPreparedAndFromItsRelease) {
    const std::string uninitialized = std::to_string(kAudioUnitErr_Uninitialized);
    struct Step {
        const char* name;
        bool allocate;
        AUAudioUnitStatus preparation;
        AUAudioUnitStatus answer;
        std::vector<std::string> heard;
        bool allocated;
    };
    // A second allocation prepares again without a release and turns rendering away meanwhile. A
    // failed one is followed by a release and leaves the unit unallocated.
    const Step steps[] = {
        {"allocate", true, noErr, noErr, {"prepare: " + uninitialized}, true},
        {"allocate again", true, noErr, noErr, {"prepare: " + uninitialized}, true},
        {"deallocate", false, noErr, noErr, {"release: " + uninitialized}, false},
        {"allocate, failing",
         true,
         kAudioUnitErr_FailedInitialization,
         kAudioUnitErr_FailedInitialization,
         {"prepare: " + uninitialized, "release: " + uninitialized},
         false},
        {"allocate after a failure", true, noErr, noErr, {"prepare: " + uninitialized}, true},
    };
    ProbeUnit unit;
    unit.render(); // the host fetches the block before it allocates
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        unit.heard.clear();
        unit.preparation = step.preparation;
        if (step.allocate)
            EXPECT_EQ(unit.allocateRenderResources(), step.answer);
        else
            unit.deallocateRenderResources();
        EXPECT_EQ(unit.heard, step.heard);
        EXPECT_EQ(unit.renderResourcesAllocated(), step.allocated);
        EXPECT_EQ(unit.render(), step.allocated ? noErr : kAudioUnitErr_Uninitialized);
    }
}

} // namespace
} // namespace q27
