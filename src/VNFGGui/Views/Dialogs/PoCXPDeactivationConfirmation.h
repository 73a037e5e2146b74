// The question asked before power over CoaXPress management is switched
// off, wherever that happens (the options dialog, a page, a project file):
// manual power control may damage the connected devices.
#ifndef VNFGGUI_VIEWS_POCXPDEACTIVATIONCONFIRMATION_H
#define VNFGGUI_VIEWS_POCXPDEACTIVATIONCONFIRMATION_H

class QWidget;

// Object name of the question's message box.
inline constexpr const char* kPoCXPDeactivationQuestionName = "messageBoxDisablingAutoPoCXP";

// A modal warning with Yes and No and no default button; true for Yes.
bool ConfirmPoCXPDeactivation(QWidget* parent);

#endif
