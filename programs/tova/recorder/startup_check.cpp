#include "recorder/startup_check.h"

#include "acquisition/acquisition.h"
#include "platform/platform.h"
#include "recorder/console.h"

namespace tova {

// 注意:A/Dｺﾝﾊﾞｰﾀ(I/Oﾎﾞｰﾄﾞ)がつながっていません
const char kBoardWarning[] =
    "\x92\x8D\x88\xD3:A/D\xBA\xDD\xCA\xDE\xB0\xC0(I/O\xCE\xDE\xB0\xC4\xDE)"
    "\x82\xAA\x82\xC2\x82\xC8\x82\xAA\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1";

namespace {

constexpr std::uint16_t kSettleTicks = 50;
constexpr std::uint16_t kScansNeeded = 2;
constexpr std::uint16_t kScanTimeoutTicks = 100;
constexpr std::uint8_t kWarningRow = 24;

// True when the board answered: two scans within 100 ticks and nothing missing meanwhile.
bool board_answers() {
    // Every wait reads the counters anew in each turn; the interrupt advances them.
    acquisition.tick_count.store(0);
    while (acquisition.tick_count.load() < kSettleTicks) {
        platform::cpu_pause();
    }
    // Results missing while the first conversions settle do not count.
    acquisition.acq_status.fetch_and(static_cast<std::uint8_t>(~kResultMissing));
    if ((acquisition.acq_status.load() & kBoardSilent) != 0) {
        return false;
    }
    acquisition.tick_count.store(0);
    acquisition.scan_count.store(0);
    for (;;) {
        if (acquisition.scan_count.load() >= kScansNeeded) {
            return acquisition.acq_status.load() == 0;
        }
        if (acquisition.tick_count.load() >= kScanTimeoutTicks) {
            return false;
        }
        platform::cpu_pause();
    }
}

}  // namespace

void run_startup_check() {
    if (!board_answers()) {
        locate(kWarningRow, 0);
        put_text(kBoardWarning);
    }
}

}  // namespace tova
