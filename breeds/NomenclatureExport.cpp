#include "NomenclatureExport.h"

#include "data/Failure.h"
#include "data/Query.h"
#include "data/Value.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hunde {

namespace {

// Large enough that the cost per piece vanishes against the copying, small enough that memory stays flat however large
// the document is.
constexpr qint64 ChunkBytes = qint64(64) * 1024;

// No common file system takes a longer name (ext4: 255 bytes, NTFS: 255 UTF-16 units), so a name shortened in a
// message to this length hides nothing that could exist; and a gigantic FCI value cannot make a message so large that
// the dialog showing it stalls.
constexpr qsizetype LongestShownName = 255;

QString shownPath(const QString &path) {
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const QStringView name = QStringView(path).mid(nameStart);
    if (name.size() <= LongestShownName)
        return QDir::toNativeSeparators(path);
    qsizetype head = (LongestShownName - 1) / 2;
    qsizetype tail = head;
    // Never cut a character outside the basic plane in half.
    if (name[head - 1].isHighSurrogate())
        --head;
    if (name[name.size() - tail].isLowSurrogate())
        --tail;
    return QDir::toNativeSeparators(path.left(nameStart) + name.left(head).toString() + QChar(0x2026) +
                                    name.right(tail).toString());
}

Failure creationFailure(const QString &path, const QString &systemText) {
    return Failure(QStringLiteral("Unable to create file \"%1\": %2").arg(shownPath(path), systemText));
}

Failure writeFailure() {
    return Failure(QStringLiteral("Stream write error"));
}

#ifdef Q_OS_WIN

QString systemText(DWORD error) {
    wchar_t *buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // The system ends its texts with a line break, which has no place inside the message.
    const QString text = QString::fromWCharArray(buffer, int(length)).trimmed();
    LocalFree(buffer);
    return text.isEmpty() ? QStringLiteral("Error %1").arg(error) : text;
}

// Opened for nobody else (no sharing) while it is written, so no viewer reads a document that is only half there.
class ExportFile final {
public:
    explicit ExportFile(const QString &path)
        : m_path(QDir::toNativeSeparators(path)) {
        // A symbolic link or junction of that name is opened as itself, never followed, and then left as it is: no
        // export writes through it into a file elsewhere. Only a plain file is emptied, after that check, which is
        // why the file is not created "always" (that would empty whatever the name leads to before any check).
        m_handle = CreateFileW(reinterpret_cast<const wchar_t *>(m_path.utf16()), GENERIC_WRITE, 0, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE)
            throw creationFailure(path, systemText(GetLastError()));
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(m_handle, &information) ||
            (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            release();
            throw creationFailure(path, systemText(ERROR_ACCESS_DENIED));
        }
        FILE_END_OF_FILE_INFO empty{};
        if (!SetFileInformationByHandle(m_handle, FileEndOfFileInfo, &empty, sizeof empty)) {
            const DWORD error = GetLastError();
            release();
            throw creationFailure(path, systemText(error));
        }
    }
    ~ExportFile() { release(); }
    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;

    bool write(const char *data, qint64 size) {
        while (size > 0) {
            DWORD written = 0;
            if (!WriteFile(m_handle, data, DWORD(size), &written, nullptr) || written == 0)
                return false;
            data += written;
            size -= written;
        }
        return true;
    }
    bool close() { return release(); }
    void discard() {
        release();
        DeleteFileW(reinterpret_cast<const wchar_t *>(m_path.utf16()));
    }

private:
    bool release() {
        if (m_handle == INVALID_HANDLE_VALUE)
            return true;
        const bool closed = CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

    QString m_path;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

#else

QString systemText(int error) {
    // Documents are written on the window's thread alone; no other thread asks for a system error's text.
    return QString::fromLocal8Bit(std::strerror(error)); // NOLINT(concurrency-mt-unsafe)
}

class ExportFile final {
public:
    explicit ExportFile(const QString &path)
        : m_path(QFile::encodeName(path)) {
        // Without a reader, a FIFO of that name would block the open, and the whole window with it; not blocking
        // makes it fail instead. Regular files and devices ignore the flag.
        //
        // Installed for several users, "temp" is shared like /tmp, where anyone may put a file or a link under the
        // name that the next export will use. A link is not followed, so no export writes through it into a file
        // elsewhere; and a file that belongs to someone else is left as it is, checked before it is emptied, so no
        // user replaces another's document.
        do
            m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666);
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            throw creationFailure(path, systemText(errno));
        struct stat status {};
        if (::fstat(m_fd, &status) != 0 || status.st_uid != ::geteuid()) {
            release();
            throw creationFailure(path, systemText(EACCES));
        }
        if (S_ISREG(status.st_mode) && ::ftruncate(m_fd, 0) != 0) {
            const int error = errno;
            release();
            throw creationFailure(path, systemText(error));
        }
        // Writes, though, wait as usual.
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    ~ExportFile() { release(); }
    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;

    bool write(const char *data, qint64 size) {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size_t(size));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= written;
        }
        return true;
    }
    // Some file systems report that the last bytes could not be stored only when the file is closed.
    bool close() { return release(); }
    void discard() {
        release();
        ::unlink(m_path.constData());
    }

private:
    bool release() {
        if (m_fd < 0)
            return true;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        return closed;
    }

    QByteArray m_path;
    int m_fd = -1;
};

#endif

QString exportPath(const QString &programFolder, const QString &fciText) {
    QString folder = QDir::fromNativeSeparators(programFolder);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("temp/Nomenklatur_FCI_") + safeFileNamePart(fciText) + QStringLiteral(".pdf");
}

void copyDocument(QIODevice &document, ExportFile &file) {
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = document.read(chunk.data(), ChunkBytes);
        // The document streams of the data layer fail only in the engine, and carry its text for the failure.
        if (got < 0)
            throw Failure(QStringLiteral("SQL Error: %1").arg(document.errorString()));
        if (got == 0)
            return;
        if (!file.write(chunk.constData(), got))
            throw writeFailure();
    }
}

} // namespace

QString safeFileNamePart(const QString &text) {
    static constexpr QStringView forbidden = u"/\\<>:\"|?*";
    QString safe = text;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f);
        if (control || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    return safe;
}

QString exportNomenclature(const Query &query, const QString &programFolder) {
    // Both columns first: a missing one must stop the action before anything is created.
    const Field fci = query.fieldByName(QStringLiteral("FCI"));
    const Field nomen = query.fieldByName(QStringLiteral("Nomen"));

    QString path = exportPath(programFolder, contentText(fci.type.kind, query.value(fci)));
    ExportFile file(path);
    try {
        // No current row: no stream, or an empty one; either way an empty file.
        if (const std::unique_ptr<QIODevice> document = query.openStream(nomen))
            copyDocument(*document, file);
        if (!file.close())
            throw writeFailure();
    } catch (...) {
        // A truncated document would only be opened later by someone who takes it for the whole one.
        file.discard();
        throw;
    }
    return path;
}

} // namespace hunde
