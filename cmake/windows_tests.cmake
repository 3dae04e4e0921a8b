# The Windows-only tests, included by tests/CMakeLists.txt. They run under
# Wine through cmake/wine-run, as every test of this build does.
#
# A 32-bit build's programs need 32-bit Wine, Debian's wine32, whose loader
# is a 32-bit Linux program. Where it is not installed (a kernel that runs
# no 32-bit program, ia32_emulation off, cannot have it: see
# scripts/setup-machine), the build registers only the tests that run none
# of its programs: its archive's check, without running the programs; its
# record layouts are checked as it compiles.
set(korvane_wine_tests_default ON)
if(KORVANE_WINDOWS_WIDTH STREQUAL win32 AND NOT EXISTS /usr/lib/wine/wine)
  set(korvane_wine_tests_default OFF)
endif()
option(KORVANE_WINE_TESTS "Register the tests that run this build's programs under Wine" ${korvane_wine_tests_default})
list(APPEND KORVANE_TEST_SOURCES
  windows/busy_dialog_test.cpp
  windows/console_encoding_test.cpp
  windows/console_program_test.cpp
  windows/dialog_resources_test.cpp
  windows/interruptions.cpp
  windows/message_dispatching_clock_test.cpp
  windows/program_info_test.cpp
  windows/record_layouts_test.cpp
  windows/window_dialog_host_test.cpp
  windows/windows_files_test.cpp
  windows/windows_hid_bus_test.cpp
  # The windowed program's pieces are built into korvanew.exe, and here.
  ${PROJECT_SOURCE_DIR}/app/windows/busy_dialog.cpp
  ${PROJECT_SOURCE_DIR}/app/windows/message_dispatching_clock.cpp
  ${PROJECT_SOURCE_DIR}/app/windows/window_dialog_host.cpp)

# The sweeps of a fault at every request of an update (thousands of updates of
# the emulated digitizer) checks logic every platform shares; the Linux
# build runs it. Under Wine, where each file operation is a round trip to
# the Wine server, it would take most of an hour.
set(KORVANE_TEST_FILTER TEST_FILTER "-Faults/FaultAtEveryRequest.*:EveryRequest/FaultSweep.*")

# The version resources are read with version.dll; the host's progress bar
# is one of the common controls.
set(KORVANE_TEST_LIBRARIES version comctl32)

# Our report-descriptor parser against Wine's own (its hidparse.sys, loaded
# into the test), field by field, on the descriptor fixtures and the
# emulated digitizer's descriptors. Its own program and label: that parser
# exists only under Wine, so only this build has the test.
if(CMAKE_CROSSCOMPILING)
  add_executable(wine_hid_parser_tests windows/wine_hid_parser_test.cpp support/descriptor_dump.cpp)
  target_link_libraries(wine_hid_parser_tests PRIVATE korvane_emu GTest::gtest GTest::gtest_main)
  target_include_directories(wine_hid_parser_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(KORVANE_WINE_TESTS)
    add_test(NAME wine_hid_parser_matches_ours COMMAND wine_hid_parser_tests)
    set_tests_properties(wine_hid_parser_matches_ours PROPERTIES LABELS wine-parser TIMEOUT 600)
  endif()
endif()

# The archive a user downloads (packaging/windows/), made by the package
# target as a user makes it, unpacked, its programs checked as Windows 7
# loads them (their PE headers, with this build's objdump) and run under
# this build's Wine (tests/windows/check-archive.sh).
set(KORVANE_ARCHIVE korvane-${PROJECT_VERSION}-${KORVANE_WINDOWS_WIDTH})
set(KORVANE_ARCHIVE_RUNNER ${PROJECT_SOURCE_DIR}/cmake/wine-run)
if(NOT KORVANE_WINE_TESTS)
  set(KORVANE_ARCHIVE_RUNNER)
endif()
add_test(NAME windows_archive
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/check-archive.sh ${CMAKE_BINARY_DIR} ${KORVANE_ARCHIVE}
          ${KORVANE_WINDOWS_WIDTH} ${CMAKE_OBJDUMP} ${PROJECT_SOURCE_DIR}/packaging/copyright ${KORVANE_ARCHIVE_RUNNER})
set_tests_properties(windows_archive PROPERTIES LABELS windows-archive TIMEOUT 900)

# The windowed program's tests, which start korvanew.exe and answer the
# boxes it shows as a user would: a program of their own, which the Wine
# suite on a real kernel also runs in its guest. A watched update and verify
# run the device's real waits, about a minute and a half on an idle machine:
# Wine is given longer than its default five minutes, for a busy one.
add_executable(windowed_program_tests windows/windowed_program_test.cpp)
target_link_libraries(windowed_program_tests PRIVATE korvane_emu GTest::gtest GTest::gtest_main)
target_include_directories(windowed_program_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
if(KORVANE_WINE_TESTS)
  gtest_discover_tests(windowed_program_tests DISCOVERY_TIMEOUT 600
    PROPERTIES TIMEOUT 960 ENVIRONMENT KORVANE_WINE_RETRY_UNSTARTED=1
               ENVIRONMENT_MODIFICATION KORVANE_WINE_TIMEOUT=set:900)
endif()

# korvane.exe against the Linux build's korvane (tests/windows/compare-cli.sh),
# when the Linux build is named.
set(KORVANE_LINUX_KORVANE "" CACHE FILEPATH "The Linux build's korvane, for the comparison of the command line")
if(KORVANE_LINUX_KORVANE AND KORVANE_WINE_TESTS)
  add_test(NAME windows_cli_matches_linux
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/compare-cli.sh ${KORVANE_LINUX_KORVANE} $<TARGET_FILE:korvane>
            ${PROJECT_SOURCE_DIR}/cmake/wine-run ${CMAKE_CURRENT_BINARY_DIR}/cli-comparison)
  set_tests_properties(windows_cli_matches_linux PROPERTIES LABELS windows-cli TIMEOUT 600)
  # korvane.exe and korvanew.exe through Wine's HID stack on a real kernel,
  # against the Linux build's korvane-uhid-emulator on /dev/uhid
  # (tests/kernel-wine/run-e2e.sh). Its own label, so that it runs alone:
  # `ctest -L kernel-wine`.
  if(KORVANE_KERNEL_E2E)
    add_test(NAME kernel_wine_e2e
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/kernel-wine/run-e2e.sh ${CMAKE_BINARY_DIR}/kernel-wine-e2e
              $<TARGET_FILE:korvane> $<TARGET_FILE:korvanew> $<TARGET_FILE:windowed_program_tests>
              ${KORVANE_LINUX_KORVANE})
    # The guest takes about 14 minutes unloaded; a busy 2-core machine
    # stretches it several times over, and a first run fetches the kernel
    # and sets up a Wine prefix.
    set_tests_properties(kernel_wine_e2e PROPERTIES LABELS kernel-wine TIMEOUT 4800)
  endif()
endif()
