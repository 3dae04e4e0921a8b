// One scan of the bus serving every caller that asks for it at about the
// same time: with several devices' runs polling for their restart at once,
// each poll would otherwise walk the whole of sysfs (or the system's
// device set) once per device.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace korvane {

template <typename Found>
class SharedScan {
public:
    using Clock = std::chrono::steady_clock;

    // A scan younger than `reuse` when it is asked for serves the caller; a
    // caller's two looks `reuse` apart or more never share one. `now` tells
    // the time (a test's own).
    explicit SharedScan(Clock::duration reuse, std::function<Clock::time_point()> now = &Clock::now)
        : m_reuse(reuse), m_now(std::move(now)) {}

    // What a scan that began at most `reuse` before the call found. Callers
    // who ask while a scan runs wait for the next one, which serves them
    // all; the lock is held only to hand results over, never while `scan`
    // runs.
    template <typename Scan>
    std::shared_ptr<const Found> Fresh(Scan&& scan) {
        const Clock::time_point asked = m_now();
        std::unique_lock<std::mutex> held(m_lock);
        // The first scan to begin after the call, unless one begun lately
        // (done or under way) does.
        uint64_t wanted = m_begun + 1;
        if (m_scanning && m_runningBegan + m_reuse > asked) {
            wanted = m_begun;
        } else if (m_latest && m_latestBegan + m_reuse > asked) {
            wanted = m_done;
        }
        for (;;) {
            if (m_done >= wanted && m_latest) return m_latest;
            if (m_scanning) {
                m_changed.wait(held);
                continue;
            }
            m_scanning = true;
            const uint64_t mine = ++m_begun;
            const Clock::time_point began = m_now();
            m_runningBegan = began;
            held.unlock();
            std::shared_ptr<const Found> found;
            {
                // Whatever happens in the scan, the next caller may scan.
                struct Done {
                    SharedScan& owner;
                    std::unique_lock<std::mutex>& held;
                    ~Done() {
                        if (!held.owns_lock()) held.lock();
                        owner.m_scanning = false;
                        owner.m_changed.notify_all();
                    }
                } done{*this, held};
                found = std::make_shared<const Found>(scan());
                held.lock();
                m_latest = found;
                m_latestBegan = began;
                m_done = mine;
            }
            return found;
        }
    }

private:
    const Clock::duration m_reuse;
    const std::function<Clock::time_point()> m_now;
    std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_begun = 0;  // scans begun
    uint64_t m_done = 0;   // the number of the last scan finished
    bool m_scanning = false;
    Clock::time_point m_runningBegan;
    std::shared_ptr<const Found> m_latest;
    Clock::time_point m_latestBegan;
};

}  // namespace korvane
