#include "nukFuzzSupport.h"

#include "nukCrashReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace nukfuzz {

namespace {

QCoreApplication *makeCoreApplication(int &argc, char **argv)
{
    return new QCoreApplication(argc, argv);
}

} // namespace

const QString &SetupWith(QCoreApplication *(*aMake)(int &argc, char **argv))
{
    static const QString folder = [aMake] {
        // Lives until the run ends, and takes the crash log and whatever a
        // reader leaves in the user's folders with it.
        static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nukfuzz-XXXXXX"));
        if (!dir.isValid()) {
            std::fprintf(stderr, "nukfuzz: no temporary folder\n");
            std::abort();
        }
        const QByteArray home = QFile::encodeName(dir.path());
        const auto set = [&home](const char *name, const char *below) {
            const QByteArray path = home + below;
            QDir().mkpath(QFile::decodeName(path));
            ::setenv(name, path.constData(), 1);
        };
        set("HOME", "");
        set("XDG_CONFIG_HOME", "/.config");
        set("XDG_DATA_HOME", "/.local/share");
        set("XDG_CACHE_HOME", "/.cache");
        set("XDG_RUNTIME_DIR", "/run");
        // The runtime folder is the user's alone, or Qt says so on every run.
        QFile::setPermissions(QFile::decodeName(home + "/run"), QFileDevice::ReadOwner
                                                                    | QFileDevice::WriteOwner
                                                                    | QFileDevice::ExeOwner);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        nukCrashReport::SetLogFilePath(dir.filePath(QStringLiteral("crash.log")));
        // Kept to the end on purpose: objects of the readers may outlive any
        // scope of ours, up to the static destructors.
        static int argc = 1;
        static char name[] = "nukfuzz";
        static char *argv[] = {name, nullptr};
        static QCoreApplication *app = aMake(argc, argv);
        (void)app;
        return dir.path();
    }();
    return folder;
}

const QString &Setup()
{
    return SetupWith(&makeCoreApplication);
}

QByteArray Bytes(const std::uint8_t *aData, std::size_t aSize)
{
    return QByteArray(reinterpret_cast<const char *>(aData), qsizetype(aSize));
}

void Check(bool aHolds, const char *aProperty)
{
    if (aHolds)
        return;
    std::fprintf(stderr, "nukfuzz: property broken: %s\n", aProperty);
    std::abort();
}

TSplit SplitByFirstByte(const QByteArray &aInput, int aLimit)
{
    if (aInput.isEmpty())
        return {};
    const qsizetype head
        = std::min<qsizetype>((uchar(aInput.at(0)) & 0x7F) % (aLimit + 1), aInput.size() - 1);
    return {aInput.mid(1, head), aInput.mid(1 + head)};
}

} // namespace nukfuzz
