// Who hears of each A/D conversion the board completes: the host's recorders. The board calls the
// listener from inside the machine's event, so a listener copies what it needs and returns; it
// must not touch the board.
#pragma once

#include <cstdint>

#include "machine/machine_time.h"

namespace machine {

struct Conversion {
    MachineTime sampled_at{};  // when the converter took the input's value (the start)
    std::uint8_t input = 0;    // 0..7
    std::uint8_t code = 0;     // 0..255, 255 = 5 V
};

class ConversionListener {
  public:
    virtual void conversion_completed(const Conversion& conversion) = 0;

  protected:
    ConversionListener() = default;
    ~ConversionListener() = default;
    ConversionListener(const ConversionListener&) = default;
    ConversionListener& operator=(const ConversionListener&) = default;
};

}  // namespace machine
