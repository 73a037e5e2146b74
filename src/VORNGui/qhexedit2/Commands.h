// The hex editor's undo: one command per byte edit, merged when a second
// overwrite of the same byte follows (two typed nibbles are one step), and
// the stack that groups multi-byte edits into one macro.
#ifndef VORNGUI_QHEXEDIT2_COMMANDS_H
#define VORNGUI_QHEXEDIT2_COMMANDS_H

#include <QUndoCommand>
#include <QUndoStack>

#include "Chunks.h"

class CharCommand : public QUndoCommand {
public:
    enum CCmd { insert, removeAt, overwrite };

    CharCommand(Chunks* chunks, CCmd cmd, qint64 charPos, char newChar, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;
    int id() const override { return 1234; }
    bool mergeWith(const QUndoCommand* command) override;

private:
    Chunks* m_chunks;
    qint64 m_charPos;
    bool m_wasChanged = false;
    char m_newChar;
    char m_oldChar = 0;
    CCmd m_cmd;
};

class UndoStack : public QUndoStack {
    Q_OBJECT

public:
    UndoStack(Chunks* chunks, QObject* parent = nullptr);
    void insert(qint64 pos, char c);
    void insert(qint64 pos, const QByteArray& ba);
    void removeAt(qint64 pos, qint64 len = 1);
    void overwrite(qint64 pos, char c);
    void overwrite(qint64 pos, int len, const QByteArray& ba);

private:
    Chunks* m_chunks;
};

#endif
