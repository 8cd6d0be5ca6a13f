// A CSV recording replayed in machine time, read as it plays: its rows parsed a few blocks ahead
// of the machine by a thread of their own (host/sources/csv_rows.h), so memory stays the same
// whatever the file's length and the machine's thread takes only rows that are ready; the file
// opened and read once for all the inputs that name it. Each row holds from its time (to the half
// microsecond the recorder rounds to) until the next; before an input's first row its first value,
// after the last the last. A file whose first time is negative (a scope's, around its trigger)
// plays from its first row. The header, the column and the rows up to the input's first value are
// checked when the file is opened; a row that does not read later is told once on stderr and the
// inputs hold their codes.
#pragma once

#include <memory>
#include <string>

#include "host/sources/source_words.h"
#include "machine/board/signal_source.h"

namespace host {

// nullptr with a one-line reason in `error` when the file cannot be read, has no header, lacks
// the column, or has no value for it.
std::shared_ptr<machine::SampleFeed> open_csv_replay(const SourceWords& words, std::string* error);

}  // namespace host
