#include "ReplacingFile.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace hunde::demo::detail {

namespace {

// A crashed earlier run may have left a rollback journal that SQLite would replay into the new file.
void removeCompanions(const QString &path) {
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

void removeWithCompanions(const QString &path) {
    QFile::remove(path);
    removeCompanions(path);
}

} // namespace

ReplacingFile::ReplacingFile(QString targetPath)
    : m_targetPath(std::move(targetPath))
    , m_workingPath(m_targetPath + QStringLiteral(".partial")) {
    removeWithCompanions(m_workingPath);
}

ReplacingFile::~ReplacingFile() {
    if (!m_committed)
        removeWithCompanions(m_workingPath);
}

void ReplacingFile::commit() {
    removeCompanions(m_targetPath);
    // QFile::rename refuses an existing target, and deleting it first would lose the old catalogue if the move then
    // failed; std::filesystem::rename replaces the target in one step, so readers see either the old or the new file.
    std::error_code error;
    std::filesystem::rename(QFileInfo(m_workingPath).filesystemFilePath(), QFileInfo(m_targetPath).filesystemFilePath(),
                            error);
    if (error)
        throw std::runtime_error("cannot move the finished database to " + m_targetPath.toStdString() + ": " +
                                 error.message());
    m_committed = true;
}

} // namespace hunde::demo::detail
