// Korvane writes UTF-8 on every platform: device strings, file names and
// the system's error texts alike. A Windows console shows bytes in its
// output code page; for as long as a Utf8Console lives, that is UTF-8, and
// the console's own comes back after. Files and pipes take the bytes as
// they are, and so do POSIX terminals.
#pragma once

namespace korvane {

void UseUtf8Console();
// Gives the console its code page back; for runs that end the process at
// once, too, and on its own when a console event (Ctrl-C) ends the process.
// Does nothing a second time.
void RestoreConsoleEncoding();

class Utf8Console {
public:
    Utf8Console() { UseUtf8Console(); }
    ~Utf8Console() { RestoreConsoleEncoding(); }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;
};

}  // namespace korvane
