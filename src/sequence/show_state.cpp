/*
 * Defines the shared lyric cursor and sound answer, both starting at zero.
 */
#include "sequence/show_state.h"

namespace frostwhim {

LyricCursor lyricCursor;
std::uint8_t soundAnswer = 0;

}  // namespace frostwhim
