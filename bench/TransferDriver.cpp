// Downloads one file through the transfer library with the record the wizard
// hands it, then prints the process's peak memory. Exits with 0 once the file
// is in place.
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "platform/CommandLineLoop.h"
#include "platform/Text.h"
#include "platform/Transfer.h"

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
    // The values the wizard's Start button stores.
    DownloadSettings settings{};
    settings.Number0 = 4096;
    settings.Url = CopyText(argv[1]);
    settings.TargetDirectory = CopyText((std::string(argv[2]) + "\\").c_str());
    settings.UserName = CopyText("anonymous");
    settings.Password = CopyText("update@brelvo.com");
    settings.Number20 = 9;
    settings.Number28 = 5000;
    settings.Number32 = 5001;
    settings.Number36 = 10000;
    settings.Number40 = 1000;
    settings.Number44 = 1024;
    settings.Number48 = 1024;
    settings.EventRoutine = EndOnOutcome;
    settings.Number64 = 1;

    DownloadTask task = 0;
    StartDownload(&task, &settings);
    const int result = RunCommandLineLoop();
    ReleaseDownloadTask(&task);
    for (char* text : {settings.Url, settings.TargetDirectory, settings.UserName, settings.Password}) {
        FreeText(text);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak-memory-kib %ld\n", usage.ru_maxrss);
    return result;
}
