#include "DBImage.h"

#include "CurrentRowBinding.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "data/Value.h"
#include "pictures/Picture.h"

#include <QCoreApplication>
#include <QPainter>

namespace hunde {

DBImage::DBImage(QWidget *parent)
    : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    // Only the picture is painted; the panel shows through the rest.
    setAutoFillBackground(false);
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
    const bool empty = stored ? stored->size == 0 : bytes.isEmpty();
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

// A stored blob is read only while the query still stands on it, and let go before returning: an open blob keeps the
// file read-locked against writers. Empty when the query no longer stands on it.
std::optional<DecodedPicture> DBImage::decode(QSize view, qreal ratio) {
    if (!m_storedPicture)
        return decodePicture(m_pictureBytes, view, ratio);
    const std::optional<Field> field =
        m_query && m_query->isOpen() ? m_query->findField(m_fieldName) : std::optional<Field>();
    const std::unique_ptr<QIODevice> stream = field ? m_query->openBlob(*field, *m_storedPicture) : nullptr;
    if (stream)
        return decodePicture(*stream, view, ratio);
    // Not every blob can be read piece by piece (one a column computes is made only when it is read): while the row
    // still holds the same one, its value is read whole, as any other value is.
    if (field && m_query->storedBlob(*field) == m_storedPicture)
        return decodePicture(m_query->value(*field).toBytes(), view, ratio);
    return std::nullopt;
}

void DBImage::decodeNow() {
    // A blob cannot be read while the query is closed; coming back to the same picture decodes it then.
    if (m_closed && m_storedPicture)
        return;
    m_pending = false;
    std::optional<DecodedPicture> decoded;
    try {
        decoded = decode(contentsRect().size(), devicePixelRatioF());
    } catch (...) {
        // Forgotten, so that coming back to the row reads it again.
        m_storedPicture.reset();
        throw;
    }
    if (!decoded) {
        // The file was written since the row became current: the row's value now is what is shown.
        loadPicture(true);
        return;
    }
    if (!decoded->failure.isEmpty()) {
        // Forgotten, so that coming back to the row tries again.
        m_storedPicture.reset();
        m_pictureBytes.clear();
        reportFailureLater(decoded->failure);
        return;
    }
    m_picture = std::move(decoded->image);
    m_pictureSize = m_picture.isNull() ? QSize() : decoded->size;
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
            // Only while the query still stands on the picture shown; otherwise the copy at hand is enlarged.
            std::optional<DecodedPicture> decoded;
            guarded([&] { decoded = decode(area.size(), ratio); });
            if (decoded && !decoded->image.isNull())
                m_picture = std::move(decoded->image);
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
