// The project's "Layout" file: root "Settings", one element per section,
// the keys of a section as its children.
#pragma once

#include "shell/main_frm.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

struct LayoutDocument {
    std::vector<MDIChildInfo> children;  // in index order
    QString normalLayout;                // the frame's own layout text
    QString fullScreenLayout;            // null when there is none
    bool operator==(const LayoutDocument&) const = default;
};

QByteArray WriteLayoutDocument(const LayoutDocument& document);
// False for a document this program did not write (61262 then).
bool ReadLayoutDocument(const QByteArray& bytes, LayoutDocument& document);

// Old window captions and what they read now, in the order they apply.
std::vector<std::pair<QString, QString>> LayoutCaptionRenames();
// Replaces every old caption in the bytes; true when anything changed.
bool RenameLayoutCaptions(QByteArray& bytes);

// Layouts of projects older than this carry the old captions.
inline constexpr int kLayoutCaptionVersion = 400;
