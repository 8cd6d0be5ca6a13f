/*
 * Turns the text that names an input's source into a SourceWords record, spells such a record back
 * in one canonical form, and opens it as a signal source for the board. Parsing picks the kind by
 * the text's prefix, takes the trailing description fields, rate and channel off it, and leaves
 * anything without a known prefix to the generator parser. It opens no file and no device. Opening
 * dispatches on the kind alone: a generator is copied from the record, the other kinds get a feed,
 * and both carry the canonical text.
 */
#include "host/sources/source_words.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <vector>

#include "host/common/file_formats.h"
#include "host/common/words.h"
#include "host/sources/audio_capture.h"
#include "host/sources/csv_replay.h"
#include "host/sources/generator_words.h"
#include "host/sources/replay.h"
#include "host/sources/sigrok_sources.h"
#include "host/sources/stream_reader.h"

namespace host {

namespace {

using machine::SignalSource;

// Plain ASCII ranges, so the result does not change with the locale and a negative char is
// harmless.
bool name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "N" or, where `names` allows, a column's name: letters, digits, '_', '-', '.' from a letter.
bool parse_channel(std::string_view text, SourceWords& words, bool names, std::string* error) {
    // A number is tried first, so "#3" is an index even where names are allowed. "#300" is over
    // the limit and cannot pass as a name either, since a name starts with a letter: it ends in
    // the error below.
    const std::optional<std::uint64_t> number = parse_unsigned(text);
    if (number && *number <= 255) {
        words.channel = static_cast<unsigned>(*number);
        return true;
    }
    const bool name =
        names && !text.empty() && name_start(text[0]) &&
        std::all_of(text.begin(), text.end(), [](char c) {
            return name_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        });
    if (!name) {
        return fail_with(error,
                         "bad channel \"#" + std::string(text) + "\" (#N, counted from 0" +
                             (names ? std::string(", or a column's name)") : std::string(")")));
    }
    words.channel_name = std::string(text);
    return true;
}

// A trailing "#CHANNEL" of `text`, taken off it: the channel of a many-channel source.
bool take_channel(std::string_view& text, SourceWords& words, bool names, std::string* error) {
    // The last '#' counts, so a path may hold others: "a#b.csv#2" gives channel 2 and leaves
    // "a#b.csv". No '#' at all is fine and leaves the channel unset; `text` is shortened only when
    // the channel parses.
    const std::size_t hash = text.rfind('#');
    if (hash == std::string_view::npos) {
        return true;
    }
    if (!parse_channel(text.substr(hash + 1), words, names, error)) {
        return false;
    }
    text = text.substr(0, hash);
    return true;
}

// A CSV file, by the format table's extension.
bool ends_with_csv(std::string_view path) {
    return lowercase_extension(path) == file_format(FileFormatId::csv).extension;
}

// A file whose channels have names: a CSV file's columns, a sigrok session's channels.
bool has_named_channels(std::string_view path) {
    return ends_with_csv(path) ||
           lowercase_extension(path) == file_format(FileFormatId::sigrok).extension;
}

// file:PATH[#CHANNEL][:RATE_HZ]; a path may hold colons, so a rate is only taken from a last
// field that is a number.
bool parse_file(std::string_view rest, SourceWords& words, std::string* error) {
    // The description fields stand at the very end, behind the rate. They have to go first, or the
    // search for the last colon would find one of them and miss the rate.
    if (!take_description_fields(rest, words.description, error)) {
        return false;
    }
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) {
        // "take.wav#1:8000" gives 8000 Hz and leaves "take.wav#1". A last field that is no number
        // stays part of the path, while a number of zero or less is an error and not a path.
        if (const std::optional<double> rate = parse_number(rest.substr(colon + 1))) {
            if (*rate <= 0) {
                return fail_with(error, "bad sample rate \"" + std::string(rest.substr(colon + 1)) +
                                            "\" (Hz, more than 0)");
            }
            words.rate_hz = *rate;
            rest = rest.substr(0, colon);
        }
    }
    const std::size_t hash = rest.rfind('#');
    // A pipe or standard input shows its form only when it is read, so a name is accepted here and
    // checked later. For a file the extension decides now: "take.wav#left" is refused by the parse
    // already.
    const bool names = words.kind != SourceWords::Kind::file ||
                       (hash != std::string_view::npos && has_named_channels(rest.substr(0, hash)));
    if (!take_channel(rest, words, names, error)) {
        return false;
    }
    // "file:" and "pipe:" without a path end here. Standard input passes, as its "-" is still in
    // `rest`.
    if (rest.empty()) {
        return fail_with(error, "expected file:PATH[#CHANNEL][:RATE_HZ]");
    }
    words.path = std::string(rest);
    return true;
}

// sigrok:DRIVER[#CHANNEL][:KEY=VALUE...], the channel also after the options.
bool parse_sigrok(std::string_view rest, SourceWords& words, std::string* error) {
    // A copy, because the channel may have to be cut out of the middle. It must outlive `fields`,
    // which are views into it.
    std::string without_channel(rest);
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        // The channel ends at the next colon or at the end of the text; min also turns a npos into
        // the size. In "demo#1:samplerate=1000" the '#' is at 4 and the end at 6, so "1" is parsed
        // and "demo:samplerate=1000" remains.
        const std::size_t end = std::min(rest.find(':', hash), rest.size());
        if (!parse_channel(rest.substr(hash + 1, end - hash - 1), words, false, error)) {
            return false;
        }
        without_channel.erase(hash, end - hash);
    }
    const std::vector<std::string_view> fields = split_fields(without_channel);
    // Relies on split_fields giving at least one field, even for an empty text.
    if (fields[0].empty()) {
        return fail_with(error, "expected sigrok:DRIVER[#CHANNEL][:KEY=VALUE...]");
    }
    words.device = std::string(fields[0]);
    for (std::size_t n = 1; n < fields.size(); ++n) {
        const std::size_t equals = fields[n].find('=');
        // One channel a source: a '#' among the options would read as a second one.
        if (fields[n].find('#') != std::string_view::npos) {
            return fail_with(error, "sigrok option \"" + std::string(fields[n]) +
                                        "\" holds a '#' (the channel comes once, #N)");
        }
        if (equals == std::string_view::npos || equals == 0) {
            return fail_with(error,
                             "sigrok option \"" + std::string(fields[n]) + "\" is no KEY=VALUE");
        }
        const std::string_view key = fields[n].substr(0, equals);
        const std::string_view value = fields[n].substr(equals + 1);
        // The description's own keys are kept apart from the driver's: a key it does not know goes
        // to `options`, in the order written. For a bad value the reason is already in `error`.
        switch (take_description_option(key, value, words.description, error)) {
            case OptionTaken::taken:
                break;
            case OptionTaken::bad:
                return false;
            case OptionTaken::other:
                words.options.emplace_back(std::string(key), std::string(value));
                break;
        }
    }
    return true;
}

}  // namespace

// The branches only set `ok`, and a record filled in part is dropped at the end, so a caller gets
// either complete words or nullopt.
std::optional<SourceWords> parse_source_words(std::string_view text, std::string* error) {
    SourceWords words;
    bool ok = true;
    if (text.starts_with("file:") || text == "file") {
        words.kind = SourceWords::Kind::file;
        // The bare word "file" has four characters, and substr(5) on it would throw. Limiting the
        // start to the size gives an empty rest, which parse_file answers with the expected form.
        ok = parse_file(text.substr(std::min<std::size_t>(text.size(), 5)), words, error);
    } else if (text.starts_with("pipe:") || text == "pipe") {
        words.kind = SourceWords::Kind::pipe;
        ok = parse_file(text.substr(std::min<std::size_t>(text.size(), 5)), words, error);
    } else if (text == "-" || text.starts_with("-#") || text.starts_with("-:")) {
        words.kind = SourceWords::Kind::standard_input;
        // The same tail as a file's, behind a stand-in path.
        ok = parse_file(text, words, error);
        words.path.clear();
    } else if (text.starts_with("sigrok:") || text == "sigrok") {
        words.kind = SourceWords::Kind::sigrok;
        ok = parse_sigrok(text.substr(std::min<std::size_t>(text.size(), 7)), words, error);
    } else if (text.starts_with("audio:") || text.starts_with("audio#") || text == "audio") {
        words.kind = SourceWords::Kind::audio;
        // Cuts "audio" only, so the rest still starts with ':' or '#' or is empty. "audio:USB#1"
        // leaves ":USB#1", then ":USB" once the channel is off, and the colon goes last, giving
        // the device "USB".
        std::string_view rest = text.substr(5);
        ok = take_description_fields(rest, words.description, error) &&
             take_channel(rest, words, false, error);
        // An absent channel counts as 0 for this test but stays unset in the words, where it means
        // the default device as a whole.
        if (ok && words.channel.value_or(0) > 1) {
            ok = fail_with(error, "a sound card has channels #0 (left) and #1 (right)");
        }
        words.device = std::string(rest.starts_with(':') ? rest.substr(1) : rest);
    } else {
        std::string_view rest = text;
        ok = take_description_fields(rest, words.description, error);
        if (ok && words.description.range) {
            ok = fail_with(error,
                           "a generator's amplitude and offset are codes: range= is for files, "
                           "streams, instruments and the sound card");
        }
        // The generator is parsed only while no error stands, so the first reason is the one
        // reported.
        ok = ok && parse_generator(rest, words.generator, error);
    }
    if (!ok) {
        return std::nullopt;
    }
    return words;
}

std::string canonical_text(const SourceWords& words) {
    return source_text(words) + description_text(words.description);
}

// The parse sets a channel number or a name, not both; if both were set the number would win.
// Unset parts add nothing, so "file:take.wav" comes back without a channel or a rate.
std::string source_text(const SourceWords& words) {
    std::string channel;
    if (words.channel) {
        channel.append("#").append(std::to_string(*words.channel));
    } else if (!words.channel_name.empty()) {
        channel.append("#").append(words.channel_name);
    }
    std::string rate;
    if (words.rate_hz) {
        rate.append(":").append(format_number(*words.rate_hz));
    }
    switch (words.kind) {
        case SourceWords::Kind::file:
            return "file:" + words.path + channel + rate;
        case SourceWords::Kind::pipe:
            return "pipe:" + words.path + channel + rate;
        case SourceWords::Kind::standard_input:
            return "-" + channel + rate;
        case SourceWords::Kind::sigrok: {
            std::string text = "sigrok:" + words.device;
            for (const auto& [key, value] : words.options) {
                text += ":" + key + "=" + value;
            }
            // The channel always goes last here, wherever it was written:
            // "sigrok:demo#1:samplerate=1000" becomes "sigrok:demo:samplerate=1000#1", a form
            // parse_sigrok also reads.
            return text + channel;
        }
        case SourceWords::Kind::audio:
            return "audio" + (words.device.empty() ? "" : ":" + words.device) + channel;
        case SourceWords::Kind::generator:
            break;
    }
    return generator_text(words.generator);
}

namespace {

// The generator case yields nullptr, which open_source would take for a failure; it therefore
// calls this for the other kinds only.
std::shared_ptr<machine::SampleFeed> open_feed(const SourceWords& words, std::string* error) {
    switch (words.kind) {
        case SourceWords::Kind::file:
            if (ends_with_csv(words.path)) {
                return open_csv_replay(words, error);
            }
            return open_replay(words, error);
        case SourceWords::Kind::pipe:
        case SourceWords::Kind::standard_input:
            return open_stream(words, error);
        case SourceWords::Kind::sigrok:
            return open_sigrok_device(words, error);
        case SourceWords::Kind::audio:
            return open_audio_capture(words.device, words.channel, words.description.range, error);
        case SourceWords::Kind::generator:
            break;
    }
    return nullptr;
}

}  // namespace

// A feed starts from a fresh SignalSource, so nothing of the unused generator settings reaches the
// board.
std::optional<machine::SignalSource> open_source(const SourceWords& words, std::string* error) {
    SignalSource source = words.generator;
    if (words.kind != SourceWords::Kind::generator) {
        // The openers get a string of this function's own, since open_stream writes through its
        // error pointer without a check. The reason is then handed on by fail_with.
        std::string reason;
        source = SignalSource{};
        source.kind = SignalSource::Kind::feed;
        source.feed = open_feed(words, &reason);
        if (!source.feed) {
            fail_with(error, reason);
            return std::nullopt;
        }
    }
    source.text = canonical_text(words);
    return source;
}

// Only a generator's levels are known from the words alone. What a file or a device delivers shows
// up when it is read, so those get no note.
std::optional<std::string> doubtful_source_note(const SourceWords& words) {
    return words.kind == SourceWords::Kind::generator ? wave_range_note(words.generator)
                                                      : std::nullopt;
}

// When the parse fails its reason is already in `error`, and nothing is opened.
std::optional<machine::SignalSource> parse_source(std::string_view text, std::string* error) {
    const std::optional<SourceWords> words = parse_source_words(text, error);
    return words ? open_source(*words, error) : std::nullopt;
}

}  // namespace host
