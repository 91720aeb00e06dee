#include "DBEdit.h"

#include "CurrentRowBinding.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "data/Value.h"

#include <QScopeGuard>

namespace hunde {

namespace {

// QLineEdit's own limit, which stands for "no limit".
constexpr int NoLengthLimit = 32767;

bool isEditableKind(FieldKind kind) {
    // Long text shows a placeholder, not its content, and blobs are never typed: editing either would overwrite the
    // stored value with what is shown.
    return kind != FieldKind::LongText && !isReadOnDemand(kind);
}

} // namespace

DBEdit::DBEdit(QWidget *parent)
    : QLineEdit(parent) {
    setReadOnly(true);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { guarded([&] { edited(text); }); });
}

void DBEdit::setDataSource(DataSource *source) {
    m_source = source;
    m_query = bindToCurrentRow(this, m_query, source, [this](bool) { readStoredValue(); });
}

void DBEdit::setDataField(const QString &fieldName) {
    m_fieldName = fieldName;
    readStoredValue();
}

void DBEdit::readStoredValue() {
    // While the user types, the row follows the field, not the other way round: showing the value back would move
    // the cursor to the end and turn "007" into "7" under the user's fingers.
    if (m_writing)
        return;
    guarded([&] { showStoredValue(); });
}

void DBEdit::showStoredValue() {
    QString shown;
    bool editable = false;
    int maxLength = NoLengthLimit;
    // Shown also when reading fails, so a value that cannot be read does not leave the previous row's text behind.
    const auto show = qScopeGuard([&] {
        setReadOnly(!editable);
        setMaxLength(maxLength);
        if (text() != shown)
            setText(shown);
    });
    if (!m_query || !m_query->isOpen())
        return;
    const std::optional<Field> field = m_query->findField(m_fieldName);
    if (!field)
        return;
    const FieldKind kind = field->type.kind;
    // Pictures and documents are read for the view that shows them, not for a placeholder.
    shown = isReadOnDemand(kind) ? QStringLiteral("(BLOB)") : hunde::displayText(kind, m_query->value(*field));
    editable = !m_query->isReadOnly() && isEditableKind(kind);
    // A stored value longer than its declared length (the engine does not enforce it) is still shown whole.
    if (kind == FieldKind::Text && field->type.length > 0)
        maxLength = int(qMax(qsizetype(field->type.length), shown.size()));
}

void DBEdit::edited(const QString &text) {
    if (!m_query || !m_query->isOpen() || m_query->isReadOnly())
        return;
    const std::optional<Field> field = m_query->findField(m_fieldName);
    if (!field || !isEditableKind(field->type.kind))
        return;
    m_writing = true;
    bool taken = false;
    // What the field shows must not claim a change that the row did not take.
    const auto done = qScopeGuard([&] {
        m_writing = false;
        if (!taken)
            readStoredValue();
    });
    m_query->setText(*field, text);
    taken = true;
}

} // namespace hunde
