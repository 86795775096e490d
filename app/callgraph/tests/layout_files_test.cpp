/*
 * Checks how the layout of a call graph turns into a byte image and back, in memory and through
 * saved files. The fixture builds named graphs in G(), and the tests call the graph's chunk
 * functions or the table's Save and Load on files in a temporary folder. Offsets follow one
 * layout: a 64-byte header, 36 bytes a node, then 24 bytes an edge plus 8 for each bend. Most
 * tests write, spoil the positions, read back and compare, so that leftover values cannot pass for
 * loaded ones. Two probes record whether the view and the main frame are told.
 */
#include "callgraph/graph_image.h"
#include "core/zep_payload.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "framework/zep_messages.h"
#include "layout/image/layout_image.h"
#include "layout/layout_exchange_buffer.h"
#include "platform/archive.h"
#include "platform/temp.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "table_fixture.h"

namespace {

// Keeps the message numbers in order of arrival. Tests compare the whole list, so a message sent
// twice fails just like a missing one.
class ViewProbe : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t*) override {
        messages.push_back(message);
        return true;
    }
    std::vector<unsigned> messages;
};

class FrameObserver : public ZEPObserver {
public:
    FrameObserver() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    // Unregisters before progress is destroyed: tests make these as locals, and a later
    // notification must not reach a dead object.
    ~FrameObserver() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_PROGRESS) progress.push_back(ZepPayload<ZEP_NOTIFY_PROGRESS>(payload));
    }
    std::vector<ZEPNotify_Progress_InitialParam> progress;
};

// Runs pending Qt events by hand, since no exec() is running here. Call it before looking at
// view.messages; an empty list could otherwise just mean that an event is still queued.
void Drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Cuts off the old content first, so a shorter string leaves no tail of the earlier image behind.
void WriteBytes(const std::string& path, const std::string& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(b.data(), static_cast<std::streamsize>(b.size()));
}

uint32_t U32At(const std::string& b, size_t at) {
    platform::ByteCursor c(b.data(), b.size());
    c.Seek(at);
    return c.U32LE();
}

class LayoutFiles : public TableTest {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps references to argc and argv for its whole life, which goes on
            // after this call, so they must be static.
            static int argc = 1;
            static char name[] = "app_callgraph_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);  // one for the whole program
        }
        TableTest::SetUp();
    }
    // x is the middle of the box, not its left edge, as the canvas widths expected further down
    // show: gamma at 500 and 90 wide ends at 545.
    CGraphNode* Add(const char* name, int x, int y, int w, int h, std::uint32_t flags = 0) {
        CGraphNode* n = G().newNode(NameIdOf(name));
        n->x = x, n->y = y, n->width = w, n->height = h, n->flags = flags, n->kind = 0, n->level = 2;
        return n;
    }
    // Three nodes, one edge with one bend.
    void Small() {
        Add("alpha", 100, 40, 80, 30);
        Add("beta", 300, 160, 60, 30, CGraphNode::kFramed);
        Add("gamma", 500, 280, 90, 40);
        CEdge* e = G().addEdge(NameIdOf("alpha"), NameIdOf("gamma"), 2, true, 0);
        e->bends = {{220, 100}};
    }
    std::string File(const char* name) { return (folder.path() / name).string(); }
    // gtest makes a new fixture object for each test, so each has its own folder and the same file
    // name can be used again.
    platform::TempFolder folder{"layout-files-"};
    ViewProbe view;
};

}  // namespace

TEST_F(LayoutFiles, ImageOfAGraphFramedAndSelfCallingNodes) {
    Small();
    Add("self", 700, 40, 100, 30, CGraphNode::kSelfCall1);
    G().layoutMode = 3;
    // Not zero, so that the checks below can tell a value that was wiped from one that was zero
    // anyway.
    G().reserved[1] = 77;
    // With program true, a node with kSelfCall1 goes out 40 wider than the node says: 140 for the
    // 100 of self. The other three keep their widths in both passes.
    for (bool program : {false, true}) {
        std::string b(static_cast<size_t>(GraphImageSize(G())), '\0');
        // Header 64, four nodes of 36 make 144, and the edge takes 24 plus 8 for its bend: 240
        // bytes.
        ASSERT_EQ(b.size(), 64u + 4 * 36 + 32);
        // chunkSize is the room the writer has. Set to the full size, the image fits into one
        // call, which then returns 0 and not 1.
        G().chunkSize = static_cast<int32_t>(b.size());
        ASSERT_EQ(G().WriteImage(b.data(), program), 0);
        EXPECT_EQ(U32At(b, 0), layout::kImageMagic);
        EXPECT_EQ(U32At(b, 4), 8u);
        EXPECT_EQ(U32At(b, 12), 3u);
        EXPECT_EQ(U32At(b, 16), 4u);
        EXPECT_EQ(U32At(b, 20), 1u);
        EXPECT_EQ(U32At(b, 32), 0xFFFFFFFFu);
        EXPECT_EQ(U32At(b, 56), 0u);  // the graph's reserved values are zeroed first
        EXPECT_EQ(G().reserved[1], 0u);
        // Node records in key order; find each by its key.
        for (size_t at = 64; at < 64 + 4 * 36; at += 36) {
            platform::ByteCursor c(b.data(), b.size());
            // Within a node record the width is at byte 12, the key at 16 and the flags at 32.
            c.Seek(at + 16);
            CGraphNode* n = G().FindNode(c.U64LE());
            ASSERT_TRUE(n);
            EXPECT_EQ(U32At(b, at + 32) & CGraphNode::kFramed, 0u);
            const bool wide = program && (n->flags & CGraphNode::kSelfCall1);
            EXPECT_EQ(static_cast<int32_t>(U32At(b, at + 12)), n->width + (wide ? 40 : 0));
        }
        EXPECT_EQ(Node("beta")->flags & CGraphNode::kFramed, 0u);  // cleared in the node as well
    }
    EXPECT_EQ(G().imageVersion, 8);
}

TEST_F(LayoutFiles, AnswerReadBackNarrowsSelfCallsAndPicksTheFocusNode) {
    CGraphNode* self = Add("self", 0, 0, 100, 30, CGraphNode::kSelfCall2 | 0x20);
    Add("hub", 0, 0, 60, 30);
    Add("leaf", 0, 0, 60, 30);
    G().addEdge(NameIdOf("hub"), NameIdOf("leaf"), 2, true, 0);
    G().addEdge(NameIdOf("hub"), NameIdOf("self"), 2, true, 0);
    // The answer vq would send: the self-calling node 40 wider at x 500.
    std::string b(static_cast<size_t>(GraphImageSize(G())), '\0');
    G().chunkSize = static_cast<int32_t>(b.size());
    // The node is widened and moved only while the answer is written. The old values are put back
    // before the read, so what the checks see comes from ReadImage.
    self->width = 140;
    self->x = 500;
    self->y = 70;
    ASSERT_EQ(G().WriteImage(b.data(), false), 0);
    self->width = 100;
    self->x = self->y = 0;
    self->flags |= CGraphNode::kPathMarkB;  // dropped: only 0x3F800 of the node's own flags stay
    G().focusNode = nullptr;
    ASSERT_EQ(G().ReadImage(b.data(), true), 0);
    EXPECT_EQ(self->width, 100);
    // The box shrinks from 140 to 100 with its left edge kept: 500 - 70 = 430, and 430 + 50 gives
    // the new middle, 480.
    EXPECT_EQ(self->x, 480);
    EXPECT_EQ(self->y, 70);
    // 0x20 lies outside the mask 0x3F800, so it comes from the image and not from the node's old
    // flags.
    EXPECT_EQ(self->flags, CGraphNode::kSelfCall2 | 0x20u);
    // hub is an end of both edges, self and leaf of one each. focusNode was emptied above, so the
    // read has to make the choice.
    EXPECT_EQ(G().focusNode, Node("hub"));
    // The canvas is measured on the box as sent, still 140 wide: middle 500, half width 70 and
    // margin 50 make 620. The narrowed box would give 480 + 50 + 50 = 580.
    EXPECT_EQ(G().canvasWidth, 500 + 70 + 50);
    EXPECT_EQ(G().imageSize, static_cast<int32_t>(b.size()));
}

TEST_F(LayoutFiles, ChunkedTransferOfALargeGraph) {
    // 29125 nodes fill the first 1 MiB chunk; the edges follow in the second.
    for (int i = 0; i < 29125; ++i) {
        // The keys need more than 32 bits and lie 3 apart, so the check at the end can work out i
        // from the key alone.
        CGraphNode* n = G().newNode(0x100000000ull + static_cast<uint64_t>(i) * 3);
        n->x = i;
        n->width = 10;
    }
    // The nodes end at 64 + 29125 * 36 = 1048564, which leaves 12 bytes of the chunk, too few for
    // the 24 an edge starts with. The -2 shows that a bend keeps its sign.
    G().addEdge(0x100000000ull, 0x100000003ull, 2, true, 0)->bends = {{1, -2}, {3, 4}};
    std::vector<char> chunk(layout::kExchangeChunk);
    std::vector<std::vector<char>> chunks;
    G().chunkSize = static_cast<int32_t>(chunk.size());
    int r = G().WriteImage(chunk.data(), true);
    // Stores a copy, since the next call writes over the same buffer.
    chunks.push_back(chunk);
    // 1 means that more chunks follow and 0 that the image is complete. Any other result ends the
    // loop and fails the check after it.
    while (r == 1) {
        r = G().WriteImageNext(chunk.data(), true);
        chunks.push_back(chunk);
    }
    ASSERT_EQ(r, 0);
    ASSERT_EQ(chunks.size(), 2u);
    for (auto& [key, n] : G().nodes) n->x = -1;
    G().FindEdge(0x100000000ull, 0x100000003ull)->bends.clear();
    ASSERT_EQ(G().ReadImage(chunks[0].data(), true), 1);
    ASSERT_EQ(G().ReadImageNext(chunks[1].data(), true), 0);
    for (auto& [key, n] : G().nodes) ASSERT_EQ(n->x, static_cast<int32_t>((key - 0x100000000ull) / 3));
    EXPECT_EQ(G().FindEdge(0x100000000ull, 0x100000003ull)->bends, (std::vector<GraphPoint>{{1, -2}, {3, 4}}));
}

TEST_F(LayoutFiles, VersionFiveIdsGoThroughTheNamesOfBuildOneThenTwo) {
    b1.Add(11, 0, "f");
    b2.Add(22, 0, "g");
    Add("f", 0, 0, 10, 10);
    Add("g", 0, 0, 10, 10);
    Add("h", 5, 5, 10, 10);
    std::string img;
    platform::ArchiveWriter w;
    // The header is only 32 bytes in this version, and the nodes follow at once. The 3 and the 1
    // are the node and edge counts.
    w.U32(layout::kImageMagic), w.U64(5), w.U32(0), w.U32(3), w.U32(1), w.U64(0);
    // Each record has its id as x, so a node's position tells which record it was given.
    for (uint64_t id : {11, 22, 33}) {
        w.U32(static_cast<uint32_t>(id)), w.U32(7), w.U32(10), w.U32(10), w.U64(id), w.U32(0), w.U32(1), w.U32(0);
    }
    // Source, target, bend count, then one bend packed into 64 bits with x in the upper half: 9
    // and 8 are read as {9, 8}.
    w.U64(11), w.U64(22), w.U64(1), w.U64((uint64_t{9} << 32) | 8);
    const std::string path = File("v5.callgraph-layout");
    WriteBytes(path, w.bytes());
    ASSERT_EQ(table->Load(QString::fromStdString(path), nullptr), 0);
    EXPECT_EQ(Node("f")->x, 11);
    EXPECT_EQ(Node("g")->x, 22);
    EXPECT_EQ(Node("h")->x, 5);  // known to neither build: left where it was
    // No edge was added before the load, so the load itself has to create this one.
    ASSERT_TRUE(G().FindEdge(NameIdOf("f"), NameIdOf("g")));
    EXPECT_EQ(G().FindEdge(NameIdOf("f"), NameIdOf("g"))->bends, (std::vector<GraphPoint>{{9, 8}}));
}

TEST_F(LayoutFiles, SaveAndLoadRoundTripTellsFrameAndView) {
    Small();
    const std::string path = File("p.callgraph-layout");
    ASSERT_EQ(table->Save(QString::fromStdString(path)), 0);
    EXPECT_EQ(Bytes(path).size(), 64u + 3 * 36 + 24 + 8);
    for (auto& [key, n] : G().nodes) n->x = n->y = 0;
    G().FindEdge(NameIdOf("alpha"), NameIdOf("gamma"))->bends.clear();
    // Made after the save, so that the one progress note expected below can only come from the
    // load.
    FrameObserver frame;
    ASSERT_EQ(table->Load(QString::fromStdString(path), &view), 0);
    EXPECT_EQ(Node("beta")->x, 300);
    EXPECT_EQ(Node("gamma")->y, 280);
    EXPECT_EQ(G().FindEdge(NameIdOf("alpha"), NameIdOf("gamma"))->bends, (std::vector<GraphPoint>{{220, 100}}));
    ASSERT_EQ(frame.progress.size(), 1u);
    EXPECT_EQ(frame.progress[0].kind, 1);
    EXPECT_EQ(frame.progress[0].value, 20);
    Drain();
    EXPECT_EQ(view.messages, (std::vector<unsigned>{ZEP_WM_LAYOUT_LOAD_FINISHED}));
    // A save that cannot be written fails and the old file stays.
    const std::string before = Bytes(path);
    // Makes the graph differ from the file on disk. Without this, a save that did write over the
    // old file would leave the same bytes and go unnoticed.
    Node("beta")->x = 999;
    EXPECT_EQ(table->Save(QString::fromStdString(folder.path().string() + "/missing/p.callgraph-layout")), -1);
    EXPECT_EQ(Bytes(path), before);
}

// CRC-32 (ISO-HDLC) bit by bit: the sum every saved image carries, also
// those of earlier builds, which must keep loading.
std::uint32_t Crc32BitByBit(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // The polynomial is in its reversed form, for lowest bit first. 0u - (crc & 1u) is all
        // ones when the bit shifted out is 1 and zero otherwise, so it switches the xor on or off.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t WordAt(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Puts the lowest byte first on any machine. The cast to unsigned char keeps a byte such as
    // 0x80 from being widened with its sign, which would set all the bits above it.
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

void PutWord(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST_F(LayoutFiles, TheSavedSumIsTheCrc32OfTheImageWithItsWordZeroed) {
    ASSERT_EQ(Crc32BitByBit("123456789"), 0xCBF43926u);  // the standard check value
    Small();
    const std::string path = File("p.callgraph-layout");
    ASSERT_EQ(table->Save(QString::fromStdString(path)), 0);
    const std::string saved = Bytes(path);
    // The sum lies inside the bytes it covers, so its own word at byte 60 counts as zero while
    // summing.
    std::string zeroed = saved;
    PutWord(zeroed, 60, 0);
    EXPECT_EQ(WordAt(saved, 60), Crc32BitByBit(zeroed));

    // A box moved by one bit under the old sum is refused; summed again as
    // an earlier build would have, it loads.
    std::string moved = saved;
    // Byte 64 is the lowest byte of the first node's x. Flipping bit 0 turns 100 into 101, or 300
    // into 301.
    moved[64] = static_cast<char>(moved[64] ^ 0x01);
    std::map<std::uint64_t, std::int32_t> xs;
    for (auto& [key, n] : G().nodes) xs[key] = n->x;
    WriteBytes(path, moved);
    EXPECT_EQ(table->Load(QString::fromStdString(path), nullptr), -1);
    // Has to come before the sum is taken: with the old word still in place the result would be a
    // different one, and the load would refuse the file.
    PutWord(moved, 60, 0);
    PutWord(moved, 60, Crc32BitByBit(moved));
    WriteBytes(path, moved);
    ASSERT_EQ(table->Load(QString::fromStdString(path), nullptr), 0);
    int movedBoxes = 0;
    // Counts the nodes whose x differs from the old one in just the lowest bit. The keys decide
    // which node comes first in the file, so none is named here.
    for (auto& [key, n] : G().nodes) movedBoxes += n->x == (xs[key] ^ 1) ? 1 : 0;
    EXPECT_EQ(movedBoxes, 1);
}

TEST_F(LayoutFiles, LoadRemovesExcludedNodesFromTheMainGraph) {
    Small();
    const std::string path = File("p.callgraph-layout");
    ASSERT_EQ(table->Save(QString::fromStdString(path)), 0);
    // beta is still in both the graph and the file at this point, so only the load can take it
    // out.
    TheDeleteNodeList().FindOrAdd(NameIdOf("beta")).flag = 1;
    TheDeleteNodeList().applied = true;
    // The load is handed another graph, yet the node has to go from G().
    CGraphAttribute other;
    ASSERT_EQ(table->Load(QString::fromStdString(path), nullptr, &other), 0);
    EXPECT_FALSE(Node("beta"));
    EXPECT_TRUE(Node("alpha"));
}

TEST_F(LayoutFiles, BrokenFilesChangeNothingAndTellNoOne) {
    Small();
    const std::string path = File("p.callgraph-layout");
    ASSERT_EQ(table->Save(QString::fromStdString(path)), 0);
    const std::string good = Bytes(path);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string moreNodes = good, bendsPast = good, wrongMagic = good;
    // Byte 16 is the node count. Four records would reach to 64 + 144 = 208, but the file has 204
    // bytes.
    moreNodes[16] = 4;
    // The edge starts at 64 + 108 and its bend count 16 bytes later. Two bends need 16 bytes where
    // 8 are left.
    bendsPast[64 + 108 + 16] = 2;
    wrongMagic[3] = 0x02;
    const Case cases[] = {{"shorter than its header", good.substr(0, 30)},
                          {"counts beyond the data", moreNodes},
                          {"a bend count past the end", bendsPast},
                          {"wrong magic", wrongMagic},
                          {"empty", ""}};
    // Read ahead on a worker or by the load itself: the same refusal, and
    // the same log line in the load's name.
    std::vector<std::string> logs[2];
    for (bool ahead : {false, true}) {
        // Emptied so that each pass keeps only its own lines; the two lists are compared at the
        // end.
        log.clear();
        for (const auto& c : cases) {
            // No box was saved with x = 1 (they have 100, 300 and 500), so even a file applied in
            // part would show.
            for (auto& [key, n] : G().nodes) n->x = 1;
            WriteBytes(path, c.bytes);
            if (ahead) table->ReadLayoutAhead(QString::fromStdString(path));
            FrameObserver frame;
            EXPECT_EQ(table->Load(QString::fromStdString(path), &view), -1) << c.what;
            for (auto& [key, n] : G().nodes) EXPECT_EQ(n->x, 1) << c.what;
            EXPECT_TRUE(frame.progress.empty()) << c.what;
        }
        const QString none = QString::fromStdString(File("none.callgraph-layout"));
        if (ahead) table->ReadLayoutAhead(none);
        EXPECT_EQ(table->Load(none, &view), -1);
        logs[ahead] = log;
    }
    // One line for each of the five cases and one for the file that does not exist.
    EXPECT_EQ(logs[0].size(), std::size(cases) + 1);
    EXPECT_EQ(logs[1], logs[0]);
    Drain();
    EXPECT_TRUE(view.messages.empty());
}

// What a load leaves in the graph, as the image it would save and the
// fields the image does not hold.
std::string LoadedState(CGraphAttribute& g) {
    std::string b(static_cast<size_t>(GraphImageSize(g)), '\0');
    // Changes the graph it looks at: chunkSize is set here, and WriteImage clears kFramed and the
    // reserved values.
    g.chunkSize = static_cast<int32_t>(b.size());
    if (g.WriteImage(b.data(), false) != 0) return "no image";
    return b + "|" + std::to_string(g.canvasWidth) + "x" + std::to_string(g.canvasHeight) + "|" +
           std::to_string(g.imageSize) + "|" + std::to_string(g.focusNode ? g.focusNode->x : -1);
}

TEST_F(LayoutFiles, AReadAheadGivesEachLoadWhatAPlainLoadGivesUntilTheFileChanges) {
    // Large enough that the worker is still decoding when the load asks.
    std::mt19937_64 rng(5);
    for (std::uint64_t i = 0; i < 5000; ++i) {
        CGraphNode* n = G().newNode(0x80000000ull | (i << 12));
        // Positions stay below 100000, so the 123456 and 654321 set further down are sure to
        // change the file.
        n->x = static_cast<int32_t>(rng() % 100000), n->y = static_cast<int32_t>(rng() % 100000);
        n->width = 40, n->height = 30, n->level = 1;
    }
    std::vector<std::uint64_t> keys;
    for (auto& [k, n] : G().nodes) keys.push_back(k);
    for (int i = 0; i < 15000; ++i) {
        CEdge* e = G().addEdge(keys[rng() % keys.size()], keys[rng() % keys.size()], 2, false, 0);
        e->bends = {{static_cast<int32_t>(rng() % 1000), 3}};
    }
    const std::string path = File("p.callgraph-layout");
    const QString qpath = QString::fromStdString(path);
    // Also clears the canvas size and the focus node, which LoadedState compares and a load has to
    // set again.
    auto scramble = [&] {
        for (auto& [k, n] : G().nodes) n->x = n->y = 0;
        G().canvasWidth = G().canvasHeight = 0;
        G().focusNode = nullptr;
    };
    auto plainLoad = [&] {
        scramble();
        // Otherwise the load could take a read still held from earlier and would be no measure for
        // the others.
        table->DropLayoutAhead();
        EXPECT_EQ(table->Load(qpath, nullptr), 0);
        return LoadedState(G());
    };
    ASSERT_EQ(table->Save(qpath), 0);
    const std::string first = plainLoad();

    // Two views load the unchanged file: both take the one read.
    table->ReadLayoutAhead(qpath);
    for (int view = 0; view < 2; ++view) {
        scramble();
        ASSERT_EQ(table->Load(qpath, nullptr), 0);
        EXPECT_EQ(LoadedState(G()), first) << "view " << view;
    }

    // A file changed after the read ahead is read again by the load.
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"saved over (a new file renamed in)", [&] {
             // plainLoad has just filled the graph from the file, so the saved image differs from
             // the old one in this position.
             G().FindNode(keys[7])->x = 123456;
             ASSERT_EQ(table->Save(qpath), 0);
         }},
        {"written in place, its size changed", [&] {
             G().FindNode(keys[8])->x = 654321;
             // 0x7000 is a new key, below all the others, so the file grows by one node record of
             // 36 bytes.
             G().newNode(0x7000)->width = 5;
             std::string b(static_cast<size_t>(GraphImageSize(G())), '\0');
             G().chunkSize = static_cast<int32_t>(b.size());
             ASSERT_EQ(G().WriteImage(b.data(), false), 0);
             WriteBytes(path, b);  // no sum word: the load takes it unchecked
         }},
    };
    for (const Change& c : changes) {
        const std::string before = plainLoad();
        table->ReadLayoutAhead(qpath);
        // Has to follow ReadLayoutAhead: what the worker has read may now be out of date, and the
        // load must notice.
        c.make();
        scramble();
        ASSERT_EQ(table->Load(qpath, nullptr), 0) << c.what;
        // Taken before plainLoad, which fills the same graph again.
        const std::string loaded = LoadedState(G());
        const std::string want = plainLoad();
        // Makes sure that the change altered the result; if not, a load that used the old read
        // would pass the next check too.
        EXPECT_NE(want, before) << c.what;
        EXPECT_EQ(loaded, want) << c.what;
    }
    table->ReadLayoutAhead(qpath);
    // The content may already be in memory, but a load of a file that is gone must still fail.
    std::filesystem::remove(path);
    EXPECT_EQ(table->Load(qpath, nullptr), -1);
}

TEST_F(LayoutFiles, ImpactLoadMakesTheGraphOfANewKeyAndTellsItsView) {
    Small();
    const std::string path = File("impact.cgl");
    ASSERT_EQ(table->Save(QString::fromStdString(path)), 0);
    // Nothing else in this test hands the view to the table, so the message at the end has to go
    // by this entry.
    table->keyToView[NameIdOf("alpha")] = &view;
    FrameObserver frame;
    ASSERT_EQ(table->Load_Impact_Common(NameIdOf("alpha"), QString::fromStdString(path), nullptr, false), 0);
    ASSERT_TRUE(table->impactGraphs.count(NameIdOf("alpha")));
    CGraphAttribute& impact = *table->impactGraphs[NameIdOf("alpha")];
    // gamma reaches furthest right: middle 500, half width 45 and margin 50 make 595.
    EXPECT_EQ(impact.canvasWidth, 500 + 45 + 50);
    EXPECT_TRUE(impact.FindEdge(NameIdOf("alpha"), NameIdOf("gamma")));
    // Key 0 is refused although the file is good. The single message at the end shows that this
    // call did not tell the view.
    EXPECT_EQ(table->Load_Impact_Common(0, QString::fromStdString(path), nullptr, true), -1);
    EXPECT_TRUE(frame.progress.empty());
    Drain();
    EXPECT_EQ(view.messages, (std::vector<unsigned>{ZEP_WM_LAYOUT_LOAD_FINISHED}));
}

TEST_F(LayoutFiles, LargeImagesCrossBetweenTheTwoPrograms) {
    // 100,000 nodes and 300,000 edges with bends, both ways in 1 MiB chunks.
    std::mt19937_64 rng(11);
    for (std::uint64_t i = 0; i < 100000; ++i) {
        CGraphNode* n = G().newNode(0x80000000ull | (i << 12));
        n->x = static_cast<int32_t>(rng() % 100000);
        n->y = static_cast<int32_t>(rng() % 100000);
        n->width = 40 + static_cast<int32_t>(rng() % 200);
        n->height = 30;
        n->level = static_cast<int32_t>(rng() % 9) - 4;
        // Leaves out the flags that the image code acts on: writing clears kFramed, and the
        // self-call flags can change a box's width.
        n->flags = static_cast<std::uint32_t>(rng()) & ~(CGraphNode::kFramed | CGraphNode::kSelfCall1 | CGraphNode::kSelfCall2);
    }
    std::vector<std::uint64_t> keys;
    for (auto& [k, n] : G().nodes) keys.push_back(k);
    std::set<std::pair<std::uint64_t, std::uint64_t>> pairs;
    while (pairs.size() < 300000) {
        const std::uint64_t s = keys[rng() % keys.size()], t = keys[rng() % keys.size()];
        pairs.insert({s, t});
        CEdge* e = G().addEdge(s, t, 2, false, 0);
        // A pair drawn twice must not add to the bends of its first draw. The set counts a
        // repeated pair once, so the loop goes on until there are 300000 distinct ones.
        e->bends.clear();
        for (unsigned b = rng() % 3; b > 0; --b)
            e->bends.push_back({static_cast<int32_t>(rng()), static_cast<int32_t>(rng())});
    }
    // Quarrin writes, vq reads: vq keeps every node record and edge pair.
    std::vector<char> chunk(layout::kExchangeChunk);
    layout::LayoutExchangeBuffer vq;
    G().chunkSize = static_cast<int32_t>(chunk.size());
    int w = G().WriteImage(chunk.data(), false);
    // Both sides share one buffer, so each chunk has to be read before the next is written over
    // it. The two results must agree at each step: 1 while chunks follow, 0 at the end.
    int r = vq.ReadFirstChunk(chunk.data(), chunk.size());
    while (w == 1) {
        ASSERT_EQ(r, 1);
        w = G().WriteImageNext(chunk.data(), false);
        r = vq.ReadChunk(chunk.data(), chunk.size());
    }
    ASSERT_EQ(w, 0);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(vq.nodes().size(), G().nodes.size());
    for (auto& [k, n] : G().nodes) {
        const auto& rec = vq.nodes().at(k).record;
        ASSERT_EQ(rec.x, n->x);
        ASSERT_EQ(rec.width, n->width);
        ASSERT_EQ(rec.level, n->level);
        ASSERT_EQ(rec.flags, n->flags);
    }
    EXPECT_EQ(vq.targetCount(), 300000u);
    // vq answers with its own positions and bends; Quarrin reads them back.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<GraphPoint>> sent;
    // Positions made from the key can be worked out again after the read, without keeping a copy.
    for (auto& [k, n] : vq.nodes()) n.record.x = static_cast<int32_t>(k % 977), n.record.y = 5;
    for (auto& [s, src] : vq.edges())
        for (auto& t : src.targets) {
            t.bends = {{static_cast<int32_t>(s % 1000), -7}};
            sent[{t.source, t.target}] = {{static_cast<int32_t>(s % 1000), -7}};
        }
    w = vq.WriteFirstChunk(chunk.data());
    r = G().ReadImage(chunk.data(), false);
    while (w == 1) {
        ASSERT_EQ(r, 1);
        w = vq.WriteNextChunk(chunk.data(), chunk.size());
        r = G().ReadImageNext(chunk.data(), false);
    }
    ASSERT_EQ(w, 0);
    ASSERT_EQ(r, 0);
    // vq answers in version 7 while the graph's own images carry 8, so imageVersion now tells of
    // the image that was read.
    EXPECT_EQ(G().imageVersion, 7);
    for (auto& [k, n] : G().nodes) {
        ASSERT_EQ(n->x, static_cast<int32_t>(k % 977));
        ASSERT_EQ(n->y, 5);
    }
    for (const auto& [pair, bends] : sent) ASSERT_EQ(G().FindEdge(pair.first, pair.second)->bends, bends);
}
