// How many columns a text takes on a terminal, so that tables line up on the
// screen rather than in bytes.
#ifndef TARNXML_CLI_DISPLAY_WIDTH_H
#define TARNXML_CLI_DISPLAY_WIDTH_H

#include <cstddef>
#include <string_view>

// The columns of a UTF-8 text: one per code point, two for an East Asian wide
// or fullwidth character (Unicode's East_Asian_Width W and F); a byte that
// begins no valid sequence counts one.
size_t DisplayWidth(std::string_view text);

#endif
