// A push button of a dialog template, named by its control id.
#pragma once

#include <QPushButton>
#include <QString>

inline QPushButton* MakeDialogButton(QWidget* parent, int id, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    return b;
}
