# The unit suite of the pure pieces: one list for every build that runs it,
# on Linux and cross-built for Windows under Wine. Tests of one edition's own
# devices (posix, signals, the sound device) are not in it.
set(FROSTWHIM_UNIT_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/golden_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palette_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vga_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syllable_player_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_screen_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tone_synth_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tone_changes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/buffer_clock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_console_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_keys_test.cpp
)
