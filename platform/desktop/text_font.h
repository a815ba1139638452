// Choosing a toolkit font that can draw a given text. The toolkit draws each text with one
// font and has no fallback of its own, so a text in a script its sans font lacks (Chinese on a
// Latin desktop) would show as empty boxes.
#pragma once

#include <string>

namespace orv::desktop {

// The toolkit font (an Fl_Font) to draw text with: the toolkit's sans font when it has a glyph
// for every character, else the installed font that the font configuration finds best for the
// text's characters, registered with the toolkit on first use. The sans font again when no
// installed font covers the whole text. User-interface thread.
int FontForText(const std::string& text);

}  // namespace orv::desktop
