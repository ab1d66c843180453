# Hardened code for the build types that users, the package and CI build:
# stack protector and clash protection, fortified libc calls, control-flow
# protection, position-independent executables and a read-only, resolved-
# at-start relocation table. The sanitizer and fuzz builds go without: their
# runtimes bring checks of their own, and some of these flags conflict.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT PACKETSCOPIA_SANITIZE AND NOT PACKETSCOPIA_FUZZ)
  set(ps_hardened "$<CONFIG:Release,RelWithDebInfo>")
  add_compile_options(
    "$<${ps_hardened}:-fstack-protector-strong>"
    "$<${ps_hardened}:-fstack-clash-protection>"
    # Undefined first: a compiler that defines a level of its own would warn.
    "$<${ps_hardened}:-U_FORTIFY_SOURCE>"
    "$<${ps_hardened}:-D_FORTIFY_SOURCE=3>")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_compile_options("$<${ps_hardened}:-fcf-protection>")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
    add_compile_options("$<${ps_hardened}:-mbranch-protection=standard>")
  endif()
  add_link_options("$<${ps_hardened}:LINKER:-z,relro,-z,now>" "$<${ps_hardened}:LINKER:-z,noexecstack>")
endif()
