// Compiled with the programs' namespaces renamed (see bench/CMakeLists.txt): `tova::` here is the
// copy of the recorder that runs over the bare seam.
#include "recorder_setup.h"
#include "recorder_work.h"

namespace bare_run {

void start_recorder(std::uint8_t mode, std::uint16_t speed_index,
                    const std::vector<PortRead>& reads) {
    reset_seam(reads);
    tova::start_display_for_bench(mode, speed_index);
}

void replay(std::uint8_t mode, const std::vector<Pass>& passes) {
    for (const Pass& pass : passes) {
        tova::display_step(mode);
        static_cast<void>(platform::dos_direct_console_io(0xFF));
        for (std::uint16_t i = 0; i < pass.interrupts; ++i) {
            tova::sampling_interrupt();
        }
    }
}

}  // namespace bare_run
