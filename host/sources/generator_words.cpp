// The generators' words: const, the waves, noise, dac.
#include "host/sources/generator_words.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "host/common/words.h"

namespace host {

namespace {

using machine::SignalSource;

constexpr double kFullRangeHalf = 127.5;

// Fills the source field by field, so a field left out keeps what the source already held, and a
// failure at a later field leaves the earlier ones written. "sine:50:100" sets the frequency to 50
// and the amplitude to 100 and does not touch the offset.
bool parse_wave(SignalSource& source, const std::vector<std::string_view>& fields,
                std::string* error) {
    if (fields.size() < 2 || fields.size() > 4) {
        return fail_with(error, "expected " + std::string(fields[0]) + ":HZ[:AMPLITUDE[:OFFSET]]");
    }
    const std::optional<double> hz = parse_number(fields[1]);
    if (!hz || *hz < 0) {
        return fail_with(error, "bad frequency \"" + std::string(fields[1]) + "\" (Hz, 0 or more)");
    }
    source.frequency_hz = *hz;
    if (fields.size() > 2) {
        const std::optional<double> amplitude = parse_number(fields[2]);
        if (!amplitude) {
            return fail_with(error, "bad amplitude \"" + std::string(fields[2]) + "\" (codes)");
        }
        source.amplitude = *amplitude;
    }
    if (fields.size() > 3) {
        const std::optional<double> offset = parse_number(fields[3]);
        if (!offset) {
            return fail_with(error, "bad offset \"" + std::string(fields[3]) + "\" (codes)");
        }
        source.offset = *offset;
    }
    return true;
}

// A whole number in 0..highest as the one field after the kind.
std::optional<std::uint64_t> one_field_up_to(const std::vector<std::string_view>& fields,
                                             std::uint64_t highest) {
    // A wrong number of fields ("const" or "const:1:2") ends as nullopt just like a bad or too
    // large number, so the caller has one failure to report.
    const std::optional<std::uint64_t> value =
        fields.size() == 2 ? parse_unsigned(fields[1]) : std::nullopt;
    return value && *value <= highest ? value : std::nullopt;
}

struct WaveName {
    std::string_view name;
    SignalSource::Kind kind;
};
// Parsing, spelling and the range note all go through this table, so a wave added here is known to
// all three; the message for an unknown word lists the names separately.
constexpr WaveName kWaves[] = {{"sine", SignalSource::Kind::sine},
                               {"triangle", SignalSource::Kind::triangle},
                               {"square", SignalSource::Kind::square},
                               {"ramp", SignalSource::Kind::ramp}};

}  // namespace

// The kind is stored before the other fields are known to be good, so after a false return the
// source may be half changed and must not be used.
bool parse_generator(std::string_view text, SignalSource& source, std::string* error) {
    if (text.empty()) {
        return fail_with(error, "no source given (see --help)");
    }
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
        // A failed parse stores 0 here and is reported by the return below. The limit of 255 makes
        // the cast lossless.
        source.value = static_cast<std::uint8_t>(v.value_or(0));
        return v ? true : fail_with(error, "expected const:V with V from 0 to 255");
    }
    if (kind == "noise") {
        source.kind = SignalSource::Kind::noise;
        // Plain "noise" takes seed 1 and "noise:7" takes 7. The limit is the highest 64-bit value,
        // so the range check refuses no seed, but a third field still fails.
        const std::optional<std::uint64_t> seed =
            fields.size() == 1 ? std::optional<std::uint64_t>{1} : one_field_up_to(fields, ~0ULL);
        source.seed = seed.value_or(1);
        return seed ? true : fail_with(error, "expected noise[:SEED] with a whole-number seed");
    }
    if (kind == "dac") {
        const std::optional<std::uint64_t> k = one_field_up_to(fields, 3);
        source.kind = SignalSource::Kind::dac;
        source.dac_output = static_cast<std::uint8_t>(k.value_or(0));
        return k ? true : fail_with(error, "expected dac:K with K from 0 to 3");
    }
    // The list also names words that this function does not take itself, such as file and pipe,
    // since the user may have meant any of them.
    return fail_with(
        error,
        "unknown input source \"" + std::string(text) +
            "\" (const, sine, triangle, square, ramp, noise, dac, file, pipe, -, sigrok, audio)");
}

std::string generator_text(const SignalSource& source) {
    switch (source.kind) {
        case SignalSource::Kind::constant:
            return "const:" + std::to_string(source.value);
        case SignalSource::Kind::noise:
            // Seed 1 is what the bare word parses to, so the short spelling reads back as the same
            // source.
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
    // The fields go by position, so an offset other than 127.5 brings the amplitude with it even
    // when that is 127.5: "sine:1:127.5:100". An amplitude of 100 alone gives "sine:1:100".
    if (source.amplitude != kFullRangeHalf || source.offset != kFullRangeHalf) {
        text.append(":").append(format_number(source.amplitude));
    }
    if (source.offset != kFullRangeHalf) {
        text.append(":").append(format_number(source.offset));
    }
    return text;
}

std::optional<std::string> wave_range_note(const SignalSource& wave) {
    const bool is_wave = std::any_of(std::begin(kWaves), std::end(kWaves),
                                     [&wave](const WaveName& w) { return w.kind == wave.kind; });
    if (!is_wave) {
        return std::nullopt;
    }
    // A negative amplitude spans the same codes as a positive one, hence the absolute value.
    // Amplitude 200 around 127.5 gives -72.5 to 327.5, which is noted.
    const double low = wave.offset - std::abs(wave.amplitude);
    const double high = wave.offset + std::abs(wave.amplitude);
    // Rounded, a wave from -0.5 to 255.5 still reaches every code and no more.
    if (low >= -0.5 && high <= 255.5) {
        return std::nullopt;
    }
    return "the wave spans codes " + format_number(low) + ".." + format_number(high) +
           ", beyond the board's 0..255: it is clipped";
}

}  // namespace host
