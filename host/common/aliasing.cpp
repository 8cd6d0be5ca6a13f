#include "host/common/aliasing.h"

#include <cmath>
#include <cstdio>

#include <cstdlib>
#include "host/common/messages.h"
#include "host/common/notices.h"

namespace host {

namespace {

// A sampled source this much faster than the conversions is aliased; the recorder's own CSV at
// the same conversions, or a tick that is not quite a millisecond, are not.
constexpr double kSampledMargin = 1.05;
constexpr double kSteady = 0.01;
// Three digits round a rate by at most 0.5 %: below this share of it a wave is surely below half
// the rounded rate.
constexpr double kSurelyBelowHalf = 0.497;

// A wave's frequency, or a sampled feed's rate; nullopt for a constant, noise or a loopback.
std::optional<double> source_rate(const machine::SignalSource& source, bool& sampled) {
    using Kind = machine::SignalSource::Kind;
    sampled = false;
    switch (source.kind) {
        case Kind::sine:
        case Kind::triangle:
        case Kind::square:
        case Kind::ramp:
            return source.frequency_hz;
        case Kind::feed:
            if (const auto* rated = dynamic_cast<const RatedFeed*>(source.feed.get())) {
                sampled = true;
                return rated->samples_per_second();
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> aliasing_text(std::size_t input, const std::string& source_text,
                                         double source_rate, bool sampled,
                                         double conversions_per_second) {
    if (sampled ? source_rate <= conversions_per_second * kSampledMargin
                : source_rate <= conversions_per_second * kSurelyBelowHalf) {
        return std::nullopt;  // whatever the rounding below: the common case, checked often
    }
    // To three digits: a program's conversions come a few microseconds early or late.
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3g", conversions_per_second);
    const double nyquist = std::strtod(rate, nullptr) / 2;
    if (sampled ? source_rate <= conversions_per_second * kSampledMargin : source_rate <= nyquist) {
        return std::nullopt;
    }
    char what[64];
    std::snprintf(what, sizeof what, sampled ? "gives %.6g samples a second" : "is a %.6g Hz wave",
                  source_rate);
    char text[320];
    std::snprintf(text, sizeof text,
                  "input %zu (ch%zu) %s %s but is converted %s times a second: what changes "
                  "faster than %.4g Hz draws as a false, slower wave",
                  input, input + 1, source_text.c_str(), what, rate, nyquist);
    return std::string(text);
}

void AliasWatch::check(const machine::AdDaBoard& board) {
    // The sources' words are compared only after a setting reached the board.
    const bool sources_may_differ =
        &board != board_seen_ || board.settings_applied() != settings_seen_;
    board_seen_ = &board;
    settings_seen_ = board.settings_applied();
    for (std::size_t n = 0; n < aliased_.size(); ++n) {
        const machine::SignalSource& source = board.config().inputs[n];
        if (sources_may_differ && source.text != looked_at_[n]) {
            looked_at_[n] = source.text;
            told_[n] = false;
            aliased_[n] = false;
        }
        const machine::InputReadings& readings = board.readings(n);
        // Judged once the program converts the input at a steady rate: the same interval twice.
        const machine::Duration before = interval_[n];
        interval_[n] = readings.interval;
        if (told_[n] || readings.interval.count() <= 0 ||
            std::abs(static_cast<double>((readings.interval - before).count())) >
                kSteady * static_cast<double>(readings.interval.count())) {
            continue;
        }
        bool sampled = false;
        const std::optional<double> rate = source_rate(source, sampled);
        const double conversions = 1e12 / static_cast<double>(readings.interval.count());
        const std::optional<std::string> text =
            rate ? aliasing_text(n, source.text, *rate, sampled, conversions) : std::nullopt;
        if (text) {
            told_[n] = true;
            aliased_[n] = true;
            tell_notice(source.text, *text);
        }
    }
}

}  // namespace host
