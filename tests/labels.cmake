# CTest labels by kind, so a developer can run the fast tests alone (ctest -L unit):
#   unit            no outside process
#   sshd            starts an OpenSSH server on loopback
#   dropbear        starts a Dropbear server on loopback
#   secret-service  starts a session bus with the Secret Service
#   end-to-end      the real program under Xvfb through WebKitWebDriver
# A test suite (the name before the dot) takes the labels of the fixtures that its file
# includes; a suite whose file includes none is `unit`.
set(TARVIX_FIXTURE_LABELS
  "support/sshd_server.h=sshd" "support/ssh_test_env.h=sshd" "support/sftp_remote.h=sshd"
  "support/secret_service_fixture.h=secret-service" "support/dropbear_server.h=dropbear")

# The GoogleTest cases are known only once the test program is built, so the labels are
# set when CTest reads the list, after the discovered cases. The test files are read then
# too, so a changed include or a new suite needs no new configure.
set(TARVIX_LABELS_SCRIPT ${CMAKE_BINARY_DIR}/tarvix_test_labels.cmake)
file(WRITE ${TARVIX_LABELS_SCRIPT} "\
set(test_sources \"${TEST_SOURCES};${WINDOW_TEST_SOURCES}\")
set(fixture_labels \"${TARVIX_FIXTURE_LABELS}\")
foreach(source IN LISTS test_sources)
  if(NOT EXISTS \"\${source}\")
    continue()
  endif()
  file(STRINGS \"\${source}\" lines REGEX \"^#include \\\"support/|^TEST(_F|_P)?\\\\(\")
  set(labels \"\")
  foreach(pair IN LISTS fixture_labels)
    string(REPLACE \"=\" \";\" pair \"\${pair}\")
    list(GET pair 0 header)
    list(GET pair 1 label)
    list(FIND lines \"#include \\\"\${header}\\\"\" at)
    if(NOT at EQUAL -1)
      list(APPEND labels \${label})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES labels)
  foreach(line IN LISTS lines)
    if(line MATCHES \"^TEST(_F|_P)?\\\\(([A-Za-z0-9_]+),\")
      set(suite_labels_\${CMAKE_MATCH_2} \${suite_labels_\${CMAKE_MATCH_2}} \${labels})
    endif()
  endforeach()
endforeach()
foreach(test IN LISTS tarvix_tests_TESTS tarvix_window_tests_TESTS)
  string(REGEX REPLACE \"\\\\..*\" \"\" suite \"\${test}\")
  string(REGEX REPLACE \".*/\" \"\" suite \"\${suite}\")
  set(labels \${suite_labels_\${suite}})
  if(labels)
    list(REMOVE_DUPLICATES labels)
  else()
    set(labels unit)
  endif()
  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${labels}\")
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${TARVIX_LABELS_SCRIPT})

if(TARVIX_BUILD_GUI)
  add_test(NAME end_to_end COMMAND node tests/e2e/run.mjs $<TARGET_FILE:tarvix>
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(end_to_end PROPERTIES LABELS end-to-end TIMEOUT 3600)
endif()
