#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

// How busy other processes kept the machine while a bench measured: the
// machine's busy processor seconds less those of this process and of the
// children it waited for, over the time between two moments.
class MachineLoad {
public:
    struct Moment {
        double machine = 0;
        double own = 0;
        double wall = 0;
    };

    static Moment now() {
        Moment moment;
        moment.wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        if (std::FILE* stat = std::fopen("/proc/stat", "r")) {
            // cpu user nice system idle iowait irq softirq steal: all but idle
            // and iowait are busy.
            double field[8] = {};
            if (std::fscanf(stat, "cpu %lf %lf %lf %lf %lf %lf %lf %lf", &field[0], &field[1],
                            &field[2], &field[3], &field[4], &field[5], &field[6], &field[7]) == 8)
                moment.machine = (field[0] + field[1] + field[2] + field[5] + field[6] + field[7]) /
                                 double(sysconf(_SC_CLK_TCK));
            std::fclose(stat);
        }
        for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
            rusage usage{};
            getrusage(who, &usage);
            moment.own += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        }
        return moment;
    }

    // The machine's cores, which /proc/stat counts, however few this
    // process may run on (taskset).
    static int cores() { return int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN))); }

    // The cores other processes left free on average between the moments.
    static double freeCoresBetween(const Moment& from, const Moment& to) {
        const double wall = to.wall - from.wall;
        if (!(wall > 0))
            return 0;
        const double others = (to.machine - from.machine) - (to.own - from.own);
        return std::max(0.0, cores() - std::max(0.0, others) / wall);
    }
};
