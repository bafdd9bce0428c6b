// CPU time used by the processes of a run. Under load from elsewhere frame
// rates swing, CPU time per frame much less, so both are reported.
#pragma once

namespace bench {

struct CpuSample {
    double self_ms = 0;      // this process (all its threads)
    double chromium_ms = 0;  // the Chromium processes of this run (Linux, through /proc)
    double xserver_ms = 0;   // the X server of $DISPLAY (Linux, through /proc)
};

// `profile_marker` picks this run's Chromium processes by a piece of their
// command line (the profile folder).
CpuSample SampleCpu(const char* profile_marker);

// This process's Linux nice value (0 when unknown): Chromium raises its own
// priority when it may, which decides who waits on a busy machine.
int OwnNiceValue();

}  // namespace bench
