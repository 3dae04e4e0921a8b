/*
 * Builds the message for a lock that another process holds.
 */
#include "platform/instance_lock.h"

namespace korvane {

std::string LockHeldText(const std::string& path) {
    return "another korvane is driving the device (it holds " + path + "); wait for it to finish";
}

}  // namespace korvane
