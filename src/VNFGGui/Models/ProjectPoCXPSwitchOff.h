// A project file may switch the grabber's power over CoaXPress management
// off: a grabber record that writes "PoCXPAutoActive" (false or 0) or its
// register "PoCXPAutoActiveReg" (a value without bit 2, the management's "on"),
// whether as the record's value or as the "Selector" the library writes
// first. The program asks before that happens, so it reads the file once, with
// the library's own strict reading, looks at every write of its grabber
// records, and hands the library that same reading to apply: the file as read
// when the user agrees (or nothing switches the management off), or the
// document without the records that switch it off when the user declines. A
// file that reading refuses is refused whole, with the reason.
#ifndef ZANDREL_PROJECTPOCXPSWITCHOFF_H
#define ZANDREL_PROJECTPOCXPSWITCHOFF_H

#include <QString>

#include <string>

#include <json/json.h>

class ProjectPoCXPSwitchOff {
public:
    // Reads the file (a regular file only; a parser that gives up refuses it).
    explicit ProjectPoCXPSwitchOff(const QString& projectFile);

    // Empty when the file was read and the library would open a grabber with
    // it; otherwise the file, the place and what is wrong (also when it lacks
    // the "Parameters" object or the integer "Schema version", or writes the
    // management with a value of a type it cannot take).
    const QString& refusal() const { return m_refusal; }
    // Some write of the file's grabber records switches the management off.
    bool switchesOff() const { return m_switchesOff; }
    // The text to apply: the file as read, or, keeping the management, the
    // document without the records that switch it off. Empty for a refused
    // file.
    std::string text(bool keepManagement) const;

private:
    std::string m_path;
    Json::Value m_root;
    std::string m_text;
    QString m_refusal;
    bool m_switchesOff = false;
};

#endif
