#include "host/sources/source_words.h"

#include <vector>

#include "host/common/words.h"
#include "host/sources/audio_capture.h"
#include "host/sources/live_sources.h"
#include "host/sources/replay.h"

namespace host {

namespace {

using machine::SignalSource;

bool fail(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

constexpr double kFullRangeHalf = 127.5;

bool parse_wave(SignalSource& source, const std::vector<std::string_view>& fields,
                std::string* error) {
    if (fields.size() < 2 || fields.size() > 4) {
        return fail(error, "expected " + std::string(fields[0]) + ":HZ[:AMPLITUDE[:OFFSET]]");
    }
    const std::optional<double> hz = parse_number(fields[1]);
    if (!hz || *hz < 0) {
        return fail(error, "bad frequency \"" + std::string(fields[1]) + "\" (Hz, 0 or more)");
    }
    source.frequency_hz = *hz;
    if (fields.size() > 2) {
        const std::optional<double> amplitude = parse_number(fields[2]);
        if (!amplitude) {
            return fail(error, "bad amplitude \"" + std::string(fields[2]) + "\" (codes)");
        }
        source.amplitude = *amplitude;
    }
    if (fields.size() > 3) {
        const std::optional<double> offset = parse_number(fields[3]);
        if (!offset) {
            return fail(error, "bad offset \"" + std::string(fields[3]) + "\" (codes)");
        }
        source.offset = *offset;
    }
    return true;
}

// A whole number in 0..highest as the one field after the kind.
std::optional<std::uint64_t> one_field_up_to(const std::vector<std::string_view>& fields,
                                             std::uint64_t highest) {
    const std::optional<std::uint64_t> value =
        fields.size() == 2 ? parse_unsigned(fields[1]) : std::nullopt;
    return value && *value <= highest ? value : std::nullopt;
}

struct WaveName {
    std::string_view name;
    SignalSource::Kind kind;
};
constexpr WaveName kWaves[] = {{"sine", SignalSource::Kind::sine},
                               {"triangle", SignalSource::Kind::triangle},
                               {"square", SignalSource::Kind::square},
                               {"ramp", SignalSource::Kind::ramp}};

bool parse_generator(std::string_view text, SignalSource& source, std::string* error) {
    const std::vector<std::string_view> fields = split_fields(text);
    const std::string_view kind = fields[0];
    for (const WaveName& wave : kWaves) {
        if (kind == wave.name) {
            source.kind = wave.kind;
            return parse_wave(source, fields, error);
        }
    }
    if (kind == "const") {
        const std::optional<std::uint64_t> v = one_field_up_to(fields, 255);
        source.kind = SignalSource::Kind::constant;
        source.value = static_cast<std::uint8_t>(v.value_or(0));
        return v ? true : fail(error, "expected const:V with V from 0 to 255");
    }
    if (kind == "noise") {
        source.kind = SignalSource::Kind::noise;
        const std::optional<std::uint64_t> seed =
            fields.size() == 1 ? std::optional<std::uint64_t>{1} : one_field_up_to(fields, ~0ULL);
        source.seed = seed.value_or(1);
        return seed ? true : fail(error, "expected noise[:SEED] with a whole-number seed");
    }
    if (kind == "dac") {
        const std::optional<std::uint64_t> k = one_field_up_to(fields, 3);
        source.kind = SignalSource::Kind::dac;
        source.dac_output = static_cast<std::uint8_t>(k.value_or(0));
        return k ? true : fail(error, "expected dac:K with K from 0 to 3");
    }
    return fail(
        error,
        "unknown input source \"" + std::string(text) +
            "\" (const, sine, triangle, square, ramp, noise, dac, file, pipe, -, sigrok, audio)");
}

// A trailing "#N" of `text`, taken off it: the channel of a many-channel source.
bool take_channel(std::string_view& text, std::optional<unsigned>& channel, std::string* error) {
    const std::size_t hash = text.rfind('#');
    if (hash == std::string_view::npos) {
        return true;
    }
    const std::optional<std::uint64_t> number = parse_unsigned(text.substr(hash + 1));
    if (!number || *number > 255) {
        return fail(error,
                    "bad channel \"" + std::string(text.substr(hash)) + "\" (#N, counted from 0)");
    }
    channel = static_cast<unsigned>(*number);
    text = text.substr(0, hash);
    return true;
}

// file:PATH[#CHANNEL][:RATE_HZ]; a path may hold colons, so a rate is only taken from a last
// field that is a number.
bool parse_file(std::string_view rest, SourceWords& words, std::string* error) {
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) {
        if (const std::optional<double> rate = parse_number(rest.substr(colon + 1))) {
            if (*rate <= 0) {
                return fail(error, "bad sample rate \"" + std::string(rest.substr(colon + 1)) +
                                       "\" (Hz, more than 0)");
            }
            words.rate_hz = *rate;
            rest = rest.substr(0, colon);
        }
    }
    if (rest.find('#') != std::string_view::npos && !take_channel(rest, words.channel, error)) {
        return false;
    }
    if (rest.empty()) {
        return fail(error, "expected file:PATH[#CHANNEL][:RATE_HZ]");
    }
    words.path = std::string(rest);
    return true;
}

std::string generator_text(const SignalSource& source) {
    switch (source.kind) {
        case SignalSource::Kind::constant:
            return "const:" + std::to_string(source.value);
        case SignalSource::Kind::noise:
            return source.seed == 1 ? "noise" : "noise:" + std::to_string(source.seed);
        case SignalSource::Kind::dac:
            return "dac:" + std::to_string(source.dac_output);
        default:
            break;
    }
    std::string text;
    for (const WaveName& wave : kWaves) {
        if (wave.kind == source.kind) {
            text = std::string(wave.name) + ":" + format_number(source.frequency_hz);
        }
    }
    if (source.amplitude != kFullRangeHalf || source.offset != kFullRangeHalf) {
        text.append(":").append(format_number(source.amplitude));
    }
    if (source.offset != kFullRangeHalf) {
        text.append(":").append(format_number(source.offset));
    }
    return text;
}

// sigrok:DRIVER[:KEY=VALUE...][#CHANNEL]
bool parse_sigrok(std::string_view rest, SourceWords& words, std::string* error) {
    if (!take_channel(rest, words.channel, error)) {
        return false;
    }
    const std::vector<std::string_view> fields = split_fields(rest);
    if (fields[0].empty()) {
        return fail(error, "expected sigrok:DRIVER[:KEY=VALUE...][#CHANNEL]");
    }
    words.device = std::string(fields[0]);
    for (std::size_t n = 1; n < fields.size(); ++n) {
        const std::size_t equals = fields[n].find('=');
        if (equals == std::string_view::npos || equals == 0) {
            return fail(error, "sigrok option \"" + std::string(fields[n]) + "\" is no KEY=VALUE");
        }
        const std::string key(fields[n].substr(0, equals));
        const std::string_view value = fields[n].substr(equals + 1);
        if (key == "range") {
            const std::size_t dots = value.find("..");
            const std::optional<double> low =
                dots == std::string_view::npos ? std::nullopt : parse_number(value.substr(0, dots));
            const std::optional<double> high = dots == std::string_view::npos
                                                   ? std::nullopt
                                                   : parse_number(value.substr(dots + 2));
            if (!low || !high || !(*high > *low)) {
                return fail(error, "sigrok range \"" + std::string(value) +
                                       "\" is no LOW..HIGH in volts with HIGH above LOW");
            }
            words.volts_low = *low;
            words.volts_high = *high;
        } else {
            words.options.emplace_back(key, std::string(value));
        }
    }
    return true;
}

}  // namespace

std::optional<SourceWords> parse_source_words(std::string_view text, std::string* error) {
    SourceWords words;
    bool ok = true;
    if (text.starts_with("file:") || text == "file") {
        words.kind = SourceWords::Kind::file;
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
        std::string_view rest = text.substr(5);
        ok = take_channel(rest, words.channel, error);
        if (ok && words.channel.value_or(0) > 1) {
            ok = fail(error, "a sound card has channels #0 (left) and #1 (right)");
        }
        words.device = std::string(rest.starts_with(':') ? rest.substr(1) : rest);
    } else {
        ok = parse_generator(text, words.generator, error);
    }
    if (!ok) {
        return std::nullopt;
    }
    return words;
}

std::string canonical_text(const SourceWords& words) {
    std::string channel;
    if (words.channel) {
        channel.append("#").append(std::to_string(*words.channel));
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
            if (words.volts_low != 0.0 || words.volts_high != 5.0) {
                text += ":range=" + format_number(words.volts_low) + ".." +
                        format_number(words.volts_high);
            }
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

std::shared_ptr<machine::SampleFeed> open_feed(const SourceWords& words, std::string* error) {
    switch (words.kind) {
        case SourceWords::Kind::file:
            return open_replay(words.path, words.channel, words.rate_hz, error);
        case SourceWords::Kind::pipe:
        case SourceWords::Kind::standard_input:
            return open_stream(words, error);
        case SourceWords::Kind::sigrok:
            return open_sigrok_device(words, error);
        case SourceWords::Kind::audio:
            return open_audio_capture(words.device, words.channel, error);
        case SourceWords::Kind::generator:
            break;
    }
    return nullptr;
}

}  // namespace

std::optional<machine::SignalSource> open_source(const SourceWords& words, std::string* error) {
    SignalSource source = words.generator;
    if (words.kind != SourceWords::Kind::generator) {
        std::string reason;
        source = SignalSource{};
        source.kind = SignalSource::Kind::feed;
        source.feed = open_feed(words, &reason);
        if (!source.feed) {
            fail(error, reason);
            return std::nullopt;
        }
    }
    source.text = canonical_text(words);
    return source;
}

std::optional<machine::SignalSource> parse_source(std::string_view text, std::string* error) {
    const std::optional<SourceWords> words = parse_source_words(text, error);
    return words ? open_source(*words, error) : std::nullopt;
}

}  // namespace host
