// The application: chooses the HID backend and the clock, and runs what the
// command line asks for.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/korvane_dlg.h"

namespace korvane {

class CKorvaneApp {
public:
    explicit CKorvaneApp(KorvaneServices services) : m_services(std::move(services)) {}

    // The plain start: the dialog runs its start-up sequence, which ends it
    // before it takes any input. Returns false: there is no message loop.
    bool InitInstance();

private:
    KorvaneServices m_services;
};

// The whole program; returns the exit status. `terminal`: standard output
// is a terminal, where progress is drawn as a bar.
int RunKorvane(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal = false);

}  // namespace korvane
