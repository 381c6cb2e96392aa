// The verse picture: a cabin with smoke, the green lyric board with the verse
// in dark gray, two red bell strings and a tree of green blanks.
#include "scenes/scene.h"

namespace frostwhim {
namespace {

// Rows 1 to 17 lean on the cursor staying where the previous text or new line
// left it: on rows 4 to 6 the cabin text's trailing blanks bring the board to
// column 19. The left bell string starts on row 14: the two new lines after
// the move to row 12 take it there. Row 1 places the lyric cursor on the
// board's inner area, columns 20 to 74 of rows 5 to 8.
constexpr SceneRow kVerseScene[] = {
    {{LyricRow(5), LyricLeftColumn(20), LyricLineWidth(55), LyricColumn(20), Fg(15)}, "    ░  ", kStay},  // 1
    {{Fg(6)}, "/\\", kNewLineAfter},  // 2
    {{Fg(15)}, "    ░", kStay},  // 3
    {{Fg(6)}, "/    \\", kNewLineAfter},  // 4
    {{}, "   /        \\", kNewLineAfter},  // 5
    {{}, "   │ o    o │     ", kStay},  // 6
    {{Fg(2)}, kBoardTop, kNewLineAfter},  // 7
    {{Fg(6)}, "   │ o    o │     ", kStay},  // 8
    {{Fg(2)}, kBoardSide, kNewLineAfter},  // 9
    {{Fg(6)}, "   └────────┘     ", kStay},  // 10
    {{Fg(2)}, kBoardSide, kNewLineAfter},  // 11
    {{}, "                  │                                           ", kStay},  // 12
    {{}, "            │", kNewLineAfter},  // 13
    {{}, "                  │                                             ", kStay},  // 14
    {{}, "          │", kNewLineAfter},  // 15
    {{}, "                  └───────────────────────────────────────────────", kStay},  // 16
    {{}, "────────┘", kNewLineAfter},  // 17
    {{Fg(8), Move(20, 5)}, "Dashing through the snow, In a one-horse open sleigh,", kStay},  // 18
    {{Move(20, 6)}, "Over the fields we go, Laughing all the way;", kStay},  // 19
    {{Move(20, 7)}, "Bells on bobtail ring, Making spirits bright;", kStay},  // 20
    {{Move(20, 8)}, "Oh what fun it is to sing a sleighing song tonight!", kStay},  // 21
    {{Move(1, 12), Fg(4), NextLine(), NextLine()}, kBellStars, kNewLineAfter},  // 22
    {{}, kBellBar, kNewLineAfter},  // 23
    {{}, kBellStars, kNewLineAfter},  // 24
    {{Move(40, 11), Fg(4)}, kBellStars, kStay},  // 25
    {{Move(40, 12)}, kBellBar, kStay},  // 26
    {{Move(40, 13)}, kBellStars, kStay},  // 27
    {{Move(50, 16), Fg(2), Bg(2)}, "  ", kStay},  // 28
    {{Move(48, 17)}, "      ", kStay},  // 29
    {{Move(46, 18)}, "          ", kStay},  // 30
    {{Move(44, 19)}, "              ", kStay},  // 31
    {{Move(42, 20)}, "                  ", kStay},  // 32
    {{Move(40, 21)}, "                      ", kStay},  // 33
    {{Move(50, 22), Bg(0), Fg(6)}, "▓▓", kStay},  // 34
    {{Move(50, 23)}, "▓▓", kStay},  // 35
};

}  // namespace

void DrawVerseScene(Console& console, LyricCursor& lyricCursor) { DrawScene(console, lyricCursor, kVerseScene); }

}  // namespace frostwhim
