# The Windows pieces of the build, included by the top-level CMakeLists.txt
# when building for Windows (cross-built with cmake/mingw-w64-x86_64.cmake).

enable_language(RC)

# Windows 7 and later; the API of each call used is what counts.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN)

list(APPEND KORVANE_CORE_SOURCES
  hid/windows_hid_bus.cpp
  platform/windows/deferred_signals.cpp
  platform/windows/sleep.cpp
  platform/windows/terminal.cpp)

# The HID class (HidD_*, HidP_*) and the device-interface enumeration.
set(KORVANE_WINDOWS_LIBRARIES hid setupapi)

# Programs only Windows has.
function(korvane_windows_programs)
endfunction()
