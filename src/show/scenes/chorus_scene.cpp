// The chorus picture: two houses, the greeting sign on the ground line, a red
// and a light-gray bell string, and the board with the chorus lines.
#include "scenes/scene.h"

namespace frostwhim {
namespace {

// Rows 1 to 13 lean on the cursor staying where the previous text or new line
// left it. The board lines read "fun is is to" on purpose: the sung syllables
// write " it" over the first "is". lineWidth stays as the verse left it (55).
constexpr SceneRow kChorusScene[] = {
    {{Fg(6), Move(1, 2)}, "          /\\                /\\", kNewLineAfter},  // 1
    {{}, "        /    \\            /    \\", kNewLineAfter},  // 2
    {{}, "      /        \\        /        \\", kNewLineAfter},  // 3
    {{}, "      │        │        │        │          ", kStay},  // 4
    {{Fg(15)}, "Merry Christmas!!", kNewLineAfter},  // 5
    {{Fg(6)}, "      │ ", kStay},  // 6
    {{Fg(7)}, "O    O ", kStay},  // 7
    {{Fg(6)}, "│        │ ", kStay},  // 8
    {{Fg(7)}, "O    O ", kStay},  // 9
    {{Fg(6)}, "│", kNewLineAfter},  // 10
    {{}, "      │        │        │        │         ╒═════════════════╕", kNewLineAfter},  // 11
    {{}, "──────┴────────┴────────┴────────┴─────────┴─────────────────┴───", kStay},  // 12
    {{}, "──────────────", kNewLineAfter},  // 13
    {{Move(12, 15), Fg(2), LyricLeftColumn(13), LyricColumn(13), LyricRow(16)}, kBoardTop, kStay},  // 14
    {{Move(12, 16)}, kBoardSide, kStay},  // 15-18, row 16
    {{Move(12, 17)}, kBoardSide, kStay},  // 15-18, row 17
    {{Move(12, 18)}, kBoardSide, kStay},  // 15-18, row 18
    {{Move(12, 19)}, kBoardSide, kStay},  // 15-18, row 19
    {{Move(12, 20)}, "└───────────────────────────────────────────────────────┘", kStay},  // 19
    {{Move(30, 11), Fg(4)}, kBellStars, kStay},  // 20
    {{Move(30, 12)}, kBellBar, kStay},  // 21
    {{Move(30, 13)}, kBellStars, kStay},  // 22
    {{Move(5, 12), Fg(7)}, kBellStars, kStay},  // 23
    {{Move(5, 13)}, kBellBar, kStay},  // 24
    {{Move(5, 14)}, kBellStars, kStay},  // 25
    {{Fg(8), Move(13, 16)}, "Jingle bells, jingle bells, jingle all the way!", kStay},  // 26
    {{Move(13, 17)}, "Oh, what fun is is to ride in a one horse open sleigh!", kStay},  // 27
    {{Move(13, 18)}, "Jingle bells, jingle bells, jingle all the way!", kStay},  // 28
    {{Move(13, 19)}, "Oh, what fun is is to ride in a one horse open sleigh!", kStay},  // 29
};

}  // namespace

void DrawChorusScene(Console& console, LyricCursor& lyricCursor) { DrawScene(console, lyricCursor, kChorusScene); }

}  // namespace frostwhim
