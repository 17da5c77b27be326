# Flags shared by every unit of every target: the same samples on all three
# targets need no contraction, no fast maths and SSE2 on 32-bit x86.
add_library(lumaslice_flags INTERFACE)
target_compile_options(lumaslice_flags INTERFACE
  -ffp-contract=off -fno-fast-math
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
# Warnings differ between compiler versions: a user's build never fails on
# one. The test command turns them into errors for the compilers it uses.
option(LUMASLICE_WERROR "Treat warnings as errors" OFF)
if(LUMASLICE_WERROR)
  target_compile_options(lumaslice_flags INTERFACE -Werror)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  set(LUMASLICE_X86_32 ON)
endif()

# Applied globally (not only to our targets) so that GoogleTest and every
# helper unit of a 32-bit build compute floats the same way.
add_compile_options(-ffp-contract=off)
if(LUMASLICE_X86_32)
  add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
endif()

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

if(LUMASLICE_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(LUMASLICE_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT LUMASLICE_SANITIZER STREQUAL "")
  message(FATAL_ERROR "LUMASLICE_SANITIZER must be empty, 'address' or 'thread'")
endif()

# Only the entry points leave the shared object.
if(NOT WIN32)
  set(CMAKE_CXX_VISIBILITY_PRESET hidden)
  set(CMAKE_C_VISIBILITY_PRESET hidden)
  set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
endif()
