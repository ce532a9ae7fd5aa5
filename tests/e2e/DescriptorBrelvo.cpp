// A Brelvo for the end-to-end tests that notes the descriptors it was
// started with, as numbers on one line, in the file "descriptors" beside
// itself, and ends.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main() {
    std::vector<int> open;
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) {
        return 1;
    }
    const int own = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            std::atoi(name.c_str()) != own) {
            open.push_back(std::atoi(name.c_str()));
        }
    }
    closedir(listing);
    std::sort(open.begin(), open.end());
    std::string line;
    for (const int descriptor : open) {
        line += (line.empty() ? "" : " ") + std::to_string(descriptor);
    }
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::filesystem::path part = folder / "descriptors.part";
    std::FILE* file = std::fopen(part.c_str(), "w");
    if (file == nullptr || std::fprintf(file, "%s\n", line.c_str()) < 0 || std::fclose(file) != 0) {
        return 1;
    }
    std::filesystem::rename(part, folder / "descriptors");
    return 0;
}
