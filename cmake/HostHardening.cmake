# Debian's build flags for the host program, as its own packages are built:
# dpkg-buildflags with every hardening feature (the stack protector,
# _FORTIFY_SOURCE, format checks, RELRO and immediate binding), plus what
# later dpkg versions add for amd64 and Debian 12's does not give yet:
# stack-clash protection and control-flow protection. -ffile-prefix-map
# maps the source folder to "." and the build folder to "build", so no path
# of the machine that built it reaches the binary. Every C and C++ target
# of the build gets them; the DOS program's custom compiles do not, nor the
# sanitizer and fuzz builds, which keep their own flags. On by the package
# preset only: they slow the card model's synthesis and the port access
# (bench/README.md).
option(KV_HARDENING "Build the host program with Debian's hardening flags (dpkg-buildflags)" OFF)
if(NOT KV_HARDENING OR KV_SANITIZE OR EMSCRIPTEN)
  return()
endif()

find_program(KV_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KV_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags is missing: tools/setup-debian.sh run installs dpkg-dev "
                      "(or configure with -DKV_HARDENING=OFF)")
endif()

# The same flags whatever the caller's environment asks of dpkg-buildflags.
function(kv_dpkg_buildflags out_var flag)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DEB_BUILD_OPTIONS --unset=DEB_${flag}_APPEND
            --unset=DEB_${flag}_SET --unset=DEB_${flag}_PREPEND --unset=DEB_${flag}_STRIP
            --unset=DEB_${flag}_MAINT_APPEND --unset=DEB_${flag}_MAINT_SET
            --unset=DEB_${flag}_MAINT_PREPEND --unset=DEB_${flag}_MAINT_STRIP
            DEB_BUILD_MAINT_OPTIONS=hardening=+all ${KV_DPKG_BUILDFLAGS} --get ${flag}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(value UNIX_COMMAND "${value}")
  # The build type chooses the optimisation and debug information; the
  # paths are mapped below, for the build folder too.
  list(FILTER value EXCLUDE REGEX "^-O[0-9s]?$|^-g$|^-ffile-prefix-map=")
  set(${out_var} ${value} PARENT_SCOPE)
endfunction()

kv_dpkg_buildflags(kv_cppflags CPPFLAGS)
kv_dpkg_buildflags(kv_cflags CFLAGS)
kv_dpkg_buildflags(kv_cxxflags CXXFLAGS)
kv_dpkg_buildflags(kv_ldflags LDFLAGS)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  foreach(flag -fstack-clash-protection -fcf-protection)
    if(NOT flag IN_LIST kv_cflags)
      list(APPEND kv_cflags ${flag})
    endif()
    if(NOT flag IN_LIST kv_cxxflags)
      list(APPEND kv_cxxflags ${flag})
    endif()
  endforeach()
  # The program's code is built for control-flow protection, but Debian
  # 12's C start files (Scrt1.o, crti.o, crtn.o) carry no such property, so
  # the linker would drop it for the whole program. They have no indirect
  # branch target and return as the shadow stack expects: the link vouches
  # for them (later releases build them so).
  list(APPEND kv_ldflags -Wl,-z,ibt -Wl,-z,shstk)
endif()
# The later map wins where both match (the build folder may be inside the
# source folder).
set(kv_prefix_maps -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

foreach(flag IN LISTS kv_cppflags kv_prefix_maps)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:${flag}>)
endforeach()
foreach(flag IN LISTS kv_cflags)
  add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
endforeach()
foreach(flag IN LISTS kv_cxxflags)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
endforeach()
add_link_options(${kv_ldflags})
string(JOIN " " kv_shown ${kv_cppflags} ${kv_cxxflags} ${kv_ldflags})
message(STATUS "Hardening flags: ${kv_shown}")
