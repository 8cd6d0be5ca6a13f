// TOVA's start-up check: right after the sampling starts, the interrupt's counters tell whether
// the board answers; when it does not, a warning stands on the message line. The program goes on
// either way.
#pragma once

namespace tova {

// "注意:A/Dｺﾝﾊﾞｰﾀ(I/Oﾎﾞｰﾄﾞ)がつながっていません" in Shift-JIS.
extern const char kBoardWarning[];

// Waits 50 ticks, then for two scans or 100 ticks, and shows the warning when the echo test
// failed, a result was missing meanwhile, or the scans did not come.
void run_startup_check();

}  // namespace tova
