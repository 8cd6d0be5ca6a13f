// Aliasing said once: an input converted less often than its source changes draws a false,
// slower wave. The rate an input is converted at is the program's (TOVA converts one enabled
// input a tick, so each of N enabled inputs 1000 / N times a second), measured from the board's
// last two conversions of it; what the source gives is a wave's frequency or a sampled source's
// rate (a file's, a stream's, an instrument's, a sound card's).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/board/ad_da_board.h"
#include "machine/board/signal_source.h"

namespace host {

// A feed that knows how many samples a second its source gives.
class RatedFeed : public machine::SampleFeed {
  public:
    [[nodiscard]] virtual std::optional<double> samples_per_second() const = 0;
};

class AliasWatch {
  public:
    // Looks at each input; for an input whose source changes faster than it is converted, one
    // line on stderr ("tova: input 1 (ch2) sigrok:demo#0 ..."), once for each input and source.
    void check(const machine::AdDaBoard& board);
    [[nodiscard]] bool aliased(std::size_t input) const { return aliased_.at(input); }

  private:
    std::array<std::string, 8> looked_at_{};          // the source's words at the last look
    const machine::AdDaBoard* board_seen_ = nullptr;  // and the board's settings count then
    std::uint64_t settings_seen_ = 0;
    std::array<machine::Duration, 8> interval_{};  // between conversions at the last look
    std::array<bool, 8> told_{};
    std::array<bool, 8> aliased_{};
};

// The line said for a source of `source_rate` (a wave's Hz, or samples a second when `sampled`)
// converted `conversions_per_second`; nullopt when the conversions keep up with it.
std::optional<std::string> aliasing_text(std::size_t input, const std::string& source_text,
                                         double source_rate, bool sampled,
                                         double conversions_per_second);

}  // namespace host
