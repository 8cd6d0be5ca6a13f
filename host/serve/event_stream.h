// The messages of the view's stream (server-sent events): "screen" carries the PNG as a data URL
// the page can show as it is, "patch" the changed part as "X Y DATA-URL", "state" the JSON of
// /state.json, "end" says the run is over.
#pragma once

#include <string>
#include <string_view>

namespace host {

std::string base64_encoded(std::string_view bytes);

std::string screen_event(std::string_view png);
// A part of the screen: the PNG goes at (x, y) over the screen the page has.
std::string patch_event(int x, int y, std::string_view png);
// `json` is one line (nlohmann's dump without indent is).
std::string state_event(std::string_view json);
std::string end_event();
// A comment line that keeps proxies and the browser from closing an idle stream.
std::string keep_alive_event();

}  // namespace host
