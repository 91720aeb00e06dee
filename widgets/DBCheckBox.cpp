#include "DBCheckBox.h"

#include "CurrentRowBinding.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "data/Value.h"

#include <QScopeGuard>

namespace hunde {

DBCheckBox::DBCheckBox(QWidget *parent)
    : QCheckBox(parent) {
    setTristate(true);
    setFocusPolicy(Qt::StrongFocus);
    setCheckState(m_stored);
}

void DBCheckBox::setDataSource(DataSource *source) {
    m_source = source;
    m_query = bindToCurrentRow(this, m_query, source, [this](bool) { readStoredValue(); });
}

void DBCheckBox::setDataField(const QString &fieldName) {
    m_fieldName = fieldName;
    guarded([&] { readStoredValue(); });
}

void DBCheckBox::setCheckedText(const QString &text) {
    m_checkedText = text;
    guarded([&] { readStoredValue(); });
}

void DBCheckBox::setUncheckedText(const QString &text) {
    m_uncheckedText = text;
    guarded([&] { readStoredValue(); });
}

void DBCheckBox::readStoredValue() {
    // Shown also when reading fails, so a value that cannot be read does not leave the previous row's state behind.
    Qt::CheckState state = Qt::Unchecked;
    const auto show = qScopeGuard([&] {
        m_stored = state;
        // Setting the same state draws the box again all the same.
        if (checkState() != state)
            setCheckState(state);
    });
    state = storedState();
}

Qt::CheckState DBCheckBox::storedState() const {
    if (!m_query || !m_query->isOpen())
        return Qt::Unchecked;
    const std::optional<Field> field = m_query->findField(m_fieldName);
    if (!field)
        return Qt::Unchecked;
    const Value value = m_query->value(*field);
    if (value.isNull())
        return Qt::PartiallyChecked;
    if (field->type.kind == FieldKind::YesNo)
        return readYesNo(value).value_or(false) ? Qt::Checked : Qt::Unchecked;
    const QString text = contentText(field->type.kind, value);
    if (text.compare(m_checkedText, Qt::CaseInsensitive) == 0)
        return Qt::Checked;
    if (text.compare(m_uncheckedText, Qt::CaseInsensitive) == 0)
        return Qt::Unchecked;
    return Qt::PartiallyChecked;
}

bool DBCheckBox::canTakeEdits() const {
    return m_query && m_query->isOpen() && !m_query->isReadOnly() && m_query->currentRow() >= 0 &&
           m_query->findField(m_fieldName).has_value();
}

void DBCheckBox::nextCheckState() {
    guarded([&] {
        if (!canTakeEdits()) {
            setCheckState(m_stored);
            return;
        }
        // Undetermined is what the data say, never a user's choice.
        const bool check = checkState() != Qt::Checked;
        setCheckState(check ? Qt::Checked : Qt::Unchecked);
        emit userToggled(check ? m_checkedText : m_uncheckedText);
        if (m_writable)
            writeToggle(check);
    });
}

void DBCheckBox::writeToggle(bool check) {
    const std::optional<Field> field = m_query->findField(m_fieldName);
    if (!field)
        return;
    // The box then shows what the row holds, also when the row did not take the change.
    const auto show = qScopeGuard([this] { guarded([this] { readStoredValue(); }); });
    if (field->type.kind == FieldKind::YesNo)
        m_query->setValue(*field, Value::text(QByteArray(check ? "Y" : "N")));
    else
        m_query->setText(*field, check ? m_checkedText : m_uncheckedText);
}

} // namespace hunde
