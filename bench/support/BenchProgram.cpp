#include "support/BenchProgram.h"

#include "support/TestHome.h"

#include <QDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>

BenchProgram::BenchProgram(int& argc, char** argv) : _argc(argc), _argv(argv) {
    auto home =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lumisk-bench-XXXXXX"));
    if (!home->isValid() || !useHomeFolder(home->path()))
        return;
    _home = std::move(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    _application.emplace(_argc, _argv);
    benchmark::Initialize(&_argc, _argv);
}

int BenchProgram::count(int index, int fallback) const {
    return _argc > index ? std::max(1, atoi(_argv[index])) : fallback;
}

void BenchProgram::run() {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A finished job goes with the next turn of the event loop, which a bench
    // that quit its loop at the job's end never takes: it would go only with the
    // benches' documents, after the application.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
