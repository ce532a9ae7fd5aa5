/*
 * Queues a callable to run later on the application object's thread, even when called from that
 * thread; without an application the work is dropped.
 */
#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <utility>

#include "platform/Runtime.h"

void PostToUserInterfaceThread(std::function<void()> work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        std::fputs("brelvo-upgrade: no user-interface thread to deliver to\n", stderr);
        return;
    }
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}
