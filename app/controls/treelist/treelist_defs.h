// Message numbers, structures and flag values of the tree-list control. The
// numbers and member orders are those of the tree-view protocol the views are
// written against; nothing here includes a platform header.
#pragma once

#include <cstdint>

namespace treelist {

using WCHAR = char16_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;
using COLORREF = uint32_t;
// Item numbers (and the own insert positions) travel in pointer-sized members.
using HTREEITEM = uint64_t;
using HIMAGELIST = uintptr_t;

// Carries the vocabulary shared by the tree-list control and its callers. A request is a message
// number with two integer parameters, one of which may hold the address of a request structure.
// Events travel the other way in structures that begin with NMHDR, whose code tells the receiver
// which payload follows. The item and column structures carry a mask, and its flag bits say which
// of their members count.
class TreeListCore;

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
};

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// One structure serves for reading and writing items and single cells. Members without their TVIF_
// bit in mask are to be ignored, and stateMask narrows a state change to the bits set in it. With
// TVIF_SUBITEM, cChildren holds a column number instead of a child count, so code must test that
// bit before it reads the member.
struct TVITEMW {
    uint32_t mask = 0;
    HTREEITEM hItem = 0;
    uint32_t state = 0;
    uint32_t stateMask = 0;
    WCHAR* pszText = nullptr;
    int32_t cchTextMax = 0;
    int32_t iImage = 0;
    int32_t iSelectedImage = 0;
    int32_t cChildren = 0;
    LPARAM lParam = 0;
};

// hInsertAfter takes either the number of an existing sibling or one of the TVI_ positions defined
// further down.
struct TVINSERTSTRUCTW {
    HTREEITEM hParent = 0;
    HTREEITEM hInsertAfter = 0;
    TVITEMW item;
};

// The caller fills in pt; flags and hItem are the answer, with flags made of TVHT_ bits.
struct TVHITTESTINFO {
    POINT pt;
    uint32_t flags = 0;
    HTREEITEM hItem = 0;
};

using PFNTVCOMPARE = int (*)(LPARAM a, LPARAM b, LPARAM param);

// The compare routine receives the lParam values of two items, not their numbers, and lParam here
// comes back as its third argument. A negative result puts the first item before the second.
struct TVSORTCB {
    HTREEITEM hParent = 0;
    PFNTVCOMPARE lpfnCompare = nullptr;
    LPARAM lParam = 0;
};

// Compare routine of insert position 0xFFFF0007, passed in item.hItem.
using PFNTLINSERTCOMPARE = int (*)(TreeListCore* ctl, HTREEITEM sibling, const WCHAR* siblingText,
                                   const WCHAR* newText, LPARAM siblingData, LPARAM newData);

// mask holds LVCF_ bits, and a member counts only when its bit is set.
struct LVCOLUMNW {
    uint32_t mask = 0;
    int32_t fmt = 0;
    int32_t cx = 0;
    WCHAR* pszText = nullptr;
    int32_t cchTextMax = 0;
    int32_t iSubItem = 0;
    int32_t iImage = 0;
    int32_t iOrder = 0;
};

// Must stay the first member of each notification structure. The sender passes the address of hdr,
// and the receiver casts it back to the full structure according to code.
struct NMHDR {
    TreeListCore* hwndFrom = nullptr;
    uint64_t idFrom = 0;
    int32_t code = 0;
};

// An in-place cell change fills itemNew, puts the triggering key in action and the packed pointer
// position in ptDrag; itemOld keeps its defaults there.
struct NMTREEVIEWW {
    NMHDR hdr;
    uint32_t action = 0;
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};

// Used at the start and end of an edit and to hand text back to the parent. The editor points
// pszText at a local string, so a receiver has to copy the text before it returns. After a
// cancelled edit the mask lacks TVIF_TEXT and pszText is null.
struct NMTVDISPINFOW {
    NMHDR hdr;
    TVITEMW item;
};

// TLN_COLUMNWIDTHCHANGED payload.
struct NMTLCOLUMN {
    NMHDR hdr;
    int32_t column = 0;
    int32_t position = 0;
    int32_t left = 0;
    int32_t width = 0;
};

// Header notification as the header seam delivers it.
struct NMHEADERW {
    NMHDR hdr;
    int32_t iItem = 0;
    int32_t iButton = 0;
    int32_t width = -1;     // new width for width changes, -1 when none
    int32_t newOrder = -1;  // display position of a drop (HDN_ENDDRAG)
};

// TLM_FINDITEM request.
struct TVFIND {
    uint32_t uFlags = 0;
    int32_t uColumn = 0;
    uint32_t uState = 0;
    uint32_t uStateMask = 0;
    LPARAM lParam = 0;
    const WCHAR* pText = nullptr;
};

// TLM_SORTCHILDRENFN request. The function object is a plain function with a
// context pointer so that this header stays free of <functional>.
using PFNTLSORT = int (*)(void* context, TreeListCore* ctl, HTREEITEM a, HTREEITEM b, LPARAM dataA,
                          LPARAM dataB, int64_t param);
// Optional: an item's sort key. When every item of a level has one, the level
// follows the keys (ascending) and fn orders only items of equal keys; the
// caller answers a key only where fn would order the items as their keys do.
using PFNTLSORTKEY = bool (*)(void* context, HTREEITEM item, LPARAM data, uint64_t* key);
// context is the first argument of both fn and key, which lets plain functions reach the caller's
// state. It has to stay valid until the sort has returned.
struct TVSORTFN {
    HTREEITEM hParent = 0;
    PFNTLSORT fn = nullptr;
    void* context = nullptr;
    int64_t param = 0;
    PFNTLSORTKEY key = nullptr;
};

// These positions are zero-extended into the 64-bit HTREEITEM. A sign-extended 0xFFFFFFFFFFFF0000
// would not compare equal to TVI_ROOT.
constexpr HTREEITEM TVI_ROOT = 0xFFFF0000;
constexpr HTREEITEM TVI_FIRST = 0xFFFF0001;
constexpr HTREEITEM TVI_LAST = 0xFFFF0002;
constexpr HTREEITEM TVI_SORT = 0xFFFF0003;
constexpr HTREEITEM TVI_AFTER_PARENT = 0xFFFF0005;   // new last sibling of hParent
constexpr HTREEITEM TVI_BEFORE_PARENT = 0xFFFF0006;  // directly before hParent
constexpr HTREEITEM TVI_SORTEX = 0xFFFF0007;         // sorted with a compare routine
// There is room for n up to 0x1EFFFF; adding 0x1F0000 (2,031,616) would give 0xFFFF0000, which is
// TVI_ROOT.
constexpr HTREEITEM TVI_AFTER_CHILD = 0xFFE00000;    // + n: after the n-th child
// An all-ones marker, not an address: compare against it before reading through a text pointer. It
// is an inline const because reinterpret_cast is not allowed in a constexpr initializer.
inline WCHAR* const LPSTR_TEXTCALLBACKW = reinterpret_cast<WCHAR*>(static_cast<intptr_t>(-1));

// Base of the TVM_ numbers: TVM_EDITLABELW is 0x1100 + 65 = 4417. The TLM_ numbers start at 4441,
// above the last TVM_ value, so the two ranges do not meet.
constexpr uint32_t TV_FIRST = 0x1100;
enum : uint32_t {
    TVM_DELETEITEM = TV_FIRST + 1,
    TVM_EXPAND = TV_FIRST + 2,
    TVM_GETITEMRECT = TV_FIRST + 4,
    TVM_GETCOUNT = TV_FIRST + 5,
    TVM_GETINDENT = TV_FIRST + 6,
    TVM_SETINDENT = TV_FIRST + 7,
    TVM_GETIMAGELIST = TV_FIRST + 8,
    TVM_SETIMAGELIST = TV_FIRST + 9,
    TVM_GETNEXTITEM = TV_FIRST + 10,
    TVM_SELECTITEM = TV_FIRST + 11,
    TVM_GETEDITCONTROL = TV_FIRST + 15,
    TVM_GETVISIBLECOUNT = TV_FIRST + 16,
    TVM_HITTEST = TV_FIRST + 17,
    TVM_CREATEDRAGIMAGE = TV_FIRST + 18,
    TVM_SORTCHILDREN = TV_FIRST + 19,
    TVM_ENSUREVISIBLE = TV_FIRST + 20,
    TVM_SORTCHILDRENCB = TV_FIRST + 21,
    TVM_ENDEDITLABELNOW = TV_FIRST + 22,
    TVM_SETTOOLTIPS = TV_FIRST + 24,
    TVM_GETTOOLTIPS = TV_FIRST + 25,
    TVM_SETINSERTMARK = TV_FIRST + 26,
    TVM_SETITEMHEIGHT = TV_FIRST + 27,
    TVM_GETITEMHEIGHT = TV_FIRST + 28,
    TVM_SETBKCOLOR = TV_FIRST + 29,
    TVM_SETTEXTCOLOR = TV_FIRST + 30,
    TVM_GETBKCOLOR = TV_FIRST + 31,
    TVM_GETTEXTCOLOR = TV_FIRST + 32,
    TVM_SETINSERTMARKCOLOR = TV_FIRST + 37,
    TVM_GETINSERTMARKCOLOR = TV_FIRST + 38,
    TVM_GETITEMSTATE = TV_FIRST + 39,
    TVM_SETLINECOLOR = TV_FIRST + 40,
    TVM_GETLINECOLOR = TV_FIRST + 41,
    TVM_SETEXTENDEDSTYLE = TV_FIRST + 44,
    TVM_GETEXTENDEDSTYLE = TV_FIRST + 45,
    TVM_INSERTITEMW = TV_FIRST + 50,
    TVM_GETITEMW = TV_FIRST + 62,
    TVM_SETITEMW = TV_FIRST + 63,
    TVM_GETISEARCHSTRINGW = TV_FIRST + 64,
    TVM_EDITLABELW = TV_FIRST + 65,

    TLM_GETITEMBYTES = 4441,
    TLM_ISACTIVEPANE = 4442,
    TLM_LINKPANE = 4443,
    TLM_SETCOLUMNORDER = 4444,
    TLM_GETCOLUMNORDER = 4445,
    TLM_SETHOTCELL = 4446,
    TLM_GETCELLVISIBILITY = 4447,
    TLM_EXPANDEDIMAGEOFFSET = 4448,
    TLM_SELECTBRANCH = 4449,
    TLM_FINDITEM = 4450,
    TLM_GETROWSONSCREEN = 4452,
    TLM_SETCHOICEIMAGE = 4453,
    TLM_SETCOLUMNEDIT = 4454,
    TLM_SORTCHILDRENFN = 4456,
    TLM_GETUSERDATA = 4457,
    TLM_GETUSERDATASIZE = 4458,
    TLM_SETUSERDATASIZE = 4459,
    TLM_GETCOLUMNWIDTH = 4460,
    TLM_SETCOLUMNWIDTH = 4461,
    TLM_GETCOLUMN = 4462,
    TLM_SETCOLUMN = 4464,
    TLM_GETITEMROW = 4466,
    TLM_GETROWCOUNT = 4467,
    TLM_GETROWITEM = 4468,
    TLM_GETCELLTEXTCOLOR = 4469,
    TLM_SETCELLTEXTCOLOR = 4470,
    TLM_GETCELLBKCOLOR = 4471,
    TLM_SETCELLBKCOLOR = 4472,
    TLM_SETTRACKCELL = 4473,
    TLM_SELECTCELL = 4474,
    TLM_INSERTCOLUMN = 4475,
    TLM_DELETECOLUMN = 4477,
    TLM_GETCOLUMNCOUNT = 4478,
    TLM_GETHEADER = 4479,

    WM_SIZE = 0x0005,
    WM_TIMER = 0x0113,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_MOUSEWHEEL = 0x020A,
    WM_NOTIFY = 0x004E,
    WM_SYSCOLORCHANGE = 0x0015,
    WM_GETFONT = 0x0031,
    CCM_GETUNICODEFORMAT = 0x2006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_GETDLGCODE = 0x0087,
    WM_KEYUP = 0x0101,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    // The key code and the DLGC_ answer bits share this enum with the messages but are not message
    // numbers, so they do not belong among the case labels of a message switch.
    VK_RETURN = 0x0D,
    DLGC_WANTARROWS = 0x0001,
    DLGC_WANTALLKEYS = 0x0004,
    DLGC_WANTCHARS = 0x0080,
};

// Notification codes.
enum : int32_t {
    // Notification codes are negative, which is why this enum and NMHDR::code are signed.
    NM_CLICK = -2,
    NM_DBLCLK = -3,
    NM_RETURN = -4,
    NM_RCLICK = -5,
    NM_RDBLCLK = -6,
    NM_SETFOCUS = -7,
    NM_KILLFOCUS = -8,
    TVN_KEYDOWN = -412,
    TVN_GETINFOTIPW = -414,
    TVN_SINGLEEXPAND = -415,
    TVN_SELCHANGINGW = -450,
    TVN_SELCHANGEDW = -451,
    TVN_GETDISPINFOW = -452,
    TVN_SETDISPINFOW = -453,
    TVN_ITEMEXPANDINGW = -454,
    TVN_ITEMEXPANDEDW = -455,
    TVN_BEGINDRAGW = -456,
    TVN_DELETEITEMW = -458,
    TVN_BEGINLABELEDITW = -459,
    TVN_ENDLABELEDITW = -460,
    TLN_GETTIPTEXT = -432,
    TLN_EDITREQUEST = -435,
    TLN_CLICK = -436,
    TLN_RCLICK = -437,
    TLN_COLUMNWIDTHCHANGED = -438,

    HDN_GETDISPINFOA = -309,
    HDN_BEGINDRAG = -310,
    HDN_ENDDRAG = -311,
    HDN_ITEMCHANGEDW = -321,
    HDN_ITEMCLICKW = -322,
    HDN_ITEMDBLCLICKW = -323,
    HDN_DIVIDERDBLCLICKW = -325,
    HDN_BEGINTRACKW = -326,
    HDN_ENDTRACKW = -327,
    HDN_TRACKW = -328,
    HDN_GETDISPINFOW = -329,
};

// Several independent groups share this enum, and equal numbers mean different things in each:
// 0x0002 is TVIF_IMAGE, TVIS_SELECTED, TVS_HASLINES and TLS_EX_MULTISELECT. A value makes sense
// only with the member it belongs to.
enum : uint32_t {
    TVIF_TEXT = 0x0001,
    TVIF_IMAGE = 0x0002,
    TVIF_PARAM = 0x0004,
    TVIF_STATE = 0x0008,
    TVIF_HANDLE = 0x0010,
    TVIF_SELECTEDIMAGE = 0x0020,
    TVIF_CHILDREN = 0x0040,
    TVIF_SUBITEM = 0x8000,         // cell addressed, column in cChildren
    TVIF_TEXTPTR = 0x80000000,     // read: hand out the control's own text pointer

    TVIS_SELECTED = 0x0002,
    TVIS_CUT = 0x0004,
    TVIS_DROPHILITED = 0x0008,
    TVIS_BOLD = 0x0010,
    TVIS_EXPANDED = 0x0020,
    TVIS_EXPANDEDONCE = 0x0040,
    TVIS_EXPANDPARTIAL = 0x0080,
    TVIS_OVERLAYMASK = 0x0F00,
    // A four-bit image number, not four flags: state image 2 is stored as 2 << 12 = 0x2000. Clear
    // the whole field before writing a new number.
    TVIS_STATEIMAGEMASK = 0xF000,

    TVS_HASBUTTONS = 0x0001,
    TVS_HASLINES = 0x0002,
    TVS_LINESATROOT = 0x0004,
    TVS_EDITLABELS = 0x0008,
    TVS_SHOWSELALWAYS = 0x0020,
    TVS_NOTOOLTIPS = 0x0080,
    TVS_CHECKBOXES = 0x0100,
    TVS_TRACKSELECT = 0x0200,
    TVS_SINGLEEXPAND = 0x0400,
    TVS_INFOTIP = 0x0800,
    TVS_NOSCROLL = 0x2000,
    TVS_NONEVENHEIGHT = 0x4000,
    WS_DISABLED = 0x08000000,

    TLS_EX_MULTISELECT = 0x00000002,
    TLS_EX_NOHSCROLL = 0x00000020,
    TLS_EX_HEADERIMAGES = 0x00000400,
    TLS_EX_NOTIFYCOLUMNWIDTH = 0x00000800,
    TLS_EX_DRAGCOLUMNS = 0x00001000,
    TLS_EX_SINGLECHECK = 0x00002000,
    TLS_EX_ODDHEIGHT = 0x00004000,
    TLS_EX_CHECKBIT = 0x00008000,
    TLS_EX_GRIDLINES = 0x00010000,
    TLS_EX_CELLSELECT = 0x00040000,
    TLS_EX_FULLROWSELECT = 0x00080000,
    TLS_EX_TIPFROMPARENT = 0x00100000,
    TLS_EX_FIXEDCOLUMNS = 0x00800000,
    TLS_EX_NOHEADER = 0x01000000,
    TLS_EX_AUTOFILL = 0x08000000,
    TLS_EX_SHAREIMAGELISTS = 0x20000000,

    // The low values are actions, with TVE_TOGGLE equal to both others combined, so compare the
    // low two bits as a number. 0x4000 and 0x8000 are modifiers added to an action.
    TVE_COLLAPSE = 1,
    TVE_EXPAND = 2,
    TVE_TOGGLE = 3,
    TVE_EXPANDPARTIAL = 0x4000,
    TVE_COLLAPSERESET = 0x8000,

    TVGN_DROPHILITE = 8,
    TVGN_CARET = 9,
    TVGN_FIRSTVISIBLE = 5,

    // Hit results are single bits, so one test can cover several parts: icon, label and state icon
    // together are 0x0046.
    TVHT_NOWHERE = 0x0001,
    TVHT_ONITEMICON = 0x0002,
    TVHT_ONITEMLABEL = 0x0004,
    TVHT_ONITEMINDENT = 0x0008,
    TVHT_ONITEMBUTTON = 0x0010,
    TVHT_ONITEMRIGHT = 0x0020,
    TVHT_ONITEMSTATEICON = 0x0040,
    TVHT_ABOVE = 0x0100,
    TVHT_BELOW = 0x0200,

    TVSIL_NORMAL = 0,
    TVSIL_STATE = 2,

    LVCF_FMT = 0x0001,
    LVCF_WIDTH = 0x0002,
    LVCF_TEXT = 0x0004,
    LVCF_SUBITEM = 0x0008,
    LVCF_IMAGE = 0x0010,
    LVCF_ORDER = 0x0020,
    LVCF_COLLAPSIBLE = 0x40000000,  // with format bit 0x20000000
    LVCF_FIXED = 0x80000000,        // with format bit 0x10000000
    // Right is 1 and centre is 2 here, while the editor reads TreeListColumn::alignment as 1 for
    // centre and 2 for right. A format value must be translated, not copied.
    LVCFMT_RIGHT = 1,
    LVCFMT_CENTER = 2,
    LVCFMT_COLLAPSIBLE = 0x20000000,
    LVCFMT_FIXED = 0x10000000,

    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
};

// Equal to TL_NOCOLOR, so a comparison cannot tell the two apart. Neither collides with a real
// colour, whose top byte is zero in the 0x00BBGGRR layout.
constexpr COLORREF CLR_DEFAULT = 0xFFFFFFFF;
constexpr COLORREF TL_NOCOLOR = 0xFFFFFFFF;
constexpr uint32_t kTimerToolTip = 14610;
constexpr uint32_t kTimerStoreMaintenance = 14611;
// Column numbers run from 0 to 31 and so fit the eight bits that the packed edit request gives
// them.
constexpr uint32_t kMaxColumns = 32;
constexpr uint32_t kMaxTextLength = 65535;
constexpr uint32_t kColumnOrderFromHeader = 0x88776655;
constexpr int32_t kRestoreWidth = 0x44332211;

}  // namespace treelist
