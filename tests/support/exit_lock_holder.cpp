// A program whose exit work needs a lock that one of its threads keeps, as a program's exit
// can need a runtime lock held by a thread the exit cuts off.
//
//   exit-lock-holder <quick|return>
//
// A thread takes a mutex and keeps it; the destructor of a static object, run by the C
// runtime's exit, takes the same mutex. The program prints "shut down" (buffered, no flush)
// and ends with exit code 7: "quick" through ProcessEnd::afterShutdown, "return" by
// returning from main, whose exit then waits for the mutex for ever.
#include "foundation/platform/process_end.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

std::mutex held;

struct NeedsTheLockAtExit
{
    ~NeedsTheLockAtExit() { std::lock_guard lock(held); }
} needsTheLockAtExit;

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 || (std::strcmp(argv[1], "quick") != 0 && std::strcmp(argv[1], "return") != 0)) {
        std::fprintf(stderr, "usage: exit-lock-holder <quick|return>\n");
        return 2;
    }
    std::mutex startedMutex;
    std::condition_variable startedSignal;
    bool started = false;
    std::thread([&] {
        std::lock_guard keep(held);
        {
            std::lock_guard lock(startedMutex);
            started = true;
        }
        startedSignal.notify_one();
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }).detach();
    {
        std::unique_lock lock(startedMutex);
        startedSignal.wait(lock, [&] { return started; });
    }
    std::printf("shut down\n");
    if (std::strcmp(argv[1], "quick") == 0)
        return ProcessEnd::afterShutdown(7);
    return 7;
}
