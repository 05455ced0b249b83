# Deployment settings: chosen by whoever ships the program, at configure time.

set(KALVENTA_INITIAL_PASSWORD "k" CACHE STRING
    "Initial password held by the shipped persent.txt and announced by the help text (one lowercase Latin letter)")
if(NOT KALVENTA_INITIAL_PASSWORD MATCHES "^[a-z]$")
    message(FATAL_ERROR "KALVENTA_INITIAL_PASSWORD must be one lowercase Latin letter, got '${KALVENTA_INITIAL_PASSWORD}'")
endif()

option(KALVENTA_WERROR "Treat compiler warnings as errors" OFF)
option(KALVENTA_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# The about window's credit lines: deployment content, chosen by whoever ships
# the program. The defaults name the project itself. Each is one line of text.
set(KALVENTA_CREDIT_BODY "Проект Kalventa" CACHE STRING
    "About window, first credit line: the body above the maker's organisation")
set(KALVENTA_CREDIT_ORGANISATION "Программа расчета налоговых платежей" CACHE STRING
    "About window, second credit line: the maker's organisation, first part")
set(KALVENTA_CREDIT_ORGANISATION_CONTINUED "для оптовой торговли" CACHE STRING
    "About window, third credit line: the maker's organisation, second part")
set(KALVENTA_CREDIT_GROUP "Команда проекта:" CACHE STRING
    "About window: the author's study group, ending in ':'")
set(KALVENTA_CREDIT_AUTHOR "Разработчики" CACHE STRING
    "About window: the author's name")
set(KALVENTA_CREDIT_SUPERVISOR "Kalventa" CACHE STRING
    "About window: the supervisor's name")
set(KALVENTA_CREDIT_YEARS "Проект Kalventa, 2026" CACHE STRING
    "About window: the credit line naming the years of making")
foreach(credit IN ITEMS BODY ORGANISATION ORGANISATION_CONTINUED GROUP AUTHOR SUPERVISOR YEARS)
    if(KALVENTA_CREDIT_${credit} MATCHES "[\r\n]")
        message(FATAL_ERROR "KALVENTA_CREDIT_${credit} must be one line of text")
    endif()
endforeach()
if(NOT KALVENTA_CREDIT_GROUP MATCHES ":$")
    message(FATAL_ERROR "KALVENTA_CREDIT_GROUP must end in ':', got '${KALVENTA_CREDIT_GROUP}'")
endif()

option(KALVENTA_FUZZ "Build the libFuzzer targets of the readers (needs clang and KALVENTA_SANITIZE)" OFF)
