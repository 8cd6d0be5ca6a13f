// What a source or a device tells while the run goes on ("pipe:/tmp/adc.fifo: the writer closed;
// the input holds its last code, 12"): one line on stderr in the host's voice and, while a listener
// is set, to the listener too (the event log). Told on the machine's thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace host {

using NoticeListener = std::function<void(std::string_view source, std::string_view text)>;

// nullptr: stderr only.
void set_notice_listener(NoticeListener listener);

// "tova: SOURCE: TEXT" on stderr, and to the listener.
void tell_notice(std::string_view source, std::string_view text);

}  // namespace host
