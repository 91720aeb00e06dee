#pragma once

// A random-access device over bytes that fails from a chosen offset on, as a blob on a damaged page does: a read that
// reaches the offset returns what lies before it and then, on the next call, either an error (-1) or nothing at all
// while the device still claims its whole size. Seeks succeed; a seek to the offset or beyond fails when asked.

#include <QByteArray>
#include <QIODevice>

#include <algorithm>

namespace testsupport {

class FailingDevice final : public QIODevice {
public:
    enum class Failure {
        Error,     // read returns -1
        EndsEarly, // read returns 0 although size() says there is more
    };

    FailingDevice(QByteArray bytes, qint64 failAt, Failure failure = Failure::Error, bool seekFails = false)
        : m_bytes(std::move(bytes))
        , m_failAt(failAt)
        , m_failure(failure)
        , m_seekFails(seekFails) {
        // Unbuffered: every read of the reader reaches readData, at the position it asked for.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64 pos) override {
        if (m_seekFails && pos >= m_failAt) {
            m_failed = true;
            return false;
        }
        return QIODevice::seek(pos);
    }
    // Whether a read or seek reached the failing offset.
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 at = pos();
        if (at >= m_failAt) {
            m_failed = true;
            return m_failure == Failure::Error ? -1 : 0;
        }
        const qint64 count = std::min({maxSize, m_failAt - at, qint64(m_bytes.size()) - at});
        if (count <= 0)
            return 0;
        std::copy_n(m_bytes.constData() + at, count, data);
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_failAt;
    Failure m_failure;
    bool m_seekFails;
    bool m_failed = false;
};

} // namespace testsupport
