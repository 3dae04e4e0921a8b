#include "platform/console_encoding.h"

namespace korvane {

// A terminal's encoding is its user's choice, made through the locale.
void UseUtf8Console() {}
void RestoreConsoleEncoding() {}

}  // namespace korvane
