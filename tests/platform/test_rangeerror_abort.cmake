# The switch of the fuzz builds, for this program only: its own copy of the
# range error with the switch is linked before the library's.
target_sources(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/RangeError.cpp)
target_compile_definitions(${_target} PRIVATE KELVORA_ABORT_ON_RANGE_ERROR)
