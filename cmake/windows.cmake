# The Windows pieces of the build, included by the top-level CMakeLists.txt
# when building for Windows (cross-built with cmake/mingw-w64-x86_64.cmake).

enable_language(RC)

# The width of the programs, as the archives and the tests name it: win32
# (i686) or win64 (x86-64).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KORVANE_WINDOWS_WIDTH win32)
else()
  set(KORVANE_WINDOWS_WIDTH win64)
endif()

# Windows 7 and later; the API of each call used is what counts.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN)

list(APPEND KORVANE_PLATFORM_SOURCES
  platform/windows/atomic_file.cpp
  platform/windows/bounded_read.cpp
  platform/windows/checked_file.cpp
  platform/windows/console_encoding.cpp
  platform/windows/deferred_signals.cpp
  platform/windows/file_patch.cpp
  platform/windows/file_size_signal.cpp
  platform/windows/fresh_file.cpp
  platform/windows/growing_file.cpp
  platform/windows/instance_lock.cpp
  platform/windows/new_folder.cpp
  platform/windows/program_arguments.cpp
  platform/windows/sleep.cpp
  platform/windows/terminal.cpp
  platform/windows/wide_text.cpp)
list(APPEND KORVANE_HID_SOURCES
  hid/windows/platform_failure.cpp
  hid/windows/windows_hid_bus.cpp
  hid/windows/windows_preparsed_caps.cpp)

# CommandLineToArgvW (shell32) for the program's wide command line; the HID
# class (HidD_*, HidP_*) and the device-interface enumeration for the HID
# layer.
set(KORVANE_PLATFORM_LIBRARIES shell32)
set(KORVANE_HID_LIBRARIES hid setupapi cfgmgr32)

# A program's manifest and version resource (app/windows/program_info.rc.in).
function(korvane_program_info target description)
  set(KORVANE_PROGRAM ${target})
  set(KORVANE_FILE_DESCRIPTION "${description}")
  set(KORVANE_FILE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(KORVANE_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/app/windows/korvane.manifest.in ${KORVANE_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/app/windows/program_info.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}_info.rc @ONLY)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_info.rc PROPERTIES
    OBJECT_DEPENDS ${KORVANE_MANIFEST})
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_info.rc)
endfunction()

# korvane.exe's resources, and the windowed program: what an installer runs
# silently on Windows. No console; its main dialog and About box come from
# resources.
function(korvane_windows_programs)
  korvane_program_info(korvane "Korvane, the Tarvo digitizer service tool (console)")
  add_executable(korvanew WIN32
    app/windows/windowed_main.cpp
    app/windows/busy_dialog.cpp
    app/windows/message_dispatching_clock.cpp
    app/windows/watched_dialog_layout.cpp
    app/windows/window_dialog_host.cpp
    app/windows/korvane.rc)
  target_link_libraries(korvanew PRIVATE korvane_app comctl32)
  korvane_program_info(korvanew "Korvane, the Tarvo digitizer service tool (windowed)")
endfunction()
