#include "platform/runtime/ProgramPlace.h"

ProgramPlace PlaceProgram(const std::filesystem::path& baseFolder, const std::filesystem::path& name, bool absolute) {
    // Joined as text, not appended: a name with a root of its own ("\name"
    // on Windows) still lies in the base folder.
    const std::filesystem::path program =
        absolute ? name
                           : std::filesystem::path(baseFolder.native() + std::filesystem::path::preferred_separator +
                                                   name.native());
    return {program, program.parent_path()};
}
