// Texts on their way to a page. WebKit and GLib take them as C strings of
// UTF-8, so they must be valid UTF-8 and hold no NUL.
#pragma once

#include <string>
#include <string_view>

namespace app::shell {

// `text` made valid UTF-8 by the codec's repair, the one the back end's JSON
// writer uses too (each maximal ill-formed subpart becomes one U+FFFD), and
// each NUL replaced by U+FFFD as well: a C string would end at it and lose
// the rest of the text.
std::string page_text(std::string_view text);

}  // namespace app::shell
