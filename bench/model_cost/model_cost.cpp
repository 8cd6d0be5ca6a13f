// What the machine model costs on top of the programs' own work: one second of the recorder's
// display (all eight channels; the sweep at speed 10 and the scroll at speed 10) run on the full
// machine, then the same display passes and sampling interrupts run over a bare stand-in of the
// seam that stores what is written and gives back, port by port, what the machine's port reads
// gave (so the program polls the GDC as often and takes the same branches). Both copies of the
// program are built alike (under link-time optimisation the seam inlines into either). Prints
// both wall times and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "machine/machine.h"
#include "platform/platform.h"
#include "recorder_setup.h"
#include "recorder_work.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 7;
constexpr std::uint8_t kTimerVector = 0x08;

struct Work {
    // The second before the measured one: the screen clear and the first traces.
    std::vector<bare_run::Pass> warm_up;
    std::vector<bare_run::Pass> measured;
};

// One second of machine time of main-loop passes (a display step and an empty keyboard poll,
// which lets time run on to the next tick), noting the interrupts of each pass.
std::vector<bare_run::Pass> run_second(machine::Machine& pc98, std::uint8_t mode) {
    std::vector<bare_run::Pass> passes;
    passes.reserve(20'000);
    const machine::MachineTime end = pc98.now() + machine::seconds(1);
    while (pc98.now() < end) {
        const std::uint64_t before = pc98.interrupts_delivered(kTimerVector);
        tova::display_step(mode);
        static_cast<void>(platform::dos_direct_console_io(0xFF));
        passes.push_back(bare_run::Pass{
            static_cast<std::uint16_t>(pc98.interrupts_delivered(kTimerVector) - before)});
    }
    return passes;
}

double model_seconds(std::uint8_t mode, std::uint16_t speed_index, Work* work) {
    machine::Machine pc98;
    machine::CurrentMachine bind(pc98);
    tova::start_display_for_bench(mode, speed_index);
    work->warm_up = run_second(pc98, mode);
    const Clock::time_point start = Clock::now();
    work->measured = run_second(pc98, mode);
    const std::chrono::duration<double> took = Clock::now() - start;
    tova::acquisition_stop();
    return took.count();
}

// The port reads of a run on the machine, from the program's start to the end of the measured
// second (a run of its own: the bus's record takes its slower path).
std::vector<bare_run::PortRead> machine_reads(std::uint8_t mode, std::uint16_t speed_index) {
    machine::Machine pc98;
    machine::CurrentMachine bind(pc98);
    pc98.io().start_recording();
    tova::start_display_for_bench(mode, speed_index);
    static_cast<void>(run_second(pc98, mode));
    static_cast<void>(run_second(pc98, mode));
    tova::acquisition_stop();
    std::vector<bare_run::PortRead> reads;
    for (const machine::PortAccess& access : pc98.io().stop_recording()) {
        if (access.kind == machine::PortAccess::Kind::read) {
            reads.push_back(bare_run::PortRead{access.port, access.value});
        }
    }
    return reads;
}

double bare_seconds(std::uint8_t mode, std::uint16_t speed_index, const Work& work,
                    const std::vector<bare_run::PortRead>& reads) {
    bare_run::start_recorder(mode, speed_index, reads);
    bare_run::replay(mode, work.warm_up);
    const Clock::time_point start = Clock::now();
    bare_run::replay(mode, work.measured);
    const std::chrono::duration<double> took = Clock::now() - start;
    return took.count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* name, std::uint8_t mode, std::uint16_t speed_index) {
    std::vector<double> model;
    std::vector<double> bare;
    Work work;
    const std::vector<bare_run::PortRead> reads = machine_reads(mode, speed_index);
    for (int i = 0; i < kRepeats; ++i) {
        model.push_back(model_seconds(mode, speed_index, &work));
        bare.push_back(bare_seconds(mode, speed_index, work, reads));
    }
    std::uint64_t interrupts = 0;
    for (const bare_run::Pass& pass : work.measured) {
        interrupts += pass.interrupts;
    }
    const double m = median(model);
    const double b = median(bare);
    std::printf("%-16s %6zu passes %5llu ticks  model %8.3f ms  bare %8.3f ms  ratio %.2f\n", name,
                work.measured.size(), static_cast<unsigned long long>(interrupts), m * 1e3, b * 1e3,
                m / b);
}

}  // namespace

int main() {
    std::printf("one second of machine time, medians of %d runs\n", kRepeats);
    measure("sweep, speed 10", 0, 8);
    measure("scroll, speed 10", 1, 8);
    return 0;
}
