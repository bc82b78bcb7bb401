/*
 * Tests a sampler kernel that plays one voice for each pad from a table of buffers. Events wait in
 * lists until a render call takes them, starts or fades voices accordingly and writes the mixed
 * sound over the output. The first tests check exact samples for single rules such as fades,
 * loops, locking and table swaps. The last ones send random events through the kernel and through
 * a plain frame-by-frame rendering and compare the two, which works only while both get the same
 * tables, rate and events in the same order.
 */
#include "Q27AU/engine/realtime/PadSamplerKernel.h"
#include "tests/realtime/RealtimeFixtures.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

namespace q27 {
namespace {

using test::dcBuffer;
using test::rampBuffer;
using test::release;
using test::renderKernel;
using test::stopAll;
using test::tableOf;
using test::trigger;

// What a fade takes off per frame: 4 ms at 48 kHz are 192 frames, so 1/192. Tests compare samples
// with 1 minus this value exactly, so the narrowing from double to float is part of it.
constexpr float kFadeStep48k = static_cast<float>(1.0 / (48000 * 0.004));

// Counts samples that are not zero, wherever they lie. A ramp that starts at 0 would lose its
// first frame, so counting suits constant buffers.
std::size_t soundingFrames(const std::vector<float>& samples) {
    return static_cast<std::size_t>(
        std::count_if(samples.begin(), samples.end(), [](float s) { return s != 0; }));
}

TEST(PadSamplerKernel, TriggerAndReleaseInOneListFadeFromTheFirstFrame) {
    PadSamplerKernel kernel;
    kernel.setTable(tableOf({{5, dcBuffer(1000, {.gate = true})}}));
    kernel.enqueue(trigger(5));
    // Taken in the same render call as the trigger: the voice still starts, and fades at once.
    kernel.enqueue(release(5));

    const auto out = renderKernel(kernel, 400);
    // The fade steps down before it is applied, so even the first frame is below full level.
    EXPECT_EQ(out.left[0], 1 - kFadeStep48k);
    EXPECT_EQ(out.left, out.right);
    // A linear 4 ms fade: falling every frame, silent after 192 frames (±1 for the float fade).
    for (std::size_t k = 1; k < 190; ++k)
        ASSERT_LT(out.left[k], out.left[k - 1]) << k;
    // After 191 steps about 1/192 is left. The rounded step decides whether the 192nd lands on
    // zero or just above it, so both counts are right.
    EXPECT_GE(soundingFrames(out.left), 191u);
    EXPECT_LE(soundingFrames(out.left), 192u);
}

// After 1200 frames a long loop has wrapped once; then the event under test arrives.
TEST(PadSamplerKernel, ReleaseFadesOnlyGateAndLoopPadsWhileStopAllFadesEveryVoice) {
    struct Case {
        const char* name;
        test::BufferShape shape;
        PadSamplerKernel::Event event;
        bool fades;
    };
    // Kind 7 is none of release, trigger and stop, and must leave even a loop alone that a release
    // would fade.
    const Case cases[] = {
        {"one-shot released", {}, release(0), false},
        {"gate released", {.gate = true}, release(0), true},
        {"loop released", {.loop = true}, release(0), true},
        {"one-shot stopped", {}, stopAll(), true},
        {"loop stopped", {.loop = true}, stopAll(), true},
        {"kind 7", {.loop = true}, {7, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadSamplerKernel kernel;
        // 5000 frames keep a one-shot from ending by itself within the 1600 frames rendered. The
        // loop wraps at its last index, 999, so it stands at 201 when the event comes, with room
        // for a whole fade.
        kernel.setTable(tableOf({{0, dcBuffer(c.shape.loop ? 1000 : 5000, c.shape)}}));
        kernel.enqueue(trigger(0));
        ASSERT_EQ(soundingFrames(renderKernel(kernel, 1200).left), 1200u);
        kernel.enqueue(c.event);
        const auto out = renderKernel(kernel, 400);
        if (c.fades) {
            EXPECT_GE(soundingFrames(out.left), 191u);
            EXPECT_LE(soundingFrames(out.left), 192u);
            EXPECT_EQ(out.left[0], 1 - kFadeStep48k);
        } else {
            EXPECT_EQ(soundingFrames(out.left), 400u);
        }
    }
}

TEST(PadSamplerKernel, ReleasedLoopEndsAtTheBufferEndWhenThatComesFirst) {
    PadSamplerKernel kernel;
    kernel.setTable(tableOf({{0, dcBuffer(101, {.loop = true})}}));
    kernel.enqueue(trigger(0));
    renderKernel(kernel, 190); // pos 190 wraps to 90: ten frames before the end
    // A fading loop no longer wraps: it plays positions 90 to 99 and ends at 100, long before the
    // 192 frames of the fade are over.
    kernel.enqueue(release(0));
    EXPECT_EQ(soundingFrames(renderKernel(kernel, 400).left), 10u);
}

TEST(PadSamplerKernel, RetriggerOfAFadingVoiceRestartsItAtPositionZeroUnfaded) {
    PadSamplerKernel kernel;
    kernel.setTable(tableOf({{3, rampBuffer(1000, 0, {.gate = true})}}));
    kernel.enqueue(trigger(3));
    renderKernel(kernel, 10);
    kernel.enqueue(release(3));
    // Frame 5 of this call is position 15 of the ramp, which would read 15 without the fade.
    ASSERT_LT(renderKernel(kernel, 10).left[5], 15.0f); // fading
    kernel.enqueue(trigger(3, 0.5f));
    const auto out = renderKernel(kernel, 300);
    // Position, fade and velocity all start afresh, so frame 100 is exactly 50.
    for (std::size_t k = 0; k < out.left.size(); ++k)
        ASSERT_EQ(out.left[k], 0.5f * static_cast<float>(k)) << k;
}

TEST(PadSamplerKernel, TwoFrameBufferSoundsOneFrameOrRepeatsItsFirstFrameWhenLooping) {
    PadSamplerKernel kernel;
    // The last frame is only a neighbour to interpolate towards, so two frames leave one position
    // to play. The one-shot ends after it, the loop goes back to it each time, and 0.75 is not
    // heard.
    kernel.setTable(tableOf(
        {{0, test::monoBuffer({0.25f, 0.75f})}, {1, test::monoBuffer({0.5f, 0.75f}, {.loop = true})}}));
    kernel.enqueue(trigger(0));
    auto out = renderKernel(kernel, 6);
    EXPECT_EQ(out.left, (std::vector<float>{0.25f, 0, 0, 0, 0, 0}));
    kernel.enqueue(trigger(1));
    out = renderKernel(kernel, 6);
    EXPECT_EQ(out.left, std::vector<float>(6, 0.5f));
}

TEST(PadSamplerKernel, TooShortOrMalformedBuffersNeverSound) {
    // The right side is shorter than the left but not empty, as it would be for a mono buffer;
    // reading it by the left side's length would run past its end.
    auto uneven = std::make_shared<PadBuffer>();
    uneven->l = {1, 1, 1, 1};
    uneven->r = {1};
    PadSamplerKernel kernel;
    kernel.setTable(tableOf({{0, test::monoBuffer({1.0f})},
                             {1, test::monoBuffer({})},
                             {2, uneven},
                             {3, dcBuffer(10, {.sampleRate = std::numeric_limits<double>::quiet_NaN()})},
                             {4, dcBuffer(10, {.sampleRate = 0})},
                             {5, dcBuffer(10, {.loop = true, .sampleRate = 1e300})}}));
    // Both rates are finite and positive by themselves; only their quotient is too large for a
    // double.
    kernel.setRenderRate(1e-300); // pad 5's step is infinite
    for (int pad = 0; pad < 6; ++pad)
        kernel.enqueue(trigger(pad));
    EXPECT_EQ(soundingFrames(renderKernel(kernel, 10).left), 0u);
}

TEST(PadSamplerKernel, RenderRateSetsStepAndFadeLength) {
    PadSamplerKernel kernel;
    ASSERT_TRUE(kernel.setRenderRate(96000));
    kernel.setTable(tableOf({{0, rampBuffer(1000)}, {1, dcBuffer(1000, {.gate = true})}}));
    kernel.enqueue(trigger(0));
    auto out = renderKernel(kernel, 4);
    // At 96 kHz the ramp moves on by half a frame for each frame of output, and position 1.5 reads
    // halfway between 1 and 2.
    EXPECT_EQ(out.left, (std::vector<float>{0, 0.5f, 1, 1.5f}));

    kernel.setRenderRate(96000); // silences the ramp
    kernel.enqueue(trigger(1));
    kernel.enqueue(release(1));
    out = renderKernel(kernel, 800);
    // 4 ms at 96 kHz are 384 frames, so each step is half as large as at 48 kHz.
    EXPECT_EQ(out.left[0], 1 - static_cast<float>(1.0 / 384));
    EXPECT_GE(soundingFrames(out.left), 383u);
    EXPECT_LE(soundingFrames(out.left), 384u);
}

TEST(PadSamplerKernel, RefusesARenderRateThatIsNotPositive) {
    PadSamplerKernel kernel;
    // NaN is listed apart because comparisons with it are false: a plain test for rate <= 0 would
    // let it through. After each refusal the rate from construction still stands.
    for (double rate : {0.0, -48000.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_FALSE(kernel.setRenderRate(rate));
        EXPECT_EQ(kernel.renderRate(), 48000);
    }
}

TEST(PadSamplerKernel, OutputsAreOverwrittenNotAddedTo) {
    PadSamplerKernel kernel;
    kernel.setTable(tableOf({{0, dcBuffer(100)}}));
    auto out = renderKernel(kernel, 8); // no voice: garbage replaced by zeros
    EXPECT_EQ(out.left, std::vector<float>(8, 0.0f));
    EXPECT_EQ(out.right, std::vector<float>(8, 0.0f));
    kernel.enqueue(trigger(0, 0.5f));
    out = renderKernel(kernel, 8);
    EXPECT_EQ(out.left, std::vector<float>(8, 0.5f));
}

TEST(PadSamplerKernel, EventsForNoVoiceAreDropped) {
    PadSamplerKernel kernel;
    kernel.setTable(tableOf({{0, dcBuffer(100)}}));
    // Pads just outside 0 to 15, a pad without a buffer, and releases and a stop with nothing
    // sounding. None may leave anything behind that would cut the trigger further down.
    for (const auto& event : {trigger(-1), trigger(16), trigger(3), release(0), release(99), stopAll(),
                              PadSamplerKernel::Event{7, 0, 1}})
        kernel.enqueue(event);
    EXPECT_EQ(soundingFrames(renderKernel(kernel, 50).left), 0u);
    kernel.enqueue(trigger(0)); // and the kernel still plays afterwards
    EXPECT_EQ(soundingFrames(renderKernel(kernel, 50).left), 50u);
}

TEST(PadSamplerKernel, BusyLockHoldsEventsBackOneCall) {
    PadSamplerKernel kernel;
    kernel.setTable(tableOf({{0, dcBuffer(100)}}));
    kernel.enqueue(trigger(0));
    // The test holds the lock as a producer would. Rendering on this same thread must go on
    // without the events; waiting for the lock would hang here.
    kernel.pendingLock().lock();
    EXPECT_EQ(soundingFrames(renderKernel(kernel, 10).left), 0u);
    kernel.pendingLock().unlock();
    EXPECT_EQ(renderKernel(kernel, 10).left, std::vector<float>(10, 1.0f));
}

// Pad 0 plays at gain 1, pad 1 at 2 and pad 2 at 4, so the sum names the pads that sound.
std::shared_ptr<const PadTable> namingTable(bool gate = false) {
    // The gains are powers of two, so a sum has one reading: 3 is pads 0 and 1, 7 is all three.
    // Only pad 0 can be a gate pad, so only pad 0 answers a release.
    return tableOf({{0, dcBuffer(1000, {.gate = gate})},
                    {1, dcBuffer(1000, {.gain = 2})},
                    {2, dcBuffer(1000, {.gain = 4})}});
}

TEST(PadSamplerKernel, EachEventListHoldsAFixedNumberAndCountsWhatItDrops) {
    for (const bool renderThread : {false, true}) {
        SCOPED_TRACE(renderThread ? "the render thread's own list" : "the other threads' list");
        PadSamplerKernel kernel;
        kernel.setTable(namingTable());
        const auto add = [&](const PadSamplerKernel::Event& event) {
            return renderThread ? kernel.enqueueOnRenderThread(event) : kernel.enqueue(event);
        };
        constexpr std::size_t kBeyond = 3000;
        std::size_t refused = 0;
        {
            // Covers the full list too: adding may not allocate, whether there is room or not.
            test::AllocationScope scope;
            // Starts at 1 and so leaves exactly one place free, for pad 1.
            for (std::size_t i = 1; i < PadSamplerKernel::kEventCapacity; ++i)
                refused += !add(trigger(0));
            refused += !add(trigger(1)); // the last that fits
            for (std::size_t i = 0; i < kBeyond; ++i)
                refused += !add(trigger(2));
            EXPECT_EQ(scope.allocations(), 0u);
        }
        EXPECT_EQ(refused, kBeyond);
        EXPECT_EQ(kernel.droppedEvents(), kBeyond);
        // The 4 of pad 2 is missing: a full list refuses new events and does not push out old
        // ones.
        EXPECT_EQ(renderKernel(kernel, 4).left, std::vector<float>(4, 3.0f)); // pads 0 and 1
        EXPECT_TRUE(add(trigger(2)));                                         // room again
    }
}

TEST(PadSamplerKernel, RenderThreadEventsNeedNoLockAndComeAfterTheOtherThreads) {
    PadSamplerKernel kernel;
    kernel.setTable(namingTable(true));
    kernel.enqueue(trigger(1));
    kernel.pendingLock().lock(); // a producer in the middle of its append
    kernel.enqueueOnRenderThread(trigger(0));
    EXPECT_EQ(renderKernel(kernel, 4).left, std::vector<float>(4, 1.0f)); // pad 1 waits for the lock
    kernel.pendingLock().unlock();
    EXPECT_EQ(renderKernel(kernel, 4).left, std::vector<float>(4, 3.0f));

    // The other threads' events waited longer: their release of pad 0 comes before the render
    // thread's new trigger of it, whichever was appended first.
    kernel.enqueueOnRenderThread(trigger(0, 0.5f));
    kernel.enqueue(trigger(2));
    kernel.enqueue(release(0));
    // Released first and then triggered afresh, pad 0 gives an unfaded 0.5, so the sum is 6.5. In
    // the other order the release would fade the new trigger and the sum would be smaller.
    EXPECT_EQ(renderKernel(kernel, 1).left[0], 0.5f + 2 + 4);
}

TEST(PadSamplerKernel, ResetAndANewRenderRateSilenceVoicesAndForgetWaitingEvents) {
    for (const bool newRate : {false, true}) {
        SCOPED_TRACE(newRate ? "new render rate" : "reset");
        PadSamplerKernel kernel;
        kernel.setTable(namingTable());
        kernel.enqueue(trigger(0));
        ASSERT_EQ(renderKernel(kernel, 4).left, std::vector<float>(4, 1.0f));
        // One event waits in each list, so both lists have to be emptied.
        kernel.enqueue(trigger(1));
        kernel.enqueueOnRenderThread(trigger(2));
        // The rate is already 48000, so this shows that setting the same rate again silences the
        // voices too.
        if (newRate)
            kernel.setRenderRate(48000);
        else
            kernel.reset();
        EXPECT_EQ(soundingFrames(renderKernel(kernel, 4).left), 0u);
    }
}

// Baked tails decay into denormals, which cost many times a normal sample on x86.
TEST(PadSamplerKernel, DenormalsFlushToZeroDuringTheRenderCallOnly) {
    // min() is the smallest normal float, so a 64th of it can only be held as a denormal.
    const float denormal = std::numeric_limits<float>::min() / 64;
    struct Case {
        const char* name;
        float sample;
        float gain;
        double rate;
    };
    // In the last case sample and gain are both normal and only their product, 1e-40, is not, so
    // flushing what is read would not be enough.
    const Case cases[] = {
        {"denormal samples at the render rate", denormal, 1, 48000},
        {"denormal samples interpolated", denormal, 1, 44100},
        {"a gain that makes samples denormal", 1e-20f, 1e-20f, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadSamplerKernel kernel;
        kernel.setTable(tableOf({{0, test::monoBuffer(std::vector<float>(100, c.sample),
                                                      {.gain = c.gain, .sampleRate = c.rate})}}));
        kernel.enqueue(trigger(0));
        EXPECT_EQ(renderKernel(kernel, 16).left, std::vector<float>(16, 0.0f));
    }
    // volatile makes the division happen at run time; worked out by the compiler, it would show
    // nothing of the mode that the render calls left behind.
    volatile float smallest = std::numeric_limits<float>::min();
    EXPECT_GT(smallest / 2, 0.0f); // the caller's own arithmetic still keeps its denormals
}

TEST(PadSamplerKernel, TableSwapKeepsEachVoiceAtItsPosition) {
    PadSamplerKernel kernel;
    kernel.setTable(tableOf({{0, rampBuffer(1000)}, {1, rampBuffer(1000)}, {2, rampBuffer(1000)}}));
    for (int pad = 0; pad < 3; ++pad)
        kernel.enqueue(trigger(pad));
    renderKernel(kernel, 10);

    // Pad 0 continues in its new buffer; pad 1's new buffer ends before position 10; pad 2 is now empty.
    kernel.setTable(tableOf({{0, rampBuffer(1000, 1000)}, {1, rampBuffer(5)}}, "NEW"));
    EXPECT_EQ(renderKernel(kernel, 3).left, (std::vector<float>{1010, 1011, 1012}));
    EXPECT_EQ(kernel.table()->name, "NEW");
}

TEST(PadSamplerKernel, NullTableInstallsTheEmptyTable) {
    PadSamplerKernel kernel;
    EXPECT_EQ(kernel.table()->name, "EMPTY");
    kernel.setTable(tableOf({{0, dcBuffer(10)}}));
    kernel.setTable(nullptr);
    // Compares pointers: null is replaced by the one shared empty table, so the kernel still has a
    // table to read.
    EXPECT_EQ(kernel.table(), PadTable::empty());
}

// A loop shorter than one step (here 2.5 loop frames at step 4.5) must still read inside the buffer.
TEST(PadSamplerKernel, LoopWrapKeepsReadsInsideATinyLoopAtAHighRateRatio) {
    PadSamplerKernel kernel;
    // The last index is 2, so the loop is 2 long, and the step is 216000 / 48000 = 4.5. Taking 2
    // off once leaves 2.5, still outside; only the remainder, 0.5, can be read.
    kernel.setTable(tableOf({{0, test::monoBuffer({1, 2, 4}, {.loop = true, .sampleRate = 216000})}}));
    kernel.enqueue(trigger(0));
    // Positions 0, 4.5 → 0.5, 5 → 1, 5.5 → 1.5, 6 → 0.
    EXPECT_EQ(renderKernel(kernel, 5).left, (std::vector<float>{1, 1.5f, 2, 3, 1}));
}

TEST(PadSamplerKernel, RenderAllocatesNothingAfterWarmUp) {
    PadSamplerKernel kernel;
    auto table = std::make_shared<PadTable>();
    for (int pad = 0; pad < 16; ++pad)
        table->pads[pad] = dcBuffer(300, {.loop = pad % 2 == 0, .gate = pad % 3 == 0});
    kernel.setTable(table);
    std::vector<float> left(512), right(512);

    std::size_t allocations = 0;
    for (int call = 0; call < 500; ++call) {
        // Counts from the first call on and includes enqueue(); the table and the output vectors
        // are made before the loop.
        test::AllocationScope scope;
        kernel.enqueue(trigger(call % 16, 0.8f));
        if (call % 7 == 0) kernel.enqueue(release((call + 3) % 16));
        if (call % 50 == 0) kernel.enqueue(stopAll());
        // The lengths run from 1 to 500 and so stay within the 512 frames of the vectors.
        kernel.render(left.data(), right.data(), 1 + call % 512);
        allocations += scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}

// ---- The optimised kernel against a plain per-frame rendering of the algorithm.

class ReferenceKernel {
public:
    // Steady frames read at step 1 from a whole position, and all other steady frames.
    std::size_t unitStepFrames = 0;
    std::size_t interpolatedFrames = 0;

    void setTable(std::shared_ptr<const PadTable> table) { table_ = std::move(table); }
    // Clears the voices but keeps pending_, while the kernel also forgets its waiting events. The
    // two agree because compareWithReference() sets the rate before it sends the first event.
    void setRenderRate(double rate) {
        rate_ = rate;
        voices_.fill({});
    }
    void enqueue(const PadSamplerKernel::Event& event) { pending_.push_back(event); }

    // Takes the waiting events first, then adds one pad after another to zeroed output. The order
    // of the pads and of the operations in each sum decides the float rounding, so rearranging a
    // formula here can break the comparisons to the bit. A changed rule of playing has to be
    // changed here as well.
    void render(float* left, float* right, std::uint32_t frames) {
        const PadTable& table = *table_;
        for (const auto& e : pending_) {
            const bool inRange = e.pad >= 0 && e.pad <= 15;
            // Replaces the whole voice, so one that is fading starts over at position 0 and full
            // level. A pad without a buffer at this moment ignores the event.
            if (e.kind == 1 && inRange && table.pads[e.pad]) voices_[e.pad] = {true, 0, e.vel, false, 1};
            // A one-shot ignores its release and plays to its end.
            if (e.kind == 0 && inRange && voices_[e.pad].active && table.pads[e.pad] &&
                (table.pads[e.pad]->gate || table.pads[e.pad]->loop))
                voices_[e.pad].fading = true;
            if (e.kind == 2)
                for (auto& v : voices_)
                    if (v.active) v.fading = true;
        }
        pending_.clear();
        for (std::uint32_t k = 0; k < frames; ++k)
            left[k] = right[k] = 0;
        const auto fadeStep = static_cast<float>(1 / (rate_ * 0.004));
        for (int p = 0; p < 16; ++p) {
            auto& v = voices_[p];
            if (!v.active) continue;
            const PadBuffer* b = table.pads[p].get();
            // Reached after a table swap, or when a buffer too short to play was triggered. With a
            // single frame last would be 0, and a loop of length 0 has no position to go on from.
            if (!b || b->l.size() < 2) {
                v.active = false;
                continue;
            }
            const std::size_t last = b->l.size() - 1;
            const double step = b->sampleRate / rate_;
            const float amplitude = b->gain * v.vel;
            for (std::uint32_t k = 0; k < frames; ++k) {
                // No position rests on the last frame; it is read only as the neighbour of the one
                // before. With last = 100, a loop that reaches 100.5 goes on at 0.5, while a
                // one-shot or a fading loop ends.
                if (v.pos >= static_cast<double>(last)) {
                    if (b->loop && !v.fading) {
                        v.pos -= static_cast<double>(last);
                        // One subtraction is not always enough: after a swap to a shorter loop,
                        // position 500 in a loop of 99 is still at 401. A step longer than the
                        // loop does the same.
                        if (v.pos >= static_cast<double>(last))
                            v.pos = std::fmod(v.pos, static_cast<double>(last));
                    } else {
                        v.active = false;
                        break;
                    }
                }
                const auto i = static_cast<std::size_t>(v.pos);
                const std::size_t j = std::min(i + 1, last);
                const auto frac = static_cast<float>(v.pos - static_cast<double>(i));
                float frameAmplitude = amplitude;
                if (v.fading) {
                    // Stepped before use, so the first faded frame is already lower, and the voice
                    // ends without adding a frame at zero or below.
                    v.fade -= fadeStep;
                    if (v.fade <= 0) {
                        v.active = false;
                        break;
                    }
                    frameAmplitude = amplitude * v.fade;
                }
                // Counted once for each steady voice and frame. Step 1 alone does not make a
                // position whole: a swap from a buffer of another rate can leave a fraction
                // behind.
                if (!v.fading)
                    ++(step == 1 && v.pos == std::floor(v.pos) ? unitStepFrames : interpolatedFrames);
                // At a whole position frac is 0 and the sum is the sample itself, which is why a
                // loop that does not interpolate can still match to the bit.
                left[k] += (b->l[j] * frac + b->l[i] * (1 - frac)) * frameAmplitude;
                const std::vector<float>& r = b->r.empty() ? b->l : b->r; // a mono buffer plays on both
                right[k] += (r[j] * frac + r[i] * (1 - frac)) * frameAmplitude;
                v.pos += step;
            }
        }
    }

private:
    std::shared_ptr<const PadTable> table_ = PadTable::empty();
    std::array<PadSamplerKernel::Voice, 16> voices_{};
    std::vector<PadSamplerKernel::Event> pending_;
    double rate_ = 48000;
};

// Leaves about one pad in five empty. Everything is drawn from rng, so a seed that fails can be
// run again, and one draw more or less changes all that follow.
std::shared_ptr<const PadTable> randomTable(std::mt19937& rng, std::optional<double> rate) {
    std::uniform_real_distribution<float> sample(-1, 1);
    const double rates[] = {48000, 44100, 96000, 22050, 192000};
    // Chosen around the edges: 0 and 1 are too short to play, 2 to 4 wrap almost at once in a
    // loop, and 30000 lasts over many render calls. Up to two frames are added to each.
    const std::size_t lengths[] = {0, 1, 2, 3, 4, 17, 100, 1000, 30000};
    auto table = std::make_shared<PadTable>();
    for (auto& pad : table->pads) {
        if (rng() % 5 == 0) continue;
        auto buffer = std::make_shared<PadBuffer>();
        const std::size_t frames = lengths[rng() % std::size(lengths)] + rng() % 3;
        const bool mono = rng() % 3 == 0; // held once, in `l`
        for (std::size_t k = 0; k < frames; ++k) {
            buffer->l.push_back(sample(rng));
            if (!mono) buffer->r.push_back(sample(rng));
        }
        // The argument of value_or() is worked out even when a rate is given, so the number of
        // draws stays the same and a seed makes the same samples either way.
        buffer->sampleRate = rate.value_or(rates[rng() % std::size(rates)]);
        buffer->loop = rng() % 3 == 0;
        buffer->gate = rng() % 3 == 0;
        buffer->gain = std::uniform_real_distribution<float>(0, 1.5f)(rng);
        pad = std::move(buffer);
    }
    return table;
}

// What a comparison heard: sounding samples, and the steady frames that the loop for step 1 from a
// whole position and the interpolating loop made.
struct Heard {
    std::size_t sounding = 0;
    std::size_t unitStep = 0;
    std::size_t interpolated = 0;
};

// 400 render calls of random events, tables and lengths through both kernels, every sample compared:
// within 1e-6, or to the bit. With a buffer rate every buffer has it; otherwise rates are mixed.
void compareWithReference(unsigned seed, double rate, std::optional<double> bufferRate, bool toTheBit,
                          Heard& heard) {
    std::mt19937 rng(seed);
    PadSamplerKernel kernel;
    ReferenceKernel reference;
    kernel.setRenderRate(rate);
    reference.setRenderRate(rate);
    auto table = randomTable(rng, bufferRate);
    kernel.setTable(table);
    reference.setTable(table);

    std::vector<float> l(600), r(600), refL(600), refR(600);
    for (int call = 0; call < 400; ++call) {
        // About one call in 40 swaps the table under sounding voices, which may then find a
        // shorter buffer, another rate or none.
        if (rng() % 40 == 0) {
            table = randomTable(rng, bufferRate);
            kernel.setTable(table);
            reference.setTable(table);
        }
        for (unsigned e = rng() % 5; e > 0; --e) {
            // Weighted towards triggers, with 7 as a kind that means nothing. The pads drawn below
            // run from -1 to 16, one past each end.
            const std::uint8_t kinds[] = {1, 1, 1, 0, 0, 2, 7};
            const PadSamplerKernel::Event event{kinds[rng() % std::size(kinds)],
                                                static_cast<int>(rng() % 18) - 1,
                                                std::uniform_real_distribution<float>(0, 1)(rng)};
            kernel.enqueue(event);
            reference.enqueue(event);
        }
        // A quarter of the calls asks for 0 to 2 frames, the rest for up to 599 of the 600 there
        // is room for. A call for no frames still takes the waiting events.
        const std::uint32_t frames = rng() % 4 == 0 ? rng() % 3 : rng() % 600;
        kernel.render(l.data(), r.data(), frames);
        reference.render(refL.data(), refR.data(), frames);
        for (std::uint32_t k = 0; k < frames; ++k) {
            // Bits are compared because == would take 0.0 and -0.0 for the same.
            if (toTheBit) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(l[k]), std::bit_cast<std::uint32_t>(refL[k]))
                    << "call " << call << " frame " << k;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(r[k]), std::bit_cast<std::uint32_t>(refR[k]))
                    << "call " << call << " frame " << k;
            } else {
                ASSERT_NEAR(l[k], refL[k], 1e-6) << "call " << call << " frame " << k;
                ASSERT_NEAR(r[k], refR[k], 1e-6) << "call " << call << " frame " << k;
            }
            heard.sounding += refL[k] != 0;
        }
    }
    // The callers add these up over their seeds and ask for a minimum, since a comparison of
    // nothing but silence would pass as well.
    heard.unitStep += reference.unitStepFrames;
    heard.interpolated += reference.interpolatedFrames;
}

// Runs `check` at each level of vector instructions this machine has, the plain loops first, so the
// loops a machine without the widest instructions takes are compared here too.
template <class Check> void atEachVectorisation(Check check) {
    using Level = PadSamplerKernel::Vectorisation;
    // The limit is static and would outlast this test, so the destructor lifts it on each way out,
    // the early return included.
    struct RestoreWidest {
        ~RestoreWidest() { PadSamplerKernel::limitVectorisation(Level::Avx512); }
    } restore;
    for (const Level level : {Level::None, Level::Avx2, Level::Avx512}) {
        if (PadSamplerKernel::limitVectorisation(level) != level) break; // the machine has no wider
        SCOPED_TRACE(testing::Message() << "vectorisation level " << int(level));
        check();
        // An ASSERT inside check only leaves its own function, so the failure has to be looked up
        // here to skip the wider levels.
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(PadSamplerKernel, MatchesThePlainPerFrameAlgorithmForRandomEventsAndBuffers) {
    const double renderRates[] = {48000, 44100, 96000, 24000, 8000};
    Heard heard;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        // The 24 seeds go round the five render rates, four or five runs for each. No buffer rate
        // is given, so steps of 1 and others are mixed in one table.
        compareWithReference(seed, renderRates[seed % std::size(renderRates)], std::nullopt, false, heard);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(heard.sounding, 500'000u); // the comparison covered real sound, not silence
    // ... through both loops
    EXPECT_GT(heard.unitStep, 100'000u);
    EXPECT_GT(heard.interpolated, 100'000u);
}

// Every buffer the program makes is converted to the render rate when it is loaded: playing those
// changes no bit of what the plain algorithm makes.
TEST(PadSamplerKernel, AtTheRenderRateMatchesThePlainAlgorithmToTheBit) {
    atEachVectorisation([] {
        Heard heard;
        for (const double rate : {48000.0, 44100.0, 96000.0}) {
            for (unsigned seed = 1; seed <= 6; ++seed) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, seed " << seed);
                // Render and buffer rate are the same, so the step is exactly 1 and positions stay
                // whole, also across table swaps.
                compareWithReference(seed, rate, rate, true, heard);
                if (HasFatalFailure()) return;
            }
        }
        EXPECT_GT(heard.unitStep, 200'000u);
    });
}

// The kit's buffers stay at 48 kHz whatever the output rate, so at 44.1 or 96 kHz every voice
// interpolates: steps below 1, up to 2, and past it, each to the bit of the plain algorithm.
TEST(PadSamplerKernel, InterpolatingAtAnyStepMatchesThePlainAlgorithmToTheBit) {
    struct Rates {
        double render;
        double buffer;
    };
    atEachVectorisation([] {
        Heard heard;
        // In frames per output frame the steps are about 1.09, 0.5, about 0.92, 2, 1.5 and 6.
        for (const Rates rates : {Rates{44100, 48000}, Rates{96000, 48000}, Rates{48000, 44100},
                                  Rates{24000, 48000}, Rates{32000, 48000}, Rates{8000, 48000}}) {
            for (unsigned seed = 1; seed <= 4; ++seed) {
                SCOPED_TRACE(testing::Message()
                             << rates.buffer << " Hz at " << rates.render << " Hz, seed " << seed);
                compareWithReference(seed, rates.render, rates.buffer, true, heard);
                if (HasFatalFailure()) return;
            }
        }
        // None of these steps is 1, so each steady frame counts as interpolated.
        EXPECT_GT(heard.interpolated, 500'000u);
    });
}

} // namespace
} // namespace q27
