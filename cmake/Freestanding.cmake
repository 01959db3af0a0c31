# Compiles program sources the way the 16-bit DOS build does (freestanding,
# no exceptions, no RTTI, no standard library) into objects that nothing
# links: a build-time check that the shared code stays freestanding.
set(KV_FREESTANDING_FLAGS
    -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib
    -nostdinc++ -fno-pic -fno-pie -Os -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror
    -DKVILLERBO_DOS -I${PROJECT_SOURCE_DIR})

function(kv_freestanding_check target)
  set(objects "")
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${source})
    set(object ${CMAKE_CURRENT_BINARY_DIR}/freestanding/${rel}.o)
    get_filename_component(dir ${object} DIRECTORY)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_CXX_COMPILER} ${KV_FREESTANDING_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Freestanding check ${rel}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${objects})
endfunction()
