/*
 * Turns byte edits into undo commands that act on the shared Chunks store. UndoStack checks the
 * position and pushes commands; QUndoStack::push() runs redo() at once, which makes the change and
 * notes the old byte and its changed flag for undo(). Longer edits are wrapped in a macro, so one
 * undo takes them back.
 */
#include "Commands.h"

CharCommand::CharCommand(Chunks* chunks, CCmd cmd, qint64 charPos, char newChar, QUndoCommand* parent)
    : QUndoCommand(parent), m_chunks(chunks), m_charPos(charPos), m_newChar(newChar), m_cmd(cmd) {}

bool CharCommand::mergeWith(const QUndoCommand* command) {
    const auto* next = static_cast<const CharCommand*>(command);
    // The first command keeps its old byte, so undo returns to the state before both. An insert
    // can absorb an overwrite too: inserting 00 and then writing 40 and 41 is one insert of 41.
    if (m_cmd == removeAt || next->m_cmd != overwrite || next->m_charPos != m_charPos) return false;
    m_newChar = next->m_newChar;
    return true;
}

void CharCommand::undo() {
    switch (m_cmd) {
    case insert: m_chunks->removeAt(m_charPos); break;
    case overwrite:
        m_chunks->overwrite(m_charPos, m_oldChar);
        // Has to follow the write, which marks the byte as changed.
        m_chunks->setDataChanged(m_charPos, m_wasChanged);
        break;
    case removeAt:
        m_chunks->insert(m_charPos, m_oldChar);
        m_chunks->setDataChanged(m_charPos, m_wasChanged);
        break;
    }
}

void CharCommand::redo() {
    switch (m_cmd) {
    case insert: m_chunks->insert(m_charPos, m_newChar); break;
    case overwrite:
        m_oldChar = (*m_chunks)[m_charPos];
        m_wasChanged = m_chunks->dataChanged(m_charPos);
        m_chunks->overwrite(m_charPos, m_newChar);
        break;
    case removeAt:
        m_oldChar = (*m_chunks)[m_charPos];
        m_wasChanged = m_chunks->dataChanged(m_charPos);
        m_chunks->removeAt(m_charPos);
        break;
    }
}

UndoStack::UndoStack(Chunks* chunks, QObject* parent) : QUndoStack(parent), m_chunks(chunks) {}

void UndoStack::insert(qint64 pos, char c) {
    // The position may equal the size, which appends.
    if (pos >= 0 && pos <= m_chunks->size()) push(new CharCommand(m_chunks, CharCommand::insert, pos, c));
}

void UndoStack::insert(qint64 pos, const QByteArray& ba) {
    if (pos < 0 || pos > m_chunks->size()) return;
    beginMacro(QStringLiteral("Inserting %1 bytes").arg(ba.size()));
    for (int idx = 0; idx < ba.size(); ++idx) push(new CharCommand(m_chunks, CharCommand::insert, pos + idx, ba.at(idx)));
    endMacro();
}

void UndoStack::removeAt(qint64 pos, qint64 len) {
    if (pos < 0 || pos >= m_chunks->size()) return;
    if (len == 1) {
        push(new CharCommand(m_chunks, CharCommand::removeAt, pos, char(0)));
        return;
    }
    beginMacro(QStringLiteral("Delete %1 chars").arg(len));
    // The position stays the same, as the following bytes move down after each removal.
    for (qint64 cnt = 0; cnt < len; ++cnt) push(new CharCommand(m_chunks, CharCommand::removeAt, pos, char(0)));
    endMacro();
}

void UndoStack::overwrite(qint64 pos, char c) {
    if (pos >= 0 && pos < m_chunks->size()) push(new CharCommand(m_chunks, CharCommand::overwrite, pos, c));
}

void UndoStack::overwrite(qint64 pos, int len, const QByteArray& ba) {
    if (pos < 0 || pos >= m_chunks->size()) return;
    beginMacro(QStringLiteral("Overwrite %1 chars").arg(len));
    // Removing first and inserting then lets `ba` differ in length from `len`. The inner macros
    // nest in this one, so it stays one undo step.
    removeAt(pos, len);
    insert(pos, ba);
    endMacro();
}
