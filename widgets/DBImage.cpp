#include "DBImage.h"

#include "CurrentRowBinding.h"
#include "data/Guard.h"
#include "data/Picture.h"
#include "data/Query.h"
#include "data/Value.h"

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

    auto drop = [this] {
        if (!m_picture.isNull()) {
            m_picture = QImage();
            m_pictureBytes.clear();
            m_scaled = QPixmap();
            update();
        }
    };
    if (!field || row < 0) {
        drop();
        return;
    }
    Value value;
    try {
        value = m_query->value(*field);
    } catch (...) {
        drop();
        throw;
    }
    const QByteArray bytes = value.toBytes();
    // Typing a filter mostly keeps the same breed first: the same bytes need no second decoding.
    if (!m_picture.isNull() && !value.isNull() && bytes == m_pictureBytes)
        return;
    drop();
    if (value.isNull())
        return;
    DecodedPicture decoded = decodePicture(bytes);
    if (!decoded.failure.isEmpty()) {
        reportFailureLater(decoded.failure);
        return;
    }
    m_picture = std::move(decoded.image);
    m_pictureBytes = bytes;
    update();
}

void DBImage::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    if (m_picture.isNull())
        return;
    const QRect area = contentsRect();
    const QSize size = fittedPictureSize(m_picture.size(), area.size());
    if (size.isEmpty())
        return;
    // Scaled for the device's pixels, so the picture stays sharp on screens that scale the window.
    const qreal ratio = devicePixelRatioF();
    const QSize devicePixels = (QSizeF(size) * ratio).toSize();
    if (m_scaled.isNull() || m_scaled.size() != devicePixels || m_scaled.devicePixelRatio() != ratio) {
        m_scaled = QPixmap::fromImage(m_picture.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(QRect(area.topLeft(), size), m_scaled);
}

} // namespace hunde
