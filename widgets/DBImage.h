#pragma once

#include "data/DataSource.h"

#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <optional>
#include <utility>

namespace hunde {

class Query;

// A read-only picture view bound to one field of a query. Each row's picture is decoded once, when the row becomes
// current, and drawn from the top-left corner at the largest size that fits with its proportions kept; the rest of
// the view is left to whatever lies behind it. A picture whose header names a format its data do not have is reported
// as a failure; anything else that does not decode simply shows nothing.
class DBImage : public QFrame {
    Q_OBJECT
public:
    explicit DBImage(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    // Looked up by name in every result, so the view follows the column across re-runs of the query.
    void setDataField(const QString &fieldName);
    QString dataField() const { return m_fieldName; }

    // The current row's decoded picture at its own size; null when the view is empty.
    const QImage &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadPicture(bool evenIfShown);

    QPointer<DataSource> m_source;
    QPointer<Query> m_query;
    QString m_fieldName;
    // The result and row whose picture is shown, so the several signals of one change decode it only once.
    std::optional<std::pair<quint64, int>> m_shownRow;
    QImage m_picture;
    QByteArray m_pictureBytes; // what m_picture was decoded from
    QPixmap m_scaled;          // m_picture at the size of the last paint
};

} // namespace hunde
