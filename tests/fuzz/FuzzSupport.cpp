#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace {

// Discovery code logs freely; millions of runs would drown the fuzzer's own
// output and slow it down. A fatal message (a failed Q_ASSERT included) must
// still end the run, so that libFuzzer records the input.
void quietMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg)
        return;
    std::fprintf(stderr, "qFatal: %s (%s:%d)\n", qPrintable(message), context.file ? context.file : "?",
                 context.line);
    std::abort();
}

} // namespace

namespace Fuzz {

void fail(const char *file, int line, const char *condition)
{
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

} // namespace Fuzz

// Called once by libFuzzer before the first input. Settings-backed values
// (default accounts, the HTTP time-out) read through QSettings,
// which wants an application identity; test mode keeps them away from a
// developer's real configuration. Some readers (image plugins) also need the
// application object itself.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietMessages);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("VextraFuzz"));
    QCoreApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit((*argv)[0])).fileName());
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app)
    return 0;
}
