#pragma once

#include <QString>

namespace hunde::demo::detail {

// Writes a database under a temporary name and moves it over the target only once it is
// complete, so a failed run never leaves a half-written catalogue where the program looks.
class ReplacingFile final {
public:
    explicit ReplacingFile(QString targetPath);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    const QString &workingPath() const { return m_workingPath; }
    // Call after the database handle has been closed. Throws std::runtime_error.
    void commit();

private:
    QString m_targetPath;
    QString m_workingPath;
    bool m_committed = false;
};

} // namespace hunde::demo::detail
