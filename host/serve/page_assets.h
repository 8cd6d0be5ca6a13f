// The browser view's page, its style and its script, built into the program: the page needs
// nothing from outside (no scripts, fonts or style sheets from the network).
#pragma once

#include <string_view>

namespace host {

std::string_view page_html();
std::string_view page_css();
std::string_view page_js();

}  // namespace host
