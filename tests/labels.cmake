# CTest labels by kind, so a developer can run the fast tests alone (ctest -L unit):
#   unit            no outside process
#   sshd            starts an OpenSSH server on loopback
#   secret-service  starts a session bus with the Secret Service
#   end-to-end      the real program under Xvfb through WebKitWebDriver
# A test suite (the name before the dot) that starts a server is listed below by name.
set(TARVIX_SSHD_SUITES
  ConnectSsh KeyLogin OutputPacing SessionAuth SessionRun SftpCommandsOnOpenSsh SftpInConnectedSession
  SftpNotStarted SftpOnOpenSsh SftpUnavailable SftpUnderPressure SshdFixture Supervisor
  TunnelTest Wire)
set(TARVIX_SECRET_SERVICE_SUITES
  KeyLogin KeyringOnSecretService SecretServiceStoreTest SecretServiceStoreUnreachable
  StoreKeyring TwoDevicesOnSecretService)

# The GoogleTest cases are known only once the test program is built, so the labels are
# set when CTest reads the list, after the discovered cases.
set(TARVIX_LABELS_SCRIPT ${CMAKE_BINARY_DIR}/tarvix_test_labels.cmake)
file(WRITE ${TARVIX_LABELS_SCRIPT} "\
set(sshd_suites \"${TARVIX_SSHD_SUITES}\")
set(secret_service_suites \"${TARVIX_SECRET_SERVICE_SUITES}\")
foreach(test IN LISTS tarvix_tests_TESTS tarvix_gui_tests_TESTS)
  string(REGEX REPLACE \"\\\\..*\" \"\" suite \"\${test}\")
  string(REGEX REPLACE \".*/\" \"\" suite \"\${suite}\")
  set(labels \"\")
  list(FIND sshd_suites \"\${suite}\" at)
  if(NOT at EQUAL -1)
    list(APPEND labels sshd)
  endif()
  list(FIND secret_service_suites \"\${suite}\" at)
  if(NOT at EQUAL -1)
    list(APPEND labels secret-service)
  endif()
  if(NOT labels)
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
