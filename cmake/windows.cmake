# The Windows pieces of the build, included by the top-level CMakeLists.txt
# when building for Windows (cross-built with cmake/mingw-w64-x86_64.cmake).

enable_language(RC)

# Windows 7 and later; the API of each call used is what counts.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN)

list(APPEND KORVANE_CORE_SOURCES
  hid/windows_hid_bus.cpp
  platform/windows/atomic_file.cpp
  platform/windows/bounded_read.cpp
  platform/windows/checked_file.cpp
  platform/windows/deferred_signals.cpp
  platform/windows/file_patch.cpp
  platform/windows/file_size_signal.cpp
  platform/windows/fresh_file.cpp
  platform/windows/growing_file.cpp
  platform/windows/instance_lock.cpp
  platform/windows/sleep.cpp
  platform/windows/terminal.cpp)

# The HID class (HidD_*, HidP_*) and the device-interface enumeration.
set(KORVANE_WINDOWS_LIBRARIES hid setupapi)

# The windowed program: what an installer runs silently on Windows. No
# console; its main dialog and About box come from resources.
function(korvane_windows_programs)
  add_executable(korvanew WIN32
    app/windows/windowed_main.cpp
    app/windows/window_dialog_host.cpp
    app/windows/korvane.rc)
  target_link_libraries(korvanew PRIVATE korvane_core comctl32)
endfunction()
