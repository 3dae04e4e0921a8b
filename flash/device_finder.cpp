/*
 * Runs discovery on a copy of the stored target, so shownOnce is used for that run only.
 */
#include "flash/device_finder.h"

#include "hid/discovery/discovery.h"

namespace korvane {

std::optional<DeviceDescription> DeviceFinder::Find(std::set<std::string>* shownOnce) {
    DiscoveryTarget target = m_target;
    target.shownOnce = shownOnce;
    m_lastFound = RunDiscovery(m_bus, m_dialog, m_digitizer, target);
    return m_lastFound;
}

}  // namespace korvane
