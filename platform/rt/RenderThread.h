#pragma once
// The thread roles the realtime headers state, checked where they are stated. Debug builds assert
// them; release builds compile every check away (the members stay, so the layout does not change).
#include <atomic>
#include <cassert>
#include <thread>

namespace q27 {

namespace threadrole {
// The process's main thread, where the face lives.
bool onMainThread() noexcept;
// Whether this thread is inside a render call. A call that may wait (a blocking lock, a wait for the
// render thread) made from there would stall or deadlock the render thread.
bool insideRenderCall() noexcept;
} // namespace threadrole

// The thread that renders an object: render calls never overlap, but each may come from another
// thread (a host with several process threads, as Ardour has, hands a plug-in's run() to whichever is
// free). The thread of the latest call is the render thread until the next call, or until the object is
// prepared again (forget()).
class RenderThread {
public:
    // Marks one render call for as long as it lives, on the render thread.
    class Call {
    public:
        explicit Call(RenderThread& thread) noexcept : thread_(thread) {
#ifndef NDEBUG
            thread_.enter();
#endif
        }
        ~Call() {
#ifndef NDEBUG
            thread_.leave();
#endif
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        [[maybe_unused]] RenderThread& thread_;
    };

    // Whether the caller is the render thread; before any render call, the first caller becomes it, and
    // so does a caller inside an enclosing object's render call.
    bool claim() noexcept;
    // While no render call runs: the next call may come from another thread (a new allocation may bring
    // a new host thread).
    void forget() noexcept;

private:
    void enter() noexcept;
    void leave() noexcept;

    std::atomic<std::thread::id> id_{};
    std::atomic<int> calls_{0}; // render calls running
};

} // namespace q27

#define Q27_ASSERT_RENDER_THREAD(thread) assert((thread).claim() && "render thread only")
#define Q27_ASSERT_OUTSIDE_RENDER()                                                                          \
    assert(!q27::threadrole::insideRenderCall() && "may wait: never from inside a render call")
#define Q27_ASSERT_MAIN_THREAD() assert(q27::threadrole::onMainThread() && "main thread only")
