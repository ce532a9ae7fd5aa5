// Downloads one file through the transfer library with the record the wizard
// hands it, then prints the process's peak memory. Exits with 0 once the file
// is in place.
#include <sys/resource.h>

#include <cstdio>

#include "download/RecordValues.h"
#include "platform/CommandLineLoop.h"
#include "transfer/Transfer.h"

namespace {

std::int32_t EndOnOutcome(std::int32_t code, std::int32_t, std::int32_t value, std::int32_t, std::int32_t) {
    if (code == Finished) {
        QuitCommandLineLoop(0);
    } else if (code == Failed) {
        std::fprintf(stderr, "transfer_benchmark_driver: the download failed with reason %d\n", value);
        QuitCommandLineLoop(1);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ADDRESS FOLDER\n", argv[0]);
        return 2;
    }
    // The record as the wizard's Start button hands it over.
    DownloadSettings settings{};
    StoreStartUpValues(settings);
    StoreStartValues(settings, argv[1], argv[2], EndOnOutcome);

    DownloadTask task = 0;
    StartDownload(&task, &settings);
    const int result = RunCommandLineLoop();
    ReleaseDownloadTask(&task);
    FreeRecordTexts(settings);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak-memory-kib %ld\n", usage.ru_maxrss);
    return result;
}
