// A second process for NumberedFilesTest.
//   FOLDER COUNTER TAG COUNT SIZE UNNAMED [HOLD]
// waits for a line on its input, then writes COUNT files of SIZE bytes each
// (see NumberedFilesContent.h) into FOLDER under numbers from the COUNTER file,
// through unnamed files when UNNAMED is 1 and hidden temporaries when it is 0.
// With HOLD ("written" or "reserved"), its first write stops at that step of
// the write: it says "held" and goes on after another line.
#include "NumberedFilesContent.h"
#include "platform/foundation/NumberedFiles.h"

#include <QString>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: FOLDER COUNTER TAG COUNT SIZE UNNAMED [HOLD]\n");
        return 2;
    }
    const char tag = argv[3][0];
    const int count = std::atoi(argv[4]);
    const int size = std::atoi(argv[5]);
    NumberedFiles files(heldFolder(QString::fromLocal8Bit(argv[1])),
                        QString::fromLocal8Bit(argv[2]), numberedFileName);
    files.setUsesUnnamedFiles(std::strcmp(argv[6], "1") == 0);
    char line[16];
    if (argc == 8) {
        const HeldFolder::Step hold = std::strcmp(argv[7], "reserved") == 0
                                          ? HeldFolder::Step::NameReserved
                                          : HeldFolder::Step::Written;
        HeldFolder::setGate([hold, held = false, &line](HeldFolder::Step step) mutable {
            if (held || step != hold)
                return;
            held = true;
            std::printf("held\n");
            std::fflush(stdout);
            if (!std::fgets(line, sizeof line, stdin))
                std::exit(3);
        });
    }
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const NumberedFiles::Result result = files.write(numberedFileContent(tag, i, size));
        if (!result.ok()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(result.path), std::strerror(result.error));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
