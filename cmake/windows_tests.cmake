# The Windows-only tests, included by tests/CMakeLists.txt. They run under
# Wine through cmake/wine-run, as every test of this build does.
list(APPEND KORVANE_TEST_SOURCES
  windows/console_events_test.cpp
  windows/windows_hid_bus_test.cpp)

# Matchers for the death tests' output: Windows' GoogleTest has no regular
# expressions that span lines.
set(KORVANE_TEST_LIBRARIES GTest::gmock)
