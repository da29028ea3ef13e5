# Hardening for the build that is packaged (the release preset turns it on):
# a stack protector, checked string and memory calls, a position-independent
# executable, and relocations resolved at start and then made read-only. Off
# elsewhere: the checked calls clash with the sanitizers and need optimising,
# and the Windows build has no use for them.
option(PAKUPAKU_HARDEN "Build with the hardening flags of a distribution's package" OFF)

if(PAKUPAKU_HARDEN AND NOT WIN32)
  add_compile_options(-fstack-protector-strong)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  # Position-independent code throughout, as the static libraries end up in
  # the executable.
  add_compile_options(-fPIE)
  add_link_options(-pie)
endif()
