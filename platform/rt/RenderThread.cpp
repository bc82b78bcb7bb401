#include "platform/rt/RenderThread.h"

#include <unistd.h>

namespace q27 {

namespace {
thread_local int renderCallDepth = 0; // render calls nest: the unit's, the render state's, the kernel's
} // namespace

bool threadrole::onMainThread() noexcept {
    return gettid() == getpid();
}

bool threadrole::insideRenderCall() noexcept {
    return renderCallDepth > 0;
}

bool RenderThread::claim() noexcept {
    const std::thread::id self = std::this_thread::get_id();
    // A thread inside another object's render call, while none of this object's runs, renders this
    // object as part of that call (the render state hands a call's MIDI to its kernel before the kernel
    // renders): it is the render thread now, though the previous call came from another thread.
    if (threadrole::insideRenderCall() && calls_.load() == 0) {
        id_.store(self);
        return true;
    }
    std::thread::id recorded{};
    return id_.compare_exchange_strong(recorded, self) || recorded == self;
}

void RenderThread::forget() noexcept {
    assert(calls_.load() == 0 && "only while no render call runs");
    id_.store(std::thread::id{});
}

void RenderThread::enter() noexcept {
    [[maybe_unused]] const int running = calls_.fetch_add(1);
    assert(running == 0 && "render calls never overlap");
    id_.store(std::this_thread::get_id());
    ++renderCallDepth;
}

void RenderThread::leave() noexcept {
    --renderCallDepth;
    calls_.fetch_sub(1);
}

} // namespace q27
