#include "CatalogueFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace hunde {

namespace {

// Copied under a temporary name and renamed when complete: a start that is cut short leaves no half catalogue that
// the next start would take for the user's own.
QString copyWhole(const QString &from, const QString &to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("Unable to open file \"%1\": %2")
            .arg(QDir::toNativeSeparators(from), source.errorString());
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return QStringLiteral("Unable to create file \"%1\": %2")
            .arg(QDir::toNativeSeparators(to), target.errorString());
    QByteArray chunk(qsizetype(64) * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(chunk.data(), chunk.size());
        if (got < 0)
            return QStringLiteral("Unable to read file \"%1\": %2")
                .arg(QDir::toNativeSeparators(from), source.errorString());
        if (got == 0)
            break;
        if (target.write(chunk.constData(), got) != got)
            return QStringLiteral("Stream write error");
    }
    if (!target.commit())
        return QStringLiteral("Unable to create file \"%1\": %2")
            .arg(QDir::toNativeSeparators(to), target.errorString());
    return {};
}

} // namespace

QString userCatalogueFolder() {
    return QDir::home().filePath(QStringLiteral("Hunde ZUBK"));
}

QString enterCatalogueFolder(const QString &folder, const QString &demoFolder) {
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return QStringLiteral("Unable to create folder \"%1\"").arg(QDir::toNativeSeparators(folder));
    const QString catalogue = dir.filePath(QStringLiteral("hunde.db"));
    const QString demoCatalogue = QDir(demoFolder).filePath(QStringLiteral("hunde.db"));
    // A link or folder of that name counts as the user's: only a name that is free gets the demo.
    if (!QFileInfo(catalogue).exists() && !QFileInfo(catalogue).isSymLink() && QFileInfo(demoCatalogue).isFile()) {
        const QString registers = dir.filePath(QStringLiteral("daten.db"));
        const QString demoRegisters = QDir(demoFolder).filePath(QStringLiteral("daten.db"));
        // The registers first: once "hunde.db" is there, no later start puts the demo in again.
        if (!QFileInfo(registers).exists() && !QFileInfo(registers).isSymLink() && QFileInfo(demoRegisters).isFile()) {
            if (QString failure = copyWhole(demoRegisters, registers); !failure.isEmpty())
                return failure;
        }
        if (QString failure = copyWhole(demoCatalogue, catalogue); !failure.isEmpty())
            return failure;
    }
    if (!QDir::setCurrent(folder))
        return QStringLiteral("Unable to enter folder \"%1\"").arg(QDir::toNativeSeparators(folder));
    return {};
}

} // namespace hunde
