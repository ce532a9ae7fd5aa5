#include "transfer/Transfer.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/Fault.h"
#include "transfer/DownloadJob.h"
#include "transfer/EventChannel.h"
#include "transfer/Request.h"

namespace {

// A task slot holds its place in the registry plus one.
constexpr std::int32_t Capacity = 64;

struct Task {
    std::shared_ptr<EventChannel> Events;
    // Null for a download refused before it began.
    std::unique_ptr<DownloadJob> Job;

    explicit Task(std::shared_ptr<EventChannel> events) : Events(std::move(events)) {}
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    // Silences the task before stopping it, so that nothing it says on the
    // way out is delivered.
    ~Task() {
        if (Events) {
            Events->Close();
        }
    }
};

struct Registry {
    std::mutex Lock;
    std::array<std::unique_ptr<Task>, Capacity> Tasks;  // guarded by Lock
    // Guarded by Lock; a place stays in use until its task is gone.
    std::array<bool, Capacity> InUse{};
    // Read without the lock; written by the place's job.
    std::array<std::atomic<std::int32_t>, Capacity> Received{};
    std::array<std::atomic<std::int32_t>, Capacity> Source{};
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

bool IsPlace(std::int32_t slot) { return slot > 0 && slot <= Capacity; }

}  // namespace

std::int32_t StartDownload(DownloadTask* task, const DownloadSettings* settings) {
    return StartDownload(task, settings, {UpdatePublicKey, AllowUnsignedUpdates, CertificateAuthorities, MinimumReleaseTimestamp});
}

std::int32_t StartDownload(DownloadTask* task, const DownloadSettings* settings, const DownloadTrust& trust) {
    if (task == nullptr || settings == nullptr) {
        ReportFault("a download was started without its task slot or its settings");
        return -1;
    }
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    if (*task != 0) {
        ReportFault("a download was started in a slot that already holds one");
        return -1;
    }
    std::int32_t place = 0;
    while (place < Capacity && registry.InUse[place]) {
        ++place;
    }
    if (place == Capacity) {
        ReportFault("more than " + std::to_string(Capacity) + " downloads at once");
        return -1;
    }

    auto events = std::make_shared<EventChannel>(settings->EventRoutine);
    std::optional<DownloadRequest> request = ReadRequest(*settings, trust);
    registry.InUse[place] = true;
    registry.Received[place].store(0);
    registry.Source[place].store(SourceNone);
    Task& entry = *(registry.Tasks[place] = std::make_unique<Task>(events));
    *task = place + 1;
    if (!request) {
        events->Post(Failed, FailureRefused);
        return -1;
    }
    entry.Job = std::make_unique<DownloadJob>(std::move(*request), std::move(events), registry.Received[place],
                                              registry.Source[place]);
    return 0;
}

std::int32_t GetReceivedBytes(const DownloadTask* task) {
    if (task == nullptr || !IsPlace(*task)) {
        return 0;
    }
    return TheRegistry().Received[*task - 1].load(std::memory_order_relaxed);
}

std::int32_t GetUpdateSource(const DownloadTask* task) {
    if (task == nullptr || !IsPlace(*task)) {
        return SourceNone;
    }
    return TheRegistry().Source[*task - 1].load(std::memory_order_relaxed);
}

void ReleaseDownloadTask(DownloadTask* task) {
    if (task == nullptr || *task == 0) {
        return;
    }
    const std::int32_t slot = std::exchange(*task, 0);
    if (!IsPlace(slot)) {
        ReportFault("released a download task that does not exist");
        return;
    }
    Registry& registry = TheRegistry();
    std::unique_ptr<Task> released;
    {
        std::lock_guard lock(registry.Lock);
        released = std::move(registry.Tasks[slot - 1]);
    }
    // Stopping may take a moment; the lock is not held meanwhile.
    released.reset();
    std::lock_guard lock(registry.Lock);
    registry.InUse[slot - 1] = false;
}
