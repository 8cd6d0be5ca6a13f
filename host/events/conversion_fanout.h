// The board tells one listener of its conversions; this one passes each to every listener of the
// host (the recordings, the alarms), in the order they were added.
#pragma once

#include <vector>

#include "machine/board/conversion_listener.h"

namespace host {

class ConversionFanout final : public machine::ConversionListener {
  public:
    ConversionFanout() = default;
    ~ConversionFanout() = default;
    ConversionFanout(const ConversionFanout&) = delete;
    ConversionFanout& operator=(const ConversionFanout&) = delete;

    // `listener` must outlive the fan-out's use by the board; nullptr is ignored.
    void add(machine::ConversionListener* listener) {
        if (listener != nullptr) {
            listeners_.push_back(listener);
        }
    }
    [[nodiscard]] bool empty() const { return listeners_.empty(); }
    void clear() { listeners_.clear(); }
    // What the board should call: nullptr for nobody, the one listener itself, or the fan-out.
    [[nodiscard]] machine::ConversionListener* for_board() {
        if (listeners_.size() <= 1) {
            return listeners_.empty() ? nullptr : listeners_.front();
        }
        return this;
    }

    void conversion_completed(const machine::Conversion& conversion) override {
        for (machine::ConversionListener* listener : listeners_) {
            listener->conversion_completed(conversion);
        }
    }

  private:
    std::vector<machine::ConversionListener*> listeners_;
};

}  // namespace host
