#pragma once

#include "data/DataSource.h"
#include "data/Query.h"
#include "pictures/Picture.h"

#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace hunde {

// A read-only picture view bound to one field of a query. A row's picture is decoded once, soon after the row becomes
// current, at the size it is drawn: from the top-left corner at the largest size that fits with its proportions kept;
// the rest of the view is left to whatever lies behind it. When rows change faster than pictures decode, only the
// row that is current when decoding starts is decoded, and the view stays empty until its picture is ready. A picture
// whose header names a format its data do not have is reported as a failure; anything else that does not decode
// simply shows nothing. A stored picture is known again by where it lies and the file's state, without reading it,
// and is read only while its row is still the row shown (data/StoredBlob.h): a blob piece by piece while it decodes,
// never held whole; a value the engine hands out only whole (a view's column, a table WITHOUT ROWID, a computed
// column) once, and decoded where the engine holds it. A stored value that cannot be read because of the file is
// reported as the engine's failure.
//
// Decoding runs on a thread of the view's own, so a large picture never holds the window, neither while it is read
// nor while it is decoded: that thread reads through a read-only connection of its own to the very file the query's
// connection has open, never through the query's, and touches no widget. Where no other connection reaches that file
// (an in-memory or temporary database, another file copied over its name) the value is read through the query on the
// window's thread instead, and only decoded beside it. Leaving a row interrupts the reading of its picture and stops
// its decoding at the next read, whatever the value came from; a picture or failure that arrives for a row already
// left is dropped.
class DBImage : public QFrame {
    Q_OBJECT
public:
    explicit DBImage(QWidget *parent = nullptr);
    // Waits for a decoding under way, whose reading is interrupted and whose decoding stops at its next read.
    ~DBImage() override;

    // For tests: called on the decoding thread before each read of a stored picture, with where the read starts, the
    // value's length and whether its row was left (the read then ends the decoding); null in the program.
    static inline void (*beforeRead)(qint64 offset, qint64 size, const std::atomic<bool> &rowLeft) = nullptr;
    // For tests: called on the decoding thread before a value that cannot be read piece by piece is read whole through
    // `reading`, the decoding connection, which stays open until that read and its decoding are over.
    static inline void (*beforeWholeRead)(sqlite3 *reading, const std::atomic<bool> &rowLeft) = nullptr;
    // For tests: called on the window's thread for each decoding handed to the decoding thread.
    static inline void (*decodingStarted)() = nullptr;
    // For tests: a decoding runs on the view's thread.
    bool decodingUnderWay() const;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    // Looked up by name in every result, so the view follows the column across re-runs of the query.
    void setDataField(const QString &fieldName);
    QString dataField() const { return m_fieldName; }

    // The current row's picture as decoded for drawing, in device pixels; null while the view is empty or the
    // picture is still to be decoded.
    const QImage &picture() const { return m_picture; }
    // That picture's own size, from which the drawn size follows; empty while picture() is null.
    QSize pictureSize() const { return m_pictureSize; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void loadPicture(bool evenIfShown);
    void drop();
    void decodeLater();
    void decodeAfterFirstFrame();
    void decodeNow();
    struct Decoding;
    void startDecoding(QSize view, qreal ratio, bool again, bool throughQuery);
    void cancelDecoding();
    void decoded(const std::shared_ptr<Decoding> &decoding);
    static void decodeStored(Decoding &decoding) noexcept;

    QPointer<DataSource> m_source;
    QPointer<Query> m_query;
    QString m_fieldName;
    // The result and row whose picture is shown, so the several signals of one change decode it only once.
    std::optional<std::pair<quint64, int>> m_shownRow;
    // The current row's picture, shown or still to be decoded when m_pending: where it lies in the file when it is
    // read from there, which happens only while it is decoded; otherwise the bytes of a value held in memory.
    std::optional<Query::StoredBlob> m_storedPicture;
    QByteArray m_pictureBytes;
    bool m_pending = false;
    // The decoding under way for the current picture, shared with the thread that runs it; dropped, and told so,
    // when the row is left.
    std::shared_ptr<Decoding> m_decoding;
    // A blob found gone when it was to be read: the same place is not tried again until the file or the row moves.
    std::optional<Query::StoredBlob> m_unreadable;
    quint64 m_decodeRequest = 0; // only the latest request decodes; the rows of earlier ones are left already
    // While the query is closed nothing is painted, but the picture is kept: leaving the page closes the query, and
    // coming back mostly lands on the same breed again.
    bool m_closed = false;
    bool m_painted = false; // since it was created: its window's first frame has been drawn
    QImage m_picture;
    QSize m_pictureSize;
    QPixmap m_scaled;      // m_picture at the size of the last paint
    QThreadPool m_decoder; // one thread: a row left stops at once, so its successor hardly waits
};

} // namespace hunde
