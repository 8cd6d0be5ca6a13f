#include "machine/board/signal_source.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

namespace machine {

namespace {

// A recording larger than this is surely a mistake (an hour at 16 kHz is 57 MB).
constexpr std::uintmax_t kMaxRecordingBytes = 256U * 1024U * 1024U;

bool fail(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        if (colon == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
}

std::optional<double> parse_number(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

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

bool load_recording(SignalSource& source, std::string* error) {
    std::error_code status_error;
    if (!std::filesystem::is_regular_file(source.path, status_error)) {
        return fail(error, "recording \"" + source.path + "\" is not a readable file");
    }
    std::ifstream in(source.path, std::ios::binary);
    if (!in) {
        return fail(error, "cannot open recording \"" + source.path + "\"");
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        return fail(error, "recording \"" + source.path + "\" is empty");
    }
    if (static_cast<std::uintmax_t>(size) > kMaxRecordingBytes) {
        return fail(error, "recording \"" + source.path + "\" is larger than 256 MB");
    }
    in.seekg(0, std::ios::beg);
    auto samples = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(samples->data()), size);
    if (in.gcount() != size) {
        return fail(error, "cannot read recording \"" + source.path + "\"");
    }
    source.samples = std::move(samples);
    return true;
}

// file:PATH[:RATE_HZ]; a path may hold colons, so a rate is only taken from a last field that
// is a number.
bool parse_file(SignalSource& source, std::string_view rest, std::string* error) {
    std::string_view path = rest;
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) {
        if (const std::optional<double> rate = parse_number(rest.substr(colon + 1))) {
            if (*rate <= 0) {
                return fail(error, "bad sample rate \"" + std::string(rest.substr(colon + 1)) +
                                       "\" (Hz, more than 0)");
            }
            source.rate_hz = *rate;
            path = rest.substr(0, colon);
        }
    }
    if (path.empty()) {
        return fail(error, "expected file:PATH[:RATE_HZ]");
    }
    source.path = std::string(path);
    return load_recording(source, error);
}

double seconds_of(MachineTime t) {
    return static_cast<double>(t.count()) / 1e12;
}

std::uint8_t to_code(double level) {
    const double rounded = std::round(level);
    if (!(rounded > 0)) {
        return 0;
    }
    if (rounded >= 255) {
        return 255;
    }
    return static_cast<std::uint8_t>(rounded);
}

std::uint64_t mix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// The number of the recorded sample that plays at `t`. A whole-number rate is counted exactly,
// so sample k starts at exactly k / rate seconds.
std::uint64_t sample_index(double rate_hz, MachineTime t) {
    const std::int64_t ps = t.count() < 0 ? 0 : t.count();
    constexpr std::int64_t kPsPerSecond = 1'000'000'000'000;
    if (rate_hz == std::floor(rate_hz) && rate_hz <= 9e6) {
        const auto rate = static_cast<std::int64_t>(rate_hz);
        return static_cast<std::uint64_t>((ps / kPsPerSecond) * rate +
                                          (ps % kPsPerSecond) * rate / kPsPerSecond);
    }
    return static_cast<std::uint64_t>(std::floor(seconds_of(t) * rate_hz));
}

// One period of each wave, -1..1, for the phase p in [0, 1).
double wave(SignalSource::Kind kind, double p) {
    switch (kind) {
        case SignalSource::Kind::sine:
            return std::sin(2 * std::numbers::pi * p);
        case SignalSource::Kind::triangle:
            return p < 0.25 ? 4 * p : (p < 0.75 ? 2 - 4 * p : 4 * p - 4);
        case SignalSource::Kind::square:
            return p < 0.5 ? 1.0 : -1.0;
        default:
            return 2 * p - 1;  // ramp
    }
}

}  // namespace

std::optional<SignalSource> parse_signal_source(std::string_view text, std::string* error) {
    SignalSource source;
    source.text = std::string(text);
    const std::vector<std::string_view> fields = split_fields(text);
    const std::string_view kind = fields[0];
    bool ok = false;
    if (kind == "const") {
        const std::optional<std::uint64_t> v =
            fields.size() == 2 ? parse_unsigned(fields[1]) : std::nullopt;
        ok = v && *v <= 255 ? true : fail(error, "expected const:V with V from 0 to 255");
        if (ok) {
            source.kind = SignalSource::Kind::constant;
            source.value = static_cast<std::uint8_t>(*v);
        }
    } else if (kind == "sine" || kind == "triangle" || kind == "square" || kind == "ramp") {
        source.kind = kind == "sine"       ? SignalSource::Kind::sine
                      : kind == "triangle" ? SignalSource::Kind::triangle
                      : kind == "square"   ? SignalSource::Kind::square
                                           : SignalSource::Kind::ramp;
        ok = parse_wave(source, fields, error);
    } else if (kind == "noise") {
        source.kind = SignalSource::Kind::noise;
        if (fields.size() == 1) {
            ok = true;
        } else if (const std::optional<std::uint64_t> seed =
                       fields.size() == 2 ? parse_unsigned(fields[1]) : std::nullopt) {
            source.seed = *seed;
            ok = true;
        } else {
            ok = fail(error, "expected noise[:SEED] with a whole-number seed");
        }
    } else if (kind == "dac") {
        const std::optional<std::uint64_t> k =
            fields.size() == 2 ? parse_unsigned(fields[1]) : std::nullopt;
        ok = k && *k <= 3 ? true : fail(error, "expected dac:K with K from 0 to 3");
        if (ok) {
            source.kind = SignalSource::Kind::dac;
            source.dac_output = static_cast<std::uint8_t>(*k);
        }
    } else if (kind == "file") {
        source.kind = SignalSource::Kind::file;
        ok = parse_file(source, text.substr(std::min(text.size(), std::size_t{5})), error);
    } else if (kind == "audio") {
        source.kind = SignalSource::Kind::audio;
        source.device = std::string(text.substr(std::min(text.size(), std::size_t{6})));
        ok = true;
    } else {
        ok = fail(error, "unknown input source \"" + std::string(text) +
                             "\" (const, sine, triangle, square, ramp, noise, dac, file, audio)");
    }
    if (!ok) {
        return std::nullopt;
    }
    return source;
}

std::array<SignalSource, 8> default_signal_sources() {
    static constexpr std::array<const char*, 8> kDefaults = {
        "sine:1", "triangle:0.5", "square:0.25:100:128", "ramp:0.2", "dac:0", "dac:1",
        "dac:2",  "dac:3"};
    std::array<SignalSource, 8> sources;
    for (std::size_t n = 0; n < sources.size(); ++n) {
        sources[n] = *parse_signal_source(kDefaults[n], nullptr);
    }
    return sources;
}

std::uint8_t generate_signal(const SignalSource& source, MachineTime t) {
    switch (source.kind) {
        case SignalSource::Kind::constant:
            return source.value;
        case SignalSource::Kind::sine:
        case SignalSource::Kind::triangle:
        case SignalSource::Kind::square:
        case SignalSource::Kind::ramp: {
            const double cycles = source.frequency_hz * seconds_of(t);
            const double phase = cycles - std::floor(cycles);
            return to_code(source.offset + source.amplitude * wave(source.kind, phase));
        }
        case SignalSource::Kind::noise:
            return static_cast<std::uint8_t>(
                mix64(mix64(source.seed) ^ static_cast<std::uint64_t>(t.count())) & 0xFF);
        case SignalSource::Kind::file: {
            if (!source.samples || source.samples->empty()) {
                return 0;
            }
            return (*source.samples)[static_cast<std::size_t>(sample_index(source.rate_hz, t) %
                                                              source.samples->size())];
        }
        default:
            return 0;
    }
}

}  // namespace machine
