# Deployment settings: chosen by whoever ships the program, at configure time.

set(KALVENTA_INITIAL_PASSWORD "k" CACHE STRING
    "Initial password held by the shipped persent.txt and announced by the help text (one lowercase Latin letter)")
if(NOT KALVENTA_INITIAL_PASSWORD MATCHES "^[a-z]$")
    message(FATAL_ERROR "KALVENTA_INITIAL_PASSWORD must be one lowercase Latin letter, got '${KALVENTA_INITIAL_PASSWORD}'")
endif()

option(KALVENTA_WERROR "Treat compiler warnings as errors" OFF)
option(KALVENTA_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
