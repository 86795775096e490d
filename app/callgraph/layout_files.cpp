// Layout files: a graph's layout image in one chunk.
#include "callgraph/callgraph_table.h"
#include "core/zep_payload.h"

#include "callgraph/graph_image.h"
#include "framework/zep_memory.h"
#include "framework/zep_messages.h"
#include "layout/image/layout_image.h"
#include "logging/log.h"
#include "platform/atomic_file.h"
#include "project/delete_node_list.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <any>
#include <array>
#include <filesystem>
#include <future>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

std::filesystem::path PathOf(const QString& path) { return std::filesystem::path(path.toStdString()); }

// A saved image carries in its last reserved header word (an exchange
// writes 0 there) a CRC-32 of the rest, so that a changed bit of a box's
// place is seen on load; 0 marks an image without one.
constexpr std::size_t kChecksumAt = 60;

// Sums the image with the checksum word as zeros, without a copy of it: the
// CRC-32 of ISO-HDLC, which zlib works out several bytes a step where a
// byte table takes one (it ran twice in each reopen, at the load and the
// save's comparison).
std::uint32_t ImageChecksum(const std::string& bytes) {
    static constexpr unsigned char kZeros[4] = {};
    auto add = [](uLong crc, const void* data, std::size_t size) {
        const auto* p = static_cast<const Bytef*>(data);
        // zlib counts in uInt; an image over 4 GiB is summed in pieces.
        while (size > 0) {
            const uInt piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
            crc = crc32(crc, p, piece);
            p += piece;
            size -= piece;
        }
        return crc;
    };
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = add(crc, bytes.data(), kChecksumAt);
    crc = add(crc, kZeros, sizeof kZeros);
    crc = add(crc, bytes.data() + kChecksumAt + sizeof kZeros, bytes.size() - kChecksumAt - sizeof kZeros);
    return static_cast<std::uint32_t>(crc);
}

// Images before version 7 have a shorter header: their records start there.
bool HasChecksumWord(const std::string& bytes) {
    if (bytes.size() < layout::kHeaderSize) return false;
    std::uint32_t version = 0;
    for (std::size_t i = 0; i < 4; ++i) version |= std::uint32_t(static_cast<unsigned char>(bytes[4 + i])) << (8 * i);
    return version >= 7;
}

std::uint32_t StoredChecksum(const std::string& bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(bytes[kChecksumAt + i])) << (8 * i);
    return v;
}

}  // namespace

int CCallGraphTable::Save(const QString& path, CGraphAttribute* graph, std::exception_ptr* failure) {
    if (!graph) graph = m_main.get();
    if (!graph) return -1;
    try {
        std::string bytes(static_cast<std::size_t>(GraphImageSize(*graph)), '\0');
        graph->chunkSize = static_cast<std::int32_t>(bytes.size());
        const int r = graph->WriteImage(bytes.data(), false);
        // An empty graph has no image: the file holds none.
        if (r == -1) bytes.clear();
        else if (r != 0) {
            if (failure) *failure = std::make_exception_ptr(std::runtime_error("the layout image could not be made"));
            return -1;
        }
        if (graph->cutImageEdges)
            WriteLogSeverity(kLogInfo, "CCallGraphTable::Save %u edges with bends cut", graph->cutImageEdges);
        if (HasChecksumWord(bytes)) {
            const std::uint32_t sum = ImageChecksum(bytes);
            for (std::size_t i = 0; i < 4; ++i) bytes[kChecksumAt + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
        }
        platform::WriteFileAtomicIfChanged(PathOf(path), bytes);
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CCallGraphTable::Save", __LINE__);
        if (failure) *failure = std::current_exception();
        return -1;
    } catch (const std::filesystem::filesystem_error& e) {
        WriteLogSeverity(kLogInfo, "CCallGraphTable::Save %s", e.what());
        if (failure) *failure = std::current_exception();
        return -1;
    }
    return 0;
}

namespace {

// A layout file read, checked and decoded, with what went wrong if anything
// did: the load that takes it logs and reports that in its own name.
struct LayoutFileRead {
    enum class Fault { none, notWhole, checksum, memory, file } fault = Fault::none;
    std::string fileError;
    std::size_t size = 0;
    DecodedLayoutImage image;
};

LayoutFileRead ReadLayoutFile(const QString& path) {
    LayoutFileRead read;
    try {
        std::string bytes = platform::ReadFileWhole(PathOf(path));
        if (!layout::IsWholeImage(bytes.data(), bytes.size())) {
            read.fault = LayoutFileRead::Fault::notWhole;
            return read;
        }
        if (HasChecksumWord(bytes)) {
            const std::uint32_t stored = StoredChecksum(bytes);
            if (stored != 0 && stored != ImageChecksum(bytes)) {
                read.fault = LayoutFileRead::Fault::checksum;
                return read;
            }
            // The graph keeps the reserved words as an exchange leaves them.
            for (std::size_t i = 0; i < 4; ++i) bytes[kChecksumAt + i] = 0;
        }
        read.size = bytes.size();
        read.image.Decode(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        read.fault = LayoutFileRead::Fault::memory;
    } catch (const std::filesystem::filesystem_error& e) {
        read.fault = LayoutFileRead::Fault::file;
        read.fileError = e.what();
    }
    return read;
}

// What tells a file rewritten since it was read ahead; none for a file
// that cannot be looked at.
std::optional<std::array<std::int64_t, 5>> FileStamp(const QString& path) {
    struct stat st{};
    if (::stat(path.toUtf8().constData(), &st) != 0) return std::nullopt;
    return std::array<std::int64_t, 5>{std::int64_t(st.st_dev), std::int64_t(st.st_ino), std::int64_t(st.st_size),
                                       std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
}

}  // namespace

struct CCallGraphTable::LayoutAhead {
    QString path;
    std::optional<std::array<std::int64_t, 5>> stamp;
    std::shared_future<LayoutFileRead> read;
};

void CCallGraphTable::ReadLayoutAhead(const QString& path) {
    DropLayoutAhead();
    try {
        auto ahead = std::make_shared<LayoutAhead>();
        ahead->path = path;
        // Taken before the worker opens the file: a change after it shows.
        ahead->stamp = FileStamp(path);
        if (!ahead->stamp) return;
        ahead->read = std::async(std::launch::async, [path] { return ReadLayoutFile(path); }).share();
        m_layoutAhead = std::move(ahead);
    } catch (const std::exception&) {
        // No worker: the load reads the file itself.
        m_layoutAhead.reset();
    }
}

void CCallGraphTable::DropLayoutAhead() {
    std::shared_ptr<LayoutAhead> ahead = std::move(m_layoutAhead);
    if (ahead && ahead->read.valid()) ahead->read.wait();
}

int CCallGraphTable::LoadInto(const QString& path, CGraphAttribute* graph, const char* func) {
    // Every view that loads the file while it is unchanged takes the one read.
    std::optional<LayoutFileRead> own;
    const LayoutFileRead* read = nullptr;
    const std::shared_ptr<LayoutAhead> ahead = m_layoutAhead;
    if (ahead && ahead->path == path) {
        const LayoutFileRead& done = ahead->read.get();
        if (ahead->stamp == FileStamp(path)) read = &done;
        else DropLayoutAhead();
    }
    if (!read) read = &own.emplace(ReadLayoutFile(path));
    switch (read->fault) {
    case LayoutFileRead::Fault::none: break;
    case LayoutFileRead::Fault::notWhole:
        WriteLogSeverity(kLogInfo, "%s: \"%s\" is no whole layout image", func, path.toUtf8().constData());
        return -1;
    case LayoutFileRead::Fault::checksum:
        WriteLogSeverity(kLogInfo, "%s: \"%s\" does not match its checksum", func, path.toUtf8().constData());
        return -1;
    case LayoutFileRead::Fault::memory: ReportMemoryException(func, __LINE__); return -1;
    case LayoutFileRead::Fault::file: WriteLogSeverity(kLogInfo, "%s %s", func, read->fileError.c_str()); return -1;
    }
    try {
        graph->chunkSize = static_cast<std::int32_t>(read->size);
        if (read->image.ReadInto(*graph) != 0) return -1;
    } catch (const std::bad_alloc&) {
        ReportMemoryException(func, __LINE__);
        return -1;
    }
    // Excluded nodes stay out of the main graph whatever was loaded.
    if (TheDeleteNodeList().applied) RemoveExcludedNodes(m_main.get());
    return 0;
}

int CCallGraphTable::Load(const QString& path, QObject* view, CGraphAttribute* graph) {
    if (!graph) graph = m_main.get();
    if (!graph || LoadInto(path, graph, "CCallGraphTable::Load") != 0) return -1;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROGRESS>(ZEPNotify_Progress_InitialParam{1, 20},
                                                       ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
    if (view) PostZepMessage(view, ZEP_WM_LAYOUT_LOAD_FINISHED);
    return 0;
}

int CCallGraphTable::Load_Impact_Common(std::uint64_t key, const QString& path, CGraphAttribute* graph,
                                        bool fileImpact) {
    if (!graph) {
        try {
            if (fileImpact && key == 0) return -1;  // no file impact graph of all selected nodes
            auto& slot = (fileImpact ? fileImpactGraphs : impactGraphs)[key];
            if (!slot) slot = std::make_unique<CGraphAttribute>();
            graph = slot.get();
        } catch (const std::bad_alloc&) {
            ReportMemoryException("CCallGraphTable::Load_Impact_Common", __LINE__);
            return -1;
        }
    }
    if (LoadInto(path, graph, "CCallGraphTable::Load_Impact_Common") != 0) return -1;
    auto view = keyToView.find(key);
    if (view != keyToView.end() && view->second) PostZepMessage(view->second, ZEP_WM_LAYOUT_LOAD_FINISHED);
    return 0;
}
