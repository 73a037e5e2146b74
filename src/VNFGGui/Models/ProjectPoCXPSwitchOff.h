// A project file may keep the grabber feature "PoCXPAutoActive" switched
// off; the grabber library applies it when it opens the grabber with the
// file. The program asks before power over CoaXPress management is switched
// off, so it looks for that entry first and, when the user declines, opens
// the grabber with a copy of the file that leaves the entry out. It reads
// the file with the library's own strict reading, so that what it finds is
// what the library applies: a file that reading refuses is refused whole.
#ifndef ZANDREL_PROJECTPOCXPSWITCHOFF_H
#define ZANDREL_PROJECTPOCXPSWITCHOFF_H

#include <QString>

// True when the file's grabber features switch the management off. False
// with the reason (the file, the place and what is wrong) in *refusal when
// the file cannot be read or is refused (also when it lacks the "Parameters"
// object or the integer "Schema version" the library opens a grabber with),
// including a management entry of a type that is neither a boolean nor an
// integer; *refusal is cleared otherwise.
bool ProjectSwitchesPoCXPManagementOff(const QString& projectFile, QString* refusal = nullptr);

// Writes the file without that entry into `folder` (under the project's file
// name); the copy's path, or an empty text when the file is refused, or the
// copy cannot be written or would replace the project itself.
QString ProjectCopyKeepingPoCXPManagement(const QString& projectFile, const QString& folder);

#endif
