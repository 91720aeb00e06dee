#include "DBComboBox.h"

#include "CurrentRowBinding.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "data/Value.h"

#include <QScopeGuard>

namespace hunde {

DBComboBox::DBComboBox(QWidget *parent)
    : QComboBox(parent) {
    setEditable(false);
    setFocusPolicy(Qt::StrongFocus);
    // Every way a user changes the selection (keys, wheel, popup, typing a letter) ends in activated; changes made
    // here do not, so undoing a pick cannot loop.
    connect(this, &QComboBox::activated, this, [this](int index) { guarded([&] { picked(index); }); });
    // Adding the first item selects it; the selection belongs to the stored value, whenever the items change.
    QAbstractItemModel *items = model();
    connect(items, &QAbstractItemModel::rowsInserted, this, [this] { showStoredValue(); });
    connect(items, &QAbstractItemModel::rowsRemoved, this, [this] { showStoredValue(); });
    connect(items, &QAbstractItemModel::modelReset, this, [this] { showStoredValue(); });
    connect(items, &QAbstractItemModel::dataChanged, this, [this] { showStoredValue(); });
    showStoredValue();
}

void DBComboBox::setDataSource(DataSource *source) {
    m_source = source;
    m_query = bindToCurrentRow(this, m_query, source, [this](bool) { readStoredValue(); });
}

void DBComboBox::setDataField(const QString &fieldName) {
    m_fieldName = fieldName;
    guarded([&] { readStoredValue(); });
}

void DBComboBox::readStoredValue() {
    // Shown also when reading fails, so a value that cannot be read shows no selection rather than the previous row's.
    m_storedText.reset();
    const auto show = qScopeGuard([this] { showStoredValue(); });
    if (!m_query || !m_query->isOpen())
        return;
    const std::optional<Field> field = m_query->findField(m_fieldName);
    if (!field)
        return;
    const Value value = m_query->value(*field);
    if (!value.isNull())
        m_storedText = displayText(field->type.kind, value);
}

void DBComboBox::showStoredValue() {
    // The first item whose whole text matches, ignoring case.
    const int index = m_storedText ? findText(*m_storedText, Qt::MatchFixedString) : -1;
    if (currentIndex() != index)
        setCurrentIndex(index);
}

void DBComboBox::picked(int index) {
    const bool canTakeIt = m_query && m_query->isOpen() && !m_query->isReadOnly() && m_query->currentRow() >= 0 &&
                           m_query->findField(m_fieldName).has_value();
    if (!canTakeIt) {
        showStoredValue();
        return;
    }
    emit userSelected(itemText(index));
}

} // namespace hunde
