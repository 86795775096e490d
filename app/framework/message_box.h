// The one message-box service of the program. Tests install a hook that
// answers; without a screen the text goes to stderr and the log and the
// default answer is returned, so no batch run waits for a click.
#pragma once

#include <functional>

class QString;

enum : unsigned {
    ZEP_MB_OK = 0x0,
    ZEP_MB_OKCANCEL = 0x1,
    ZEP_MB_YESNOCANCEL = 0x3,
    ZEP_MB_YESNO = 0x4,
    ZEP_MB_ICONERROR = 0x10,
    ZEP_MB_ICONQUESTION = 0x20,
    ZEP_MB_ICONWARNING = 0x30,
    ZEP_MB_ICONINFORMATION = 0x40,
    ZEP_MB_DEFBUTTON2 = 0x100,
    ZEP_MB_DEFBUTTON3 = 0x200,
};

enum : int { ZEP_IDOK = 1, ZEP_IDCANCEL = 2, ZEP_IDYES = 6, ZEP_IDNO = 7 };

using ZepMessageBoxHook = std::function<int(const QString& text, unsigned type)>;

// Shows the text modally and returns the button pressed (ZEP_ID*).
int ZepMessageBox(const QString& text, unsigned type = ZEP_MB_OK);
// The string of that id (after the term swap) in a message box.
int ZepMessageBox(unsigned stringId, unsigned type = ZEP_MB_OK);

// The text under a caption of the caller's instead of the program's name.
int ZepMessageBox(const QString& text, const QString& caption, unsigned type);

// Replaces the dialog while set; pass an empty function to restore it.
void SetMessageBoxHook(ZepMessageBoxHook hook);
// Replaces the dialog of boxes with a caption; without it they go to the
// plain hook.
using ZepCaptionBoxHook = std::function<int(const QString& text, const QString& caption, unsigned type)>;
void SetCaptionBoxHook(ZepCaptionBoxHook hook);

// The answer of the default button for a box type.
int DefaultMessageBoxAnswer(unsigned type);

// While a command-line batch runs nobody is there to answer: every box takes
// its default answer without being shown, and the text goes to stderr and
// the log. Dialogs that have no default ask IsUnattended and skip their step.
void SetUnattended(bool on);
bool IsUnattended();
// An unattended run on a platform that shows no window (offscreen, minimal):
// the boxes it still runs for their loops need not paint.
bool IsUnattendedUnseen();
// A batch that saves the project and writes no report (-e alone): with
// IsUnattendedUnseen nothing reads what only the windows show.
void SetSavedOnly(bool on);
bool IsUnseenAndSavedOnly();
