# GoogleTest: Debian's packaged build natively; the cross build compiles the
# same sources (shipped by the googletest package) with MinGW.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(gtest_targets gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(gtest_targets GTest::gtest GTest::gtest_main)
endif()
include(GoogleTest)

# Sample saves of the independent implementation, read by the golden tests.
set(SAVECONV_GOLDEN_DIR ${PROJECT_SOURCE_DIR}/tests/golden)
if(CMAKE_CROSSCOMPILING)
  set(SAVECONV_GOLDEN_DIR "Z:${SAVECONV_GOLDEN_DIR}")
endif()

# tests/<layer>/ mirrors the source tree; one test program per layer.
function(saveconv_tests layer)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${layer}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe test_${layer})
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${ARGN} ${gtest_targets})
  target_compile_definitions(${exe} PRIVATE SAVECONV_GOLDEN_DIR="${SAVECONV_GOLDEN_DIR}")
  if(CMAKE_CROSSCOMPILING)
    # One Wine process per program: starting Wine per test case is slow.
    add_test(NAME ${exe} COMMAND ${exe})
  else()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

saveconv_tests(platform saveconv_platform)
saveconv_tests(storage saveconv_storage)
saveconv_tests(legacy saveconv_legacy)
saveconv_tests(model saveconv_model saveconv_samples)
saveconv_tests(driver saveconv_driver saveconv_samples)

# End-to-end: the real executable, copied into real folders and run there (the
# Windows build under Wine, as are its sample saves). The Windows run also
# compares its files with the Linux build's, when scripts/build has made one.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(saveconv_golden_host_dir ${PROJECT_SOURCE_DIR}/tests/golden)
set(saveconv_e2e_args
  --tool $<TARGET_FILE:saveconv> --make-samples $<TARGET_FILE:make_samples>
  --golden ${saveconv_golden_host_dir})
if(CMAKE_CROSSCOMPILING)
  list(APPEND saveconv_e2e_args
    --runner ${CMAKE_CROSSCOMPILING_EMULATOR} --peer-tool ${PROJECT_SOURCE_DIR}/build/linux/saveconv)
endif()
# One CTest entry per suite of an end-to-end script, named PREFIX + suite:
# saveconv_e2e(PREFIX SCRIPT SUITES suite... [ARGS argument...]).
function(saveconv_e2e prefix script)
  cmake_parse_arguments(PARSE_ARGV 2 e2e "" "" "SUITES;ARGS")
  foreach(suite ${e2e_SUITES})
    add_test(NAME ${prefix}${suite}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/${script} ${saveconv_e2e_args}
              ${e2e_ARGS} ${suite})
    set_tests_properties(${prefix}${suite} PROPERTIES TIMEOUT 900)
  endforeach()
endfunction()
saveconv_e2e(e2e_ e2e_test.py SUITES MessagesTest RunTest GoldenTest)
# Failing writes, awkward names and links (tests/e2e/test_faults.py).
saveconv_e2e(e2e_ test_faults.py SUITES WriteFaultTest NameTest)
# What the tool prints, the names it lists, its options, the sample
# builder's, and starts that an error stops (tests/e2e/test_cli.py).
saveconv_e2e(e2e_cli_ test_cli.py SUITES OutputTest ListingTest OptionTest CheckTest
  SampleBuilderTest StopTest)
# What a console shows, and its absence on a pipe (tests/e2e/test_console.py):
# the Linux build in a pseudo-terminal, the Windows build in Wine's console.
saveconv_e2e(e2e_console_ test_console.py SUITES ConsoleLinesTest RestoreConsoleTest TypedEnterTest
  PromptTest)
# The packages that scripts/package makes, unpacked (tests/e2e/test_package.py):
# built and tested once, from the plain Linux build's tests.
if(NOT CMAKE_CROSSCOMPILING AND NOT SAVECONV_SANITIZE)
  find_program(SAVECONV_WINE NAMES wine64 wine PATHS /usr/lib/wine)
  set(saveconv_package_args --build)
  if(SAVECONV_WINE)
    saveconv_wine_runner(${SAVECONV_WINE} saveconv_wine)
    list(APPEND saveconv_package_args --runner ${saveconv_wine})
  endif()
  add_test(NAME package
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/test_package.py ${saveconv_package_args})
  set_tests_properties(package PROPERTIES TIMEOUT 900)
endif()
# The Windows build's console, pipe output and names under Wine, in two
# locales (tests/e2e/test_windows_console.py).
if(CMAKE_CROSSCOMPILING)
  saveconv_e2e(e2e_ test_windows_console.py SUITES ConsoleTest PipeTest)
  # Hidden, system and read-only saves, saves another program holds open for
  # a while, and kills that leave no temporary file
  # (tests/e2e/test_windows_files.py, tests/e2e/hold_file.cpp).
  add_executable(hold_file tests/e2e/hold_file.cpp)
  target_link_options(hold_file PRIVATE -municode)
  saveconv_e2e(e2e_ test_windows_files.py SUITES AttributeTest HeldFileTest LeftoverTest KillTest
    ARGS --hold $<TARGET_FILE:hold_file>)
  # Saves Windows keeps in the user's VirtualStore for a game under Program
  # Files, made there by hand (tests/e2e/test_virtual_store.py).
  saveconv_e2e(e2e_ test_virtual_store.py SUITES VirtualStoreTest)
endif()
# A launcher whose seccomp filter fails chosen calls on chosen files, or kills
# the run at the Nth of them (tests/e2e/seccomp_exec.cpp).
set(saveconv_launcher_args)
if(NOT CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  add_executable(seccomp_exec tests/e2e/seccomp_exec.cpp)
  set(saveconv_launcher_args --seccomp-exec $<TARGET_FILE:seccomp_exec>)
endif()
# What must last: flushes, kills, owners, leftovers (tests/e2e/test_durability.py).
if(NOT CMAKE_CROSSCOMPILING)
  saveconv_e2e(e2e_ test_durability.py SUITES KillTest FlushOrderTest ClosedDescriptorTest
    BackupFaultTest OwnerTest LeftoverTest RetryTest ARGS ${saveconv_launcher_args})
endif()
# From system call traces of a run: every file made under a temporary name,
# flushed through its writer, then renamed; folders flushed before the first
# save changes (tests/e2e/test_trace.py); the Windows build under Wine.
if(CMAKE_CROSSCOMPILING)
  set(saveconv_trace_suites WineTraceTest)
else()
  set(saveconv_trace_suites LinuxTraceTest)
endif()
saveconv_e2e(e2e_ test_trace.py SUITES ${saveconv_trace_suites})
# Under Wine the trace is of the server every test shares: alone, so that it
# slows no other test's timed run.
if(CMAKE_CROSSCOMPILING)
  set_tests_properties(e2e_WineTraceTest PROPERTIES RUN_SERIAL TRUE)
endif()
# What --check says of each kind of file, against the run (tests/e2e/test_check_verdicts.py).
saveconv_e2e(e2e_ test_check_verdicts.py SUITES CheckVerdictTest CheckOwnerTest)
# Read, flush and lock failures that a real disk seldom shows, during the
# backup and after it, made by the launcher (tests/e2e/test_backup_faults.py).
if(TARGET seccomp_exec)
  saveconv_e2e(e2e_ test_backup_faults.py SUITES CopyReadFaultTest FlushFaultTest
    AfterBackupFaultTest LockTest ARGS ${saveconv_launcher_args})
endif()
# The restore and the record each run keeps (tests/e2e/test_restore.py).
set(saveconv_restore_suites RestoreTest BackupFolderGivenTest ArgumentTest RecordTest)
if(NOT CMAKE_CROSSCOMPILING)
  list(APPEND saveconv_restore_suites RestoreKillTest)
endif()
saveconv_e2e(e2e_ test_restore.py SUITES ${saveconv_restore_suites}
  ARGS ${saveconv_launcher_args})
# A restore refused before it changes anything, or ended at a save it cannot
# put back (tests/e2e/test_restore_ends.py).
saveconv_e2e(e2e_ test_restore_ends.py SUITES RestoreEndTest)
# The record's start time and why it says a save was skipped
# (tests/e2e/test_record_details.py).
saveconv_e2e(e2e_ test_record_details.py SUITES RecordDetailTest)
# The console's lines follow the output, not the input
# (tests/e2e/test_console_output.py).
saveconv_e2e(e2e_ test_console_output.py SUITES ConsoleOutputTest)
# Undoing what runs did: after a kill at each moment, a power cut that took
# the record's unflushed lines, a chain of runs stopped and run again, a save
# the game changed since, a second run, an interrupt (tests/e2e/test_undo.py).
set(saveconv_undo_suites RerunTest ChangedSinceRunTest SecondRunTest)
if(NOT CMAKE_CROSSCOMPILING)
  list(APPEND saveconv_undo_suites UndoKillTest PowerCutTest InterruptTest)
endif()
saveconv_e2e(e2e_ test_undo.py SUITES ${saveconv_undo_suites} ARGS ${saveconv_launcher_args})
# Several saves converted at once give the run one processor gives
# (tests/e2e/test_workers.py).
saveconv_e2e(e2e_ test_workers.py SUITES WorkersTest)
