#pragma once

#include "data/DataSource.h"

#include <QCheckBox>
#include <QPointer>

namespace hunde {

class Query;

// A check box bound to one field of a query. A yes/no column checks it for true; any other column checks it when the
// value's content text is the checked text and clears it for the unchecked text (ignoring case). NULL, and any other
// text, leave it undetermined; it is clear while the query is closed.
class DBCheckBox final : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    // Looked up by name in every result, so the box follows the column across re-runs of the query.
    void setDataField(const QString &fieldName);
    QString dataField() const { return m_fieldName; }

    // "True" and "False" unless set otherwise.
    void setCheckedText(const QString &text);
    QString checkedText() const { return m_checkedText; }
    void setUncheckedText(const QString &text);
    QString uncheckedText() const { return m_uncheckedText; }

    // Writable: each toggle goes into the current row at once, putting it into edit state (a yes/no column as "Y" or
    // "N", any other column as the checked or unchecked text); nothing reaches the file before the row is posted.
    // Off by default: the box then only hands toggles on.
    void setWritable(bool writable) { m_writable = writable; }
    bool isWritable() const { return m_writable; }

signals:
    // A user toggled the box while the query could take it; newText is the checked or the unchecked text. Nothing is
    // written here. For a read-only or closed query the box keeps the stored value and this is not emitted.
    void userToggled(const QString &newText);

protected:
    // Clicks, the space key and the mnemonic all change the state through this.
    void nextCheckState() override;

private:
    void readStoredValue();
    Qt::CheckState storedState() const;
    bool canTakeEdits() const;
    void writeToggle(bool check);

    QPointer<DataSource> m_source;
    QPointer<Query> m_query;
    QString m_fieldName;
    QString m_checkedText = QStringLiteral("True");
    QString m_uncheckedText = QStringLiteral("False");
    Qt::CheckState m_stored = Qt::Unchecked;
    bool m_writable = false;
};

} // namespace hunde
