// Waits go through a clock so that tests and --instant runs account for
// every wait without sleeping.
#pragma once

#include <cstdint>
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

}  // namespace korvane
