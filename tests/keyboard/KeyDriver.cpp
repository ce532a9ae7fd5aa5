// The wizard as built, answering the keyboard test: each time the key F9
// reaches it, it writes the file "state" beside itself: which control has
// the focus, the current page and the download page's button place. A
// message loop that no longer takes keys answers nothing.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/Entry.h"
#include "platform/Runtime.h"
#include "tests/keyboard/KeyProbe.h"

namespace {

std::filesystem::path Folder;

// The table's short names of the controls.
std::string FocusLabel() {
    const std::string name = FocusedControlName();
    const struct {
        const char* Name;
        const char* Label;
    } labels[] = {{"删除按钮1", "back"}, {"删除按钮", "next"}, {"退出按钮", "exit"},
                  {"按钮1", "start"},   {"按钮2", "place"},   {"*", "window"}, {"", "none"}};
    for (const auto& label : labels) {
        if (name == label.Name) {
            return label.Label;
        }
    }
    return "other";
}

std::string ButtonPlace() {
    if (ReadProperty("按钮1", Property::Visible) == 1) {
        return "start";
    }
    const Text caption = ReadTextProperty("按钮2", Property::Caption);
    return std::string(caption.OrEmpty()) == "运行" ? "run" : "busy";
}

void WriteState() {
    const std::filesystem::path part = Folder / "state.part";
    {
        std::ofstream state(part, std::ios::binary | std::ios::trunc);
        state << "focus=" << FocusLabel() << "\npage=" << ReadProperty("选择夹1", Property::CurrentPage)
              << "\nplace=" << ButtonPlace() << "\n";
    }
    std::error_code error;
    std::filesystem::rename(part, Folder / "state", error);
}

void Entry() {
    const Text folder = GetBaseDirectory();
    Folder = std::filesystem::path(folder.OrEmpty());
    AnswerPingKey(WriteState);
    ProgramEntry();
}

}  // namespace

int main(int argc, char** argv) { return RunProgramEntry(argc, argv, Entry); }
