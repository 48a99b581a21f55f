#pragma once

#include "platform/foundation/Job.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>

// Runs the job to its end, turning the event loop meanwhile; its seconds.
inline double runToEnd(Job& job) {
    QEventLoop loop;
    QObject::connect(&job, &Job::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    job.start();
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}
