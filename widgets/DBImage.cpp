#include "DBImage.h"

#include "CurrentRowBinding.h"
#include "data/BlobStream.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "data/Sqlite.h"
#include "data/StoredBlob.h"
#include "data/Value.h"
#include "pictures/Picture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMutex>
#include <QPainter>

namespace hunde {

DBImage::DBImage(QWidget *parent)
    : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    // Only the picture is painted; the panel shows through the rest.
    setAutoFillBackground(false);
    m_decoder.setMaxThreadCount(1);
}

void DBImage::setDataSource(DataSource *source) {
    m_source = source;
    m_query = bindToCurrentRow(this, m_query, source, [this](bool valuesChanged) { loadPicture(valuesChanged); });
}

void DBImage::setDataField(const QString &fieldName) {
    m_fieldName = fieldName;
    guarded([&] { loadPicture(true); });
}

void DBImage::loadPicture(bool evenIfShown) {
    const bool closed = m_query && !m_query->isOpen();
    std::optional<Field> field;
    if (m_query && m_query->isOpen())
        field = m_query->findField(m_fieldName);
    const int row = field ? m_query->currentRow() : -1;
    const std::pair<quint64, int> shown{field ? field->result : 0, row};
    // An open announces itself as a new result, a new current row and a new state; a failing picture is read and
    // reported once for all three.
    if (!evenIfShown && m_shownRow == shown)
        return;
    m_shownRow = shown;

    if (closed) {
        if (!m_closed) {
            m_closed = true;
            // The view is transparent: drawing it again draws the panel beneath it again, which is wasted when no
            // picture was shown, and a closed view shows none either.
            if (!m_picture.isNull() || m_pending)
                update();
        }
        return;
    }
    if (!field || row < 0) {
        drop();
        return;
    }
    // A blob in the file is known by where it lies, at a cost that does not grow with it; any other value is read.
    std::optional<Query::StoredBlob> stored;
    QByteArray bytes;
    try {
        stored = m_query->storedBlob(*field);
        if (!stored) {
            const Value value = m_query->value(*field);
            bytes = value.isNull() ? QByteArray() : value.toBytes();
        }
    } catch (...) {
        drop();
        throw;
    }
    // Found gone a moment ago in the same state of the file: the row is left empty rather than tried again and again.
    const bool empty = stored ? stored->size == 0 || stored == m_unreadable : bytes.isEmpty();
    // Typing a filter mostly keeps the same breed first: the same picture needs no second decoding.
    if (!empty && (stored ? stored == m_storedPicture : !m_storedPicture && bytes == m_pictureBytes)) {
        if (m_closed) {
            m_closed = false;
            update();
            // Still to be decoded: a blob cannot be read while the query was closed.
            if (m_pending)
                decodeLater();
        }
        return;
    }
    drop();
    if (empty)
        return;
    m_storedPicture = stored;
    m_pictureBytes = bytes;
    m_pending = true;
    decodeLater();
}

void DBImage::drop() {
    const bool wasShown = !m_picture.isNull() && !m_closed;
    cancelDecoding();
    m_storedPicture.reset();
    m_pictureBytes.clear();
    m_pending = false;
    m_closed = false;
    m_picture = QImage();
    m_pictureSize = QSize();
    m_scaled = QPixmap();
    if (wasShown)
        update();
}

namespace {

// Carries a decoding request through the event queue behind what a window's paint has set off.
class DecodeEvent final : public QEvent {
public:
    DecodeEvent(quint64 forRequest, int hopsLeft)
        : QEvent(type())
        , request(forRequest)
        , hops(hopsLeft) {}
    static Type type() {
        static const Type registered = Type(registerEventType());
        return registered;
    }
    const quint64 request;
    const int hops;
};

} // namespace

// Key presses that arrive together are all handled before a queued call runs, so holding an arrow key decodes only
// the row it stops on instead of every row on the way.
void DBImage::decodeLater() {
    const quint64 request = ++m_decodeRequest;
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            // A view about to be drawn for the first time waits for that frame: a window opens with what it lists
            // before a picture is decoded.
            if (request == m_decodeRequest && m_pending && !(isVisible() && !m_painted))
                guarded([this] { decodeNow(); });
        },
        Qt::QueuedConnection);
}

// Repaints are posted at low priority, and what the first frame set off (the count beside a list follows the list's
// first paint) posts its own repaint only when it runs: two low-priority rounds let that be drawn first.
void DBImage::decodeAfterFirstFrame() {
    QCoreApplication::postEvent(this, new DecodeEvent(++m_decodeRequest, 2), Qt::LowEventPriority);
}

bool DBImage::event(QEvent *event) {
    if (event->type() != DecodeEvent::type())
        return QFrame::event(event);
    const auto *decode = static_cast<DecodeEvent *>(event);
    if (decode->request != m_decodeRequest || !m_pending)
        return true;
    if (decode->hops > 1)
        QCoreApplication::postEvent(this, new DecodeEvent(decode->request, decode->hops - 1), Qt::LowEventPriority);
    else
        guarded([this] { decodeNow(); });
    return true;
}

namespace {

// Hands a stored value to a decoder and stops it once its row is left: an end of data, which every decoder handles,
// stops it at its next read without its knowing. A read that fails in the engine is an end of data as well, never a
// size; the stream beneath remembers the failure.
class DecodingDevice : public QIODevice {
public:
    DecodingDevice(QIODevice &value, const std::atomic<bool> &rowLeft)
        : m_value(value)
        , m_rowLeft(rowLeft) {
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_value.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_value.seek(pos); }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        if (m_rowLeft)
            return 0;
        if (DBImage::beforeRead)
            DBImage::beforeRead(pos(), size(), m_rowLeft);
        if (m_rowLeft)
            return 0;
        return qMax<qint64>(m_value.read(data, maxSize), 0);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_value;
    const std::atomic<bool> &m_rowLeft;
};

} // namespace

// What a decoding is given, and what it finds: the thread that runs it sees nothing else of the view.
struct DBImage::Decoding {
    std::atomic<bool> rowLeft = false;
    Connection::OpenedFile file; // the file the query reads, as the engine has it open
    std::optional<Query::StoredBlob> blob;
    QByteArray bytes; // when blob is empty
    QSize view;
    qreal ratio = 1;
    bool again = false; // the picture shown, for a view that grew
    // The decoding connection while it reads, for the row left to interrupt.
    QMutex readingLock;
    sqlite3 *reading = nullptr;

    std::optional<DecodedPicture> picture; // empty when the row no longer holds the blob
    QString readFailure;                   // the engine's, when the file could not be read
    bool otherFile = false; // the file under the query's name is no longer the one it reads, or is out of reach
};

namespace {

// The decoding connection, open to interruption for as long as it reads: a row left ends its statement at once,
// through the interruption or, if that came before the statement started, at its next progress check.
class InterruptibleRead final {
    Q_DISABLE_COPY_MOVE(InterruptibleRead)
public:
    InterruptibleRead(sqlite3 *db, std::atomic<bool> &rowLeft, QMutex &lock, sqlite3 *&reading)
        : m_lock(lock)
        , m_reading(reading) {
        sqlite3_progress_handler(
            db, 1000, [](void *left) { return static_cast<std::atomic<bool> *>(left)->load() ? 1 : 0; }, &rowLeft);
        const QMutexLocker locker(&m_lock);
        m_reading = db;
    }
    ~InterruptibleRead() {
        const QMutexLocker locker(&m_lock);
        m_reading = nullptr;
    }

private:
    QMutex &m_lock;
    sqlite3 *&m_reading;
};

// Bytes lent to the decoder, which is stopped through the device as when it reads a blob.
DecodedPicture decodeHeld(QByteArrayView bytes, const std::atomic<bool> &rowLeft, QSize view, qreal ratio) {
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(bytes.data(), bytes.size()));
    buffer.open(QIODevice::ReadOnly);
    DecodingDevice device(buffer, rowLeft);
    return decodePicture(device, view, ratio);
}

} // namespace

// Runs on the decoding thread, on a connection of its own to the very file the query reads. The value is read only
// for the decoding and released before the result is handed back: an open blob or a statement still stepped keeps
// the file read-locked against writers.
void DBImage::decodeStored(Decoding &decoding) noexcept {
    try {
        sqlite3 *opened = nullptr;
        const int rc = sqlite3_open_v2(decoding.file.name.toUtf8().constData(), &opened, SQLITE_OPEN_READONLY, nullptr);
        const sqlite::DatabasePtr db(opened);
        // Another file copied over the name, the file gone, or out of reach since the query opened it: its picture
        // is read as the list reads it.
        if (rc != SQLITE_OK || Connection::fileIdAt(decoding.file.name) != decoding.file.id) {
            decoding.otherFile = true;
            return;
        }
        const InterruptibleRead interruptible(db.get(), decoding.rowLeft, decoding.readingLock, decoding.reading);
        if (decoding.rowLeft)
            return;
        if (std::unique_ptr<BlobStream> stream = openStoredBlob(db.get(), *decoding.blob)) {
            DecodingDevice device(*stream, decoding.rowLeft);
            DecodedPicture picture = decodePicture(device, decoding.view, decoding.ratio);
            if (const int failure = stream->failure(); failure != SQLITE_OK)
                throw sqlite::error(failure);
            decoding.picture = std::move(picture);
            return;
        }
        if (DBImage::beforeWholeRead)
            DBImage::beforeWholeRead(db.get(), decoding.rowLeft);
        // Held as the engine hands it out, and decoded from there: the value is in memory once.
        if (const std::optional<WholeValue> value = readWholeValue(db.get(), *decoding.blob))
            decoding.picture = decodeHeld(value->bytes, decoding.rowLeft, decoding.view, decoding.ratio);
    } catch (const std::exception &e) {
        decoding.picture.reset();
        decoding.readFailure = QString::fromUtf8(e.what());
    } catch (...) {
        decoding.picture.reset();
        decoding.readFailure = QStringLiteral("Unknown failure");
    }
}

void DBImage::startDecoding(QSize view, qreal ratio, bool again, bool throughQuery) {
    auto decoding = std::make_shared<Decoding>();
    decoding->file = m_query->connection()->openedFile();
    decoding->blob = m_storedPicture;
    decoding->bytes = m_pictureBytes;
    if (decoding->blob && (throughQuery || decoding->file.name.isEmpty() || !decoding->file.id)) {
        // No other connection reaches this very file (it is in memory or temporary, or its name names another file
        // now): read as the list reads it, on this thread. Rare enough to hold the window that once.
        const std::optional<Field> field = m_query->findField(m_fieldName);
        const Value value = field ? m_query->value(*field) : Value();
        decoding->blob.reset();
        decoding->bytes = value.isNull() ? QByteArray() : value.toBytes();
    }
    decoding->view = view;
    decoding->ratio = ratio;
    decoding->again = again;
    m_decoding = decoding;
    if (decodingStarted)
        decodingStarted();
    m_decoder.start([this, decoding] {
        if (decoding->rowLeft)
            return;
        if (decoding->blob)
            decodeStored(*decoding);
        else
            decoding->picture = decodeHeld(decoding->bytes, decoding->rowLeft, decoding->view, decoding->ratio);
        // Handed back through the event loop; dropped with the view, which waits for this thread before it goes.
        QMetaObject::invokeMethod(
            this, [this, decoding] { guarded([&] { decoded(decoding); }); }, Qt::QueuedConnection);
    });
}

void DBImage::cancelDecoding() {
    if (m_decoding) {
        m_decoding->rowLeft = true;
        const QMutexLocker lock(&m_decoding->readingLock);
        if (m_decoding->reading)
            sqlite3_interrupt(m_decoding->reading);
    }
    m_decoding.reset();
}

bool DBImage::decodingUnderWay() const {
    return m_decoder.activeThreadCount() > 0;
}

DBImage::~DBImage() {
    cancelDecoding();
    m_decoder.waitForDone();
}

void DBImage::decodeNow() {
    // A blob cannot be read while the query is closed; coming back to the same picture decodes it then.
    if (m_closed && m_storedPicture)
        return;
    m_pending = false;
    if (!m_query || !m_query->connection())
        return;
    startDecoding(contentsRect().size(), devicePixelRatioF(), false, false);
}

void DBImage::decoded(const std::shared_ptr<Decoding> &decoding) {
    // Only the current row's picture is shown, and only its failures are reported.
    if (decoding != m_decoding)
        return;
    m_decoding.reset();
    if (decoding->otherFile) {
        startDecoding(decoding->view, decoding->ratio, decoding->again, true);
        return;
    }
    if (decoding->again) {
        // A larger copy of the picture shown, when it could still be read; otherwise the copy at hand is enlarged.
        if (decoding->picture && decoding->picture->failure.isEmpty() && !decoding->picture->image.isNull()) {
            m_picture = std::move(decoding->picture->image);
            m_scaled = QPixmap();
            update();
        }
        return;
    }
    if (!decoding->readFailure.isEmpty()) {
        // Forgotten, so that coming back to the row reads it again.
        m_storedPicture.reset();
        m_pictureBytes.clear();
        throw Failure(decoding->readFailure);
    }
    if (!decoding->picture) {
        // The row no longer holds what it held when it became current: what it holds now is shown, if anything.
        m_unreadable = std::exchange(m_storedPicture, std::nullopt);
        loadPicture(true);
        return;
    }
    DecodedPicture &picture = *decoding->picture;
    if (!picture.failure.isEmpty()) {
        // Forgotten, so that coming back to the row tries again.
        m_storedPicture.reset();
        m_pictureBytes.clear();
        reportFailureLater(picture.failure);
        return;
    }
    m_picture = std::move(picture.image);
    m_pictureSize = m_picture.isNull() ? QSize() : picture.size;
    m_scaled = QPixmap();
    if (!m_picture.isNull())
        update();
}

void DBImage::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    const bool firstFrame = !std::exchange(m_painted, true);
    if (m_closed)
        return;
    // Painted before the queued decoding came round: the picture is wanted now, unless this is the window's first
    // frame, which the view joins empty.
    if (m_pending && firstFrame)
        decodeAfterFirstFrame();
    else if (m_pending)
        guarded([this] { decodeNow(); });
    if (m_picture.isNull())
        return;
    const QRect area = contentsRect();
    const QSize size = fittedPictureSize(m_pictureSize, area.size());
    if (size.isEmpty())
        return;
    // Scaled for the device's pixels, so the picture stays sharp on screens that scale the window.
    const qreal ratio = devicePixelRatioF();
    const QSize devicePixels = (QSizeF(size) * ratio).toSize();
    if (m_scaled.isNull() || m_scaled.size() != devicePixels || m_scaled.devicePixelRatio() != ratio) {
        // The view grew beyond what was decoded: decoded again for the new size, rather than enlarging a smaller
        // copy. When it shrinks, the copy at hand is scaled down; it is never larger than the screen.
        const bool decodedSmaller = m_picture.width() < m_pictureSize.width();
        if (decodedSmaller &&
            (devicePixels.width() > m_picture.width() || devicePixels.height() > m_picture.height())) {
            // Only while the query still stands on the picture shown; meanwhile, or otherwise, the copy at hand is
            // enlarged.
            guarded([&] {
                const std::optional<Field> field =
                    m_query && m_query->isOpen() ? m_query->findField(m_fieldName) : std::optional<Field>();
                const bool same = field && (m_storedPicture ? m_query->storedBlob(*field) == m_storedPicture
                                                            : !m_pictureBytes.isEmpty());
                if (same && !m_decoding && m_query->connection())
                    startDecoding(area.size(), ratio, true, false);
            });
        }
        const QImage drawn = m_picture.size() == devicePixels
                                 ? m_picture
                                 : m_picture.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaled = QPixmap::fromImage(drawn);
        m_scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(QRect(area.topLeft(), size), m_scaled);
}

} // namespace hunde
