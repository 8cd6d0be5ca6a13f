/*
 * Writes notices to stderr and hands them to one replaceable listener, guarded by a mutex.
 */
#include "host/common/notices.h"

#include <mutex>
#include <string>

#include "host/common/messages.h"

namespace host {

namespace {

std::mutex& listener_mutex() {
    static std::mutex mutex;
    return mutex;
}

NoticeListener& listener() {
    static NoticeListener current;
    return current;
}

}  // namespace

void set_notice_listener(NoticeListener new_listener) {
    const std::lock_guard lock(listener_mutex());
    listener() = std::move(new_listener);
}

void tell_notice(std::string_view source, std::string_view line) {
    tell(line);
    const std::lock_guard lock(listener_mutex());
    // The listener runs with the mutex held, so it must not call tell_notice or
    // set_notice_listener itself: the mutex is not recursive.
    if (listener()) {
        listener()(source, line);
    }
}

}  // namespace host
