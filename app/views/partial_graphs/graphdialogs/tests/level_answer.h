// The level question (dialog 428) that the code under test asks next,
// answered through its controls as a user answers it.
#pragma once

#include "app/project/tests/dialog_driver.h"
#include "controls/history.h"
#include "views/kits/dialogs/level_select.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace apptest {

// A level as typed: -1 ticks the group's "all" box.
inline void TypeLevel(CHistoryEdit* edit, QCheckBox* all, int level) {
    if (all->isChecked() != (level < 0)) QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(6, all->height() / 2));
    if (level < 0) return;
    edit->clear();
    QTest::keyClicks(edit, QString::number(level));
}

// OK with these levels; asked counts the questions seen.
inline std::function<void(CDlgCallGraphLevelSelect*)> LevelsAnswer(int caller, int callee, int* asked = nullptr) {
    return [=](CDlgCallGraphLevelSelect* d) {
        if (asked) ++*asked;
        TypeLevel(d->PrevEdit(), d->AllPrevBox(), caller);
        TypeLevel(d->NextEdit(), d->AllNextBox(), callee);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    };
}

inline std::function<void(CDlgCallGraphLevelSelect*)> LevelsCancelled(int* asked = nullptr) {
    return [=](CDlgCallGraphLevelSelect* d) {
        if (asked) ++*asked;
        QTest::mouseClick(d->findChild<QPushButton*>("2"), Qt::LeftButton);
    };
}

inline void AnswerLevels(ModalDriver& modal, int caller, int callee, int* asked = nullptr) {
    modal.When<CDlgCallGraphLevelSelect>(LevelsAnswer(caller, callee, asked));
}

}  // namespace apptest
