// The line a failed JACK client open gives, from the status libjack answered: the plain "no JACK server
// is running" only when there was no server to reach, else what was refused; the most telling reason
// when libjack sets several. The callbacks libjack runs finish their work although libjack cancels
// their thread meanwhile.
#include "platform/JackClient.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace q27 {
namespace {

jack_status_t bits(int value) {
    return static_cast<jack_status_t>(value);
}

TEST(JackClient, AFailedOpenSaysWhyFromTheStatus) {
    const struct {
        jack_status_t status;
        const char* line;
    } cases[] = {
        // What libjack answers with no server under that name, and with one that hangs up.
        {bits(JackFailure | JackServerFailed), "no JACK server is running"},
        {bits(JackFailure | JackServerError),
         "the JACK server could not be talked to (a communication error)"},
        // A server that explains its refusal: that, over the communication error reported with it.
        {bits(JackFailure | JackServerError | JackNameNotUnique),
         "a JACK client named \"q27\" is there already"},
        {bits(JackFailure | JackServerError | JackVersionError),
         "the JACK server speaks another protocol version than this libjack"},
        {bits(JackFailure | JackInvalidOption), "libjack refused the client's options"},
        {bits(JackFailure | JackShmFailure), "JACK's shared memory cannot be reached"},
        {bits(JackFailure | JackInitFailure), "the JACK client could not be initialised"},
        {bits(JackFailure | JackLoadFailure), "the JACK server could not load the client"},
        {bits(JackFailure | JackNoSuchClient), "the JACK server knows no such client"},
        {bits(JackFailure | JackBackendError), "the JACK server's audio backend failed"},
        {bits(JackFailure | JackClientZombie), "the JACK server dropped the client as unresponsive"},
        // Nothing said beyond failing: the status itself.
        {bits(JackFailure), "the JACK client could not be opened (status 0x1)"},
        {bits(0), "the JACK client could not be opened (status 0x0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeJackOpenFailure(c.status, "q27"), c.line) << "status 0x" << std::hex << c.status;
}

// What setJackCallbacks gave a stand-in for libjack.
struct Registered {
    JackProcessCallback process = nullptr;
    JackBufferSizeCallback bufferSize = nullptr;
    JackSampleRateCallback sampleRate = nullptr;
    JackShutdownCallback shutDown = nullptr;
    void* arg = nullptr; // the same for each
};
Registered registered;

JackFunctions recordingJack() {
    JackFunctions jack{};
    jack.set_process_callback = [](jack_client_t*, JackProcessCallback callback, void* arg) {
        registered.process = callback;
        registered.arg = arg;
        return 0;
    };
    jack.set_buffer_size_callback = [](jack_client_t*, JackBufferSizeCallback callback, void* arg) {
        registered.bufferSize = callback;
        registered.arg = arg;
        return 0;
    };
    jack.set_sample_rate_callback = [](jack_client_t*, JackSampleRateCallback callback, void* arg) {
        registered.sampleRate = callback;
        registered.arg = arg;
        return 0;
    };
    jack.on_shutdown = [](jack_client_t*, JackShutdownCallback callback, void* arg) {
        registered.shutDown = callback;
        registered.arg = arg;
    };
    return jack;
}

// The body of every callback: it waits until its thread has been cancelled, then writes to a pipe (a
// cancellation point, as posting to the program's event pipe is) before it ends.
struct CancelledInside {
    std::atomic<bool> inside{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    int pipe[2] = {-1, -1};

    static void run(void* context) noexcept {
        auto& body = *static_cast<CancelledInside*>(context);
        body.inside.store(true);
        while (!body.cancelled.load())
            std::this_thread::yield();
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(body.pipe[1], &byte, 1);
        body.finished.store(true);
    }
    static int process(jack_nframes_t, void* context) noexcept {
        run(context);
        return 0;
    }
};

// A thread of libjack's: it calls a callback with cancellation as it set it, and goes on to a
// cancellation point of its own afterwards.
struct CallbackThread {
    std::function<void()> callback;
    int state = PTHREAD_CANCEL_ENABLE;
    int type = PTHREAD_CANCEL_DEFERRED;
    std::atomic<bool> wentOn{false}; // past its cancellation point after the callback

    static void* run(void* arg) {
        auto& thread = *static_cast<CallbackThread*>(arg);
        pthread_setcancelstate(thread.state, nullptr);
        pthread_setcanceltype(thread.type, nullptr);
        thread.callback();
        pthread_testcancel();
        thread.wentOn.store(true);
        return nullptr;
    }
};

// libjack cancels the threads that run a client's callbacks when it closes the client, asynchronously
// (the type it gives its threads), also while one is inside a callback. The body runs to its end all
// the same, through its cancellation points, and the cancel acts once the callback has returned; a
// thread whose cancellation was off keeps it off.
TEST(JackClient, ACallbackFinishesItsBodyWhenLibjackCancelsItsThread) {
    CancelledInside body;
    ASSERT_EQ(::pipe(body.pipe), 0);
    const JackCallbacks callbacks{&CancelledInside::process, &CancelledInside::run, &CancelledInside::run,
                                  &body};
    setJackCallbacks(recordingJack(), nullptr, callbacks);
    ASSERT_TRUE(registered.process && registered.bufferSize && registered.sampleRate && registered.shutDown);

    const struct {
        const char* callback;
        std::function<void()> call;
    } callbackCases[] = {
        {"process", [] { registered.process(256, registered.arg); }},
        {"buffer size", [] { registered.bufferSize(256, registered.arg); }},
        {"sample rate", [] { registered.sampleRate(48000, registered.arg); }},
        {"shutdown", [] { registered.shutDown(registered.arg); }},
    };
    const struct {
        const char* cancellation;
        int state;
        int type;
        bool cancelled;
    } cancellationCases[] = {
        {"asynchronous", PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_ASYNCHRONOUS, true},
        {"deferred", PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_DEFERRED, true},
        {"off", PTHREAD_CANCEL_DISABLE, PTHREAD_CANCEL_ASYNCHRONOUS, false},
    };
    for (const auto& callbackCase : callbackCases) {
        for (const auto& cancellationCase : cancellationCases) {
            SCOPED_TRACE(std::string(callbackCase.callback) + ", cancellation " +
                         cancellationCase.cancellation);
            body.inside.store(false);
            body.cancelled.store(false);
            body.finished.store(false);
            CallbackThread thread{callbackCase.call, cancellationCase.state, cancellationCase.type};
            pthread_t id{};
            ASSERT_EQ(pthread_create(&id, nullptr, &CallbackThread::run, &thread), 0);
            EXPECT_TRUE(test::waitUntil([&] { return body.inside.load(); }));
            pthread_cancel(id);
            body.cancelled.store(true);
            // Its result tells nothing: glibc leaves it null for a cancel that acts as cancellation
            // comes back on.
            pthread_join(id, nullptr);
            EXPECT_TRUE(body.finished.load()) << "cut short";
            EXPECT_EQ(thread.wentOn.load(), !cancellationCase.cancelled);
        }
    }
    ::close(body.pipe[0]);
    ::close(body.pipe[1]);
}

} // namespace
} // namespace q27
