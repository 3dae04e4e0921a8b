// What a run that writes the flash does with the console's control events.
// The system calls the handler on a thread of its own while a
// DeferredSignals lives; the handler notes the event through this.
#pragma once

namespace korvane {

enum class ConsoleEventAnswer {
    Resume,  // the event is handled: the write goes on (Ctrl-C, Ctrl-Break)
    Hold,    // the process ends as soon as the handler returns (the console
             // closing, the session ending): the handler must not return, so
             // that the write goes on until it ends the process itself, or
             // until the system's grace period is over
};

// Holds the event (the first one of a run) and tells the
// handler what to do.
ConsoleEventAnswer DeferConsoleEvent(unsigned long event);

}  // namespace korvane
