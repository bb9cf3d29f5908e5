# libFuzzer target for the reply checks of both framings of the drive link.
add_executable(fuzz_frames
  frames_fuzz.cpp
  ${root}/src/link/frames_ascii.cpp
  ${root}/src/link/frames_rtu.cpp
  ${root}/src/link/lrc_crc.cpp
  ${root}/src/platform/crc16_modbus.cpp)
target_include_directories(fuzz_frames PRIVATE ${root}/src/link ${root}/src/platform)
target_compile_options(fuzz_frames PRIVATE ${fuzz_flags})
target_link_options(fuzz_frames PRIVATE -fsanitize=fuzzer,address,undefined)
