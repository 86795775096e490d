// The document view that holds one comparison: it takes the request, runs
// the source analysis and the comparison (a worker under the progress dialog
// for sources), offers to align a moved function, repeats the comparison
// when its options change and saves its state with the project.
#pragma once

#include "core/zep_view.h"

#include <QString>

#include <array>
#include <cstdint>

class CDiffFrm;

class diff_view : public ZEPFormView {
    Q_OBJECT
public:
    explicit diff_view(const QString& documentPath = {}, QWidget* parent = nullptr);
    ~diff_view() override;

    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    CDiffFrm* Frame() const { return m_frame; }
    void DispDiff();
    void SaveViewInfo(const QString& projectFolder);
    // How many comparisons ran (each one a worker or a disassembly run).
    int Runs() const { return m_runs; }

    // Reads the five switches and the font as the view compares them.
    struct Settings {
        std::array<bool, 5> switches{};
        QString font;
        bool operator==(const Settings&) const = default;
    };
    static Settings CurrentSettings();

signals:
    // A font-only option change laid the view out again (message 1297).
    void relayouted();

protected:
    bool event(QEvent* event) override;

private:
    int RunComparison();
    void ShowDisassembly();
    // An absolute path as it stands; a relative one through the build's
    // source path rules and folders; empty when it stays unresolved.
    std::string ResolveForComparison(const std::string& path, int side) const;
    // Text 802 with the path to the output view, the log and the frame.
    void ReportUnreadable(const QString& path);
    std::uint64_t m_address[2] = {0, 0};

    CDiffFrm* m_frame = nullptr;
    QString m_documentPath;
    QString m_first, m_second;
    bool m_align = false;
    bool m_requested = false;
    Settings m_snapshot;
    int m_runs = 0;
};
