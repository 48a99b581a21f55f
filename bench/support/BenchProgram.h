#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// The frame of a bench program whose benchmarks make documents, templates and
// settings: an account of its own (HOME and the XDG folders in a temporary
// folder, so that nothing reaches the user's), an offscreen application, and
// the benchmark library's flags taken out of the arguments. Made first in
// main(); a program whose frame is not ready ends with status 2.
class BenchProgram {
public:
    BenchProgram(int& argc, char** argv);
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    bool ready() const { return _application.has_value(); }
    // The positional argument `index` (1 the first) as a count of at least
    // one; `fallback` when it was not given.
    int count(int index, int fallback) const;
    // Runs the benchmarks the program registered, then shuts the library down.
    void run();

private:
    int& _argc;
    char** _argv;
    // Outlives the application, which may write into it until it ends.
    std::unique_ptr<QTemporaryDir> _home;
    std::optional<QApplication> _application;
};
