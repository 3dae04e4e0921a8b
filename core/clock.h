// Waits go through a clock so that tests and --instant runs account for
// every wait without sleeping.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace korvane {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// Really sleeps the calling thread.
class SystemClock final : public Clock {
public:
    void Sleep(uint32_t milliseconds) override;
};

// Records each wait and returns at once.
class VirtualClock final : public Clock {
public:
    void Sleep(uint32_t milliseconds) override;
    const std::vector<uint32_t>& Waits() const { return m_waits; }
    uint64_t TotalMilliseconds() const;

private:
    std::vector<uint32_t> m_waits;
};

// Waits on another clock and tells an observer of each wait, such as a
// recording of the traffic that notes the wait before each request.
class ObservedClock final : public Clock {
public:
    ObservedClock(Clock& inner, std::function<void(uint32_t)> observer)
        : m_inner(inner), m_observer(std::move(observer)) {}
    void Sleep(uint32_t milliseconds) override {
        m_observer(milliseconds);
        m_inner.Sleep(milliseconds);
    }

private:
    Clock& m_inner;
    std::function<void(uint32_t)> m_observer;
};

}  // namespace korvane
