/*
 * Keeps one process-wide table from control names to their kinds and objects; a name remembered
 * again replaces its earlier entry.
 */
#include "platform/qt/ControlRegistry.h"

#include <QHash>
#include <QPointer>

namespace {

struct Entry {
    ControlKind Kind;
    QPointer<QObject> Object;
};

QHash<QString, Entry>& Controls() {
    static QHash<QString, Entry> controls;
    return controls;
}

}  // namespace

void RememberControl(const QString& name, ControlKind kind, QObject* object) {
    Controls().insert(name, Entry{kind, object});
}

void ForgetControls() { Controls().clear(); }

std::optional<Control> LookUpControl(const QString& name) {
    const auto found = Controls().constFind(name);
    // The QPointer turns null once its object is deleted, so an entry left behind counts as not
    // found.
    if (found == Controls().constEnd() || found->Object.isNull()) {
        return std::nullopt;
    }
    return Control{found->Kind, found->Object.data()};
}
