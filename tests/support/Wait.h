#pragma once
#include <chrono>
#include <functional>

namespace q27::test {

// Waits until `done` holds, answering the main thread's events meanwhile when called on it (so that
// what other threads post to the main thread runs). The limit only ends a test that would otherwise
// hang: a test that passes never waits for it, so it is generous.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace q27::test
