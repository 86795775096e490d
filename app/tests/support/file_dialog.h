// Choosing a path in Qt's own file dialog the way a user types it.
#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QString>

namespace apptest {

// selectFile() leaves the name box alone while the box has the focus, which it
// gets once the dialog's window is activated; a test that only selects accepts
// an empty name whenever activation came first (a loaded machine), and the
// dialog then stays open. The typed path is what accept() reads either way.
inline void ChoosePath(QFileDialog& dialog, const QString& path) {
    dialog.selectFile(path);
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(path);
}

}  // namespace apptest
