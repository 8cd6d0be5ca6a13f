// What a source or a device tells while the run goes on ("pipe:/tmp/adc.fifo: the writer closed;
// the input holds its last code, 12"): one line on stderr in the host's voice and, while a listener
// is set, to the listener too (the event log). From any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace host {

using NoticeListener = std::function<void(std::string_view source, std::string_view text)>;

// nullptr: stderr only.
void set_notice_listener(NoticeListener listener);

// `line` on stderr as tell() writes it ("tova: LINE"), and to the listener as what `source` told.
void tell_notice(std::string_view source, std::string_view line);

}  // namespace host
