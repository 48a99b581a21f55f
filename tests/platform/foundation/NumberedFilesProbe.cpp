// A second process for NumberedFilesTest.
//   FOLDER COUNTER TAG COUNT SIZE UNNAMED
// waits for a line on its input, then writes COUNT files of SIZE bytes each
// (see NumberedFilesContent.h) into FOLDER under numbers from the COUNTER file,
// through unnamed files when UNNAMED is 1 and hidden temporaries when it is 0.
#include "NumberedFilesContent.h"
#include "platform/foundation/NumberedFiles.h"

#include <QString>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: FOLDER COUNTER TAG COUNT SIZE UNNAMED\n");
        return 2;
    }
    const char tag = argv[3][0];
    const int count = std::atoi(argv[4]);
    const int size = std::atoi(argv[5]);
    NumberedFiles files(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                        numberedFileName);
    files.setUsesUnnamedFiles(std::strcmp(argv[6], "1") == 0);
    char line[16];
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
