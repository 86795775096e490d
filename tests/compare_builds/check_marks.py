#!/usr/bin/env python3
"""Holds the change marks of a comparison of two builds against outside oracles.

The comparison project is made as a user makes it (quarrin -p P -s OLD -d NEW -r,
offscreen) and symprobe -org OLD -pP -compSymRel NEW is run beside it. Then:
  - added and removed must equal the functions defined in one build's DWARF only,
    as readelf reads it, or, for code without DWARF (a C library whose units the
    reader steps over, assembly, start-up files), in one build's symbol table only;
  - changed and same must agree with a masked objdump comparison (addresses,
    immediates and symbol labels masked, literal pool words masked only when they
    point into a loaded section) on at least --agree percent of the functions in
    both builds; every disagreement is printed;
  - where the call graph's tree report and symprobe answer otherwise than the
    function list for a function, that is printed.
A gcc clone's rows and nodes carry the symbol table's name (f.part.0) and may pair
with f of the other build; DWARF and objdump know the clone's code as f's, so the
rows of f and its clones are judged together, as f.

Exit 0 when it holds, 1 when not, 77 when the inputs are missing (skipped).
"""
import argparse
import bisect
import collections
import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def run(argv, env=None, timeout=1800):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=timeout,
                          check=False)


# ---- DWARF oracle (readelf) ----

DIE = re.compile(r'^ <(\d+)><([0-9a-f]+)>: Abbrev Number: \d+ \((DW_TAG_\w+)\)')
ATTR = re.compile(r'^    <[0-9a-f]+>\s+(DW_AT_\w+)\s*:\s*(.*)$')


def dwarf_functions(elf):
    """name -> has code, for every function defined (not only declared) in the DWARF."""
    out = run(['readelf', '--debug-dump=info', '-W', elf]).stdout.decode('utf-8', 'replace')
    dies = {}
    units = {}
    order = []
    cur = None
    unit = 0
    skipped = set()
    for line in out.splitlines():
        if line.startswith('  Compilation Unit @ offset'):
            unit += 1
            continue
        v = re.match(r'^   Version:\s+(\d+)', line)
        if v and int(v.group(1)) > 4:
            # The reader steps over DWARF 5 units (a C library built so is
            # linked in): what they define is no function of the comparison.
            skipped.add(unit)
            continue
        m = DIE.match(line)
        if m:
            cur = {'tag': m.group(3), 'depth': int(m.group(1)), 'unit': unit}
            if cur['depth'] == 0:
                units[unit] = cur
            dies[int(m.group(2), 16)] = cur
            order.append(cur)
            continue
        m = ATTR.match(line)
        if m and cur is not None:
            cur[m.group(1)] = m.group(2)
    def ref(value):
        r = re.search(r'<0x([0-9a-f]+)>', value)
        return dies.get(int(r.group(1), 16)) if r else None
    def text(value):
        # (string) x, (strp) (offset: 0x..): x, (indirect string, offset: 0x..): x
        return re.sub(r'^(\s*\([^()]*\)\s*:?)+', '', value).strip()
    def name(d, seen=0):
        if 'DW_AT_name' in d:
            return text(d['DW_AT_name'])
        for a in ('DW_AT_abstract_origin', 'DW_AT_specification'):
            if a in d and seen < 4:
                o = ref(d[a])
                if o:
                    return name(o, seen + 1)
        return None
    def type_text(d, seen=0):
        if d is None or seen > 12:
            return 'void'
        t = d['tag'][7:-5] if d['tag'].endswith('_type') else d['tag']
        n = text(d.get('DW_AT_name', ''))
        inner = ref(d['DW_AT_type']) if 'DW_AT_type' in d else None
        if n and t in ('typedef', 'base', 'structure', 'union', 'enumeration'):
            return n
        return '%s(%s)' % (t, type_text(inner, seen + 1))
    # An abstract instance that nothing names as its origin was inlined
    # nowhere: the program holds no copy of that function.
    origins = {id(ref(d['DW_AT_abstract_origin'])) for d in order if 'DW_AT_abstract_origin' in d}
    funcs = {}
    signature = {}
    # What symprobe's switches compare of a function called: its return type
    # and whether it is static; and the functions inlined into each function.
    callee = {}
    inlined = collections.defaultdict(set)
    for k, d in enumerate(order):
        if d['tag'] != 'DW_TAG_subprogram' or d['depth'] != 1 or d['unit'] in skipped:
            continue
        code = 'DW_AT_low_pc' in d or 'DW_AT_ranges' in d
        if not code and ('DW_AT_inline' not in d or id(d) not in origins):
            continue  # a declaration, or inlined nowhere
        n = name(d)
        if not n:
            continue
        # A function is known by its name and the file that defines it.
        cu = os.path.basename(text(units.get(d['unit'], {}).get('DW_AT_name', '')))
        funcs[(cu, n)] = funcs.get((cu, n), False) or code
        if code:
            for c in order[k + 1:]:
                if c['depth'] <= 1:
                    break
                if c['tag'] == 'DW_TAG_inlined_subroutine' and name(c):
                    inlined[n].add(name(c))
        if 'DW_AT_abstract_origin' not in d and (cu, n) not in signature:
            params = []
            for c in order[k + 1:]:
                if c['depth'] <= 1:
                    break
                if c['depth'] == 2 and c['tag'] == 'DW_TAG_formal_parameter':
                    params.append(type_text(ref(c['DW_AT_type']) if 'DW_AT_type' in c else None))
            ret = type_text(ref(d['DW_AT_type'])) if 'DW_AT_type' in d else 'void'
            signature[(cu, n)] = ret + '(' + ','.join(params) + ')'
            callee.setdefault(n, (ret, 'DW_AT_external' in d))
    return funcs, signature, callee, inlined


def symbol_functions(elf, known):
    """Function symbols of code that no read DWARF names: functions all the same.
    Symbols at one address are one function under several names (a C library's
    aliases such as printf and iprintf): they come back as one group."""
    out = run(['readelf', '-sW', elf]).stdout.decode('utf-8', 'replace')
    at = collections.defaultdict(set)
    for line in out.splitlines():
        f = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(f) < 8 or f[3] != 'FUNC' or f[6] in ('UND', 'ABS'):
            continue
        at[int(f[1], 16) & ~1].add(f[7].split('@')[0])
    # A gcc clone (foo.part.0) of a function DWARF names is that function's code.
    return [names for names in at.values() if not {base_name(n) for n in names} & known]


def program_functions(elf):
    funcs, signature, callee, inlined = dwarf_functions(elf)
    # gcc may inline a function everywhere DWARF sees and still emit an
    # out-of-line copy under the function's own symbol, with no debugging
    # entry of its own: that symbol is the function's code.
    out = run(['readelf', '-sW', elf]).stdout.decode('utf-8', 'replace')
    symbols = {f[7].split('@')[0] for f in (l.split() for l in out.splitlines())
               if len(f) >= 8 and f[3] == 'FUNC' and f[6] not in ('UND', 'ABS') and f[2] != '0'}
    units = collections.Counter(n for _, n in funcs)
    for (cu, n), code in list(funcs.items()):
        if not code and n in symbols and units[n] == 1:
            funcs[(cu, n)] = True
    return funcs, signature, symbol_functions(elf, {n for _, n in funcs}), callee, inlined


def add_symbol_functions(funcs, groups, listed):
    """Each group under the name the function list shows it by, if it shows one."""
    for names in groups:
        shown = sorted({base_name(n) for n in names} & listed)
        funcs[('', shown[0] if len(shown) == 1 else sorted(names)[0])] = True


# ---- code oracle (objdump) ----

def loaded_ranges(elf):
    ranges = []
    out = run(['readelf', '-SW', elf]).stdout.decode()
    for line in out.splitlines():
        m = re.match(r'\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S*A\S*)\s', line)
        if m and int(m.group(3), 16):
            a = int(m.group(2), 16)
            ranges.append((a, a + int(m.group(3), 16)))
    return ranges


def machine(elf):
    out = run(['readelf', '-hW', elf]).stdout.decode()
    m = re.search(r'Machine:\s+(.*)', out)
    text = m.group(1) if m else ''
    if 'AArch64' in text:
        return 'a64'
    if 'ARM' in text:
        return 'arm'
    return 'x86'


COMMENT = {'arm': '@', 'a64': '//', 'x86': '#'}
# Instructions whose label names a function called (tail calls included).
CALLS = {'arm': r'(bl|blx|b|b\.w)\s', 'a64': r'(bl|b)\s', 'x86': r'(call|jmp)\s'}
DATA = re.compile(r'^\.(word|short|byte|long|quad|xword|2byte|4byte|8byte|hword)\s+0x([0-9a-f]+)')
WIDTH = {'word': 4, 'long': 4, '4byte': 4, 'short': 2, 'hword': 2, '2byte': 2, 'byte': 1,
         'quad': 8, 'xword': 8, '8byte': 8}


def masked_code(elf):
    """symbol name -> masked instruction lines, as the default comparison options mask them."""
    arch = machine(elf)
    ranges = loaded_ranges(elf)
    def loaded(v):
        return any(a <= v < b for a, b in ranges)
    # A function ends where its symbol's size says: objdump lists the
    # alignment bytes up to the next symbol too, and those follow the address.
    size_at = {}
    file_at = symbol_files(elf)
    for f in (l.split() for l in run(['readelf', '-sW', elf]).stdout.decode('utf-8', 'replace').splitlines()):
        if len(f) >= 8 and f[3] == 'FUNC' and f[6] not in ('UND', 'ABS') and f[2].isdigit():
            a = int(f[1], 16) & ~1
            size_at[a] = max(size_at.get(a, 0), int(f[2]))
    out = run(['objdump', '-d', '--no-show-raw-insn', '-w', elf]).stdout.decode('utf-8', 'replace')
    code = {}
    callees = {}
    current = None
    lines = None
    end = None
    table = False
    for line in out.splitlines():
        m = re.match(r'^([0-9a-f]+) <(.+)>:$', line)
        if m:
            start = int(m.group(1), 16)
            # Statics of one name in several units are told apart by address.
            current = (m.group(2), start)
            lines = code.setdefault(current, [])
            end = start + size_at[start] if size_at.get(start) else None
            continue
        m = re.match(r'^\s+([0-9a-f]+):\s+(.*)$', line)
        if not m or lines is None:
            continue
        if end is not None and int(m.group(1), 16) >= end:
            continue
        text = m.group(2).strip()
        d = DATA.match(text)
        if d:
            v, w = int(d.group(2), 16), WIDTH[d.group(1)]
            # A pool word that points into the program moves with it, and so do
            # the offsets of a table branch's table; any other is a constant.
            moved = table or (w >= 4 and loaded(v & ~1))
            lines.append('data%d %s' % (w, 'NN' if moved else '%x' % v))
            continue
        table = text.split()[0] in ('tbb', 'tbh') if text else False
        target = re.search(r'<([^>+]+)(\+0x[0-9a-f]+)?>', text)
        if target and re.match(CALLS[arch], text):
            callees.setdefault(current, set()).add(target.group(1))
        cut = text.find(COMMENT[arch])
        if cut >= 0 and not (arch == 'x86' and text.startswith('#')):
            text = text[:cut]
        text = re.sub(r'\b[0-9a-f]+ <[^>]*>', 'NN', text)
        text = re.sub(r'<[^>]*>', '', text)
        text = re.sub(r'(?<![\w%.])[#$]?-?(0x[0-9a-f]+|\d[0-9a-f]*)\b', 'NN', text)
        text = ' '.join(text.replace(',', ' , ').split())
        lines.append(text)
    # Nops that pad a literal pool or the end of a function to their alignment
    # are neither its code nor its data.
    pad = re.compile(r'(nop|nop\.w|nopw|nopl|xchg %ax , %ax|data16 .*|cs nopw.*)( .*)?')
    for name, body in code.items():
        kept = []
        for k, t in enumerate(body):
            if pad.fullmatch(t):
                n = k + 1
                while n < len(body) and pad.fullmatch(body[n]):
                    n += 1
                if n == len(body) or body[n].startswith('data'):
                    continue
            kept.append(t)
        body[:] = kept
    # gcc's clones (foo.part.0, foo.constprop.0, foo.isra.0, foo.cold) are the
    # code of the function DWARF names foo.
    # A static is also known by its unit's file, for the names that several
    # units define.
    by_name = {}
    called = {}
    for key in sorted(code):
        name, start = key
        base = base_name(name)
        for k in ((base,), (file_at[start], base)) if start in file_at else ((base,),):
            by_name.setdefault(k, []).extend(code[key])
            called.setdefault(k, set()).update(base_name(c) for c in callees.get(key, ()))
    for k, names in called.items():
        names.discard(k[-1])
    return ({k[0]: v for k, v in by_name.items() if len(k) == 1}, {k[0]: v for k, v in called.items() if len(k) == 1},
            {k: v for k, v in by_name.items() if len(k) == 2}, {k: v for k, v in called.items() if len(k) == 2})


def unit_at(files, address):
    """The file of the local function at or before the address: units lie whole in the code."""
    if address in files:
        return files[address]
    starts = sorted(files)
    k = bisect.bisect_right(starts, address)
    return files[starts[k - 1]] if k else None


def symbol_files(elf):
    """address -> the file of the unit that defines the local function there (its FILE symbol)."""
    out = {}
    current = ''
    for f in (l.split() for l in run(['readelf', '-sW', elf]).stdout.decode('utf-8', 'replace').splitlines()):
        if len(f) < 8 or not f[0].endswith(':'):
            continue
        if f[3] == 'FILE':
            current = os.path.basename(f[7])
        elif f[3] == 'FUNC' and f[4] == 'LOCAL' and f[6] not in ('UND', 'ABS'):
            out[int(f[1], 16) & ~1] = current
    return out


def base_name(name):
    return re.sub(r'(\.(part|constprop|isra|cold|lto_priv)(\.\d+)?)+$', '', name)


# ---- our marks ----

def read_csv(path):
    raw = open(path, 'rb').read().decode('cp932', 'replace')
    text = raw.split('\r\n\r\n', 1)[-1] if '\r\n\r\n' in raw else raw.split('\n\n', 1)[-1]
    return list(csv.reader(io.StringIO(text)))


def quarrin_marks(bindir, old, new, work):
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen', XDG_CONFIG_HOME=os.path.join(work, 'config'))
    project = os.path.join(work, 'p')
    shutil.rmtree(project, ignore_errors=True)
    r = run([os.path.join(bindir, 'quarrin'), '-p', project, '-s', old, '-d', new, '-r', '-h'], env=env)
    if r.returncode != 0:
        sys.exit('quarrin ended with %d: %s' % (r.returncode, r.stderr.decode('utf-8', 'replace')[-2000:]))
    return project


def list_marks(project):
    """function name -> [(change word, disassembly mark)] from the function list's CSV, and
    name -> [change words of build 2's lines of its changed pairs]."""
    path = os.path.join(project, 'Report', 'MethodList.CSV')
    marks = collections.defaultdict(list)
    second = collections.defaultdict(list)
    pairs = collections.defaultdict(list)  # name -> [[change, asm mark, build-1 address, build 2's words]]
    last = None
    for row in read_csv(path):
        # left name, |, right name, kind, change, address, size, attribute, type, source, asm mark, source mark
        if len(row) < 12 or row[1] != '|':
            continue
        name = row[0] or row[2]
        if name:
            marks[name].append((row[4], row[10]))
            last = name if row[0] and row[2] else None
            if last:
                pairs[name].append([row[4], row[10], int(row[5], 16) & ~1, []])
        elif last:
            # The build-2 line of a pair whose line of build 1 came just before.
            second[last].append(row[4])
            pairs[last][-1][3].append(row[4])
            last = None
    return marks, second, pairs


PAIRED = ('', '変更')


def fold_words(words):
    """The change words of a function's rows or nodes, its clones' among them, as one
    function's: changed when any is, or when a clone of a function in both builds
    is in one of them only."""
    paired = [w for w in words if w in PAIRED]
    if not paired:
        return list(words)
    return ['変更' if len(paired) < len(words) or '変更' in paired else '']


def fold_list(marks, second, pairs):
    """The function list's rows by the name DWARF gives: a gcc clone's row carries
    the symbol table's name (f.part.0), and the oracle counts its code as f's."""
    names = collections.defaultdict(list)
    for n in marks:
        names[base_name(n)].append(n)
    fmarks, fsecond, fpairs = collections.defaultdict(list), collections.defaultdict(list), collections.defaultdict(list)
    for b, raw in names.items():
        rows = [r for n in sorted(raw) for r in marks[n]]
        for n in raw:
            fpairs[b].extend(pairs.get(n, []))
        if len(raw) == 1:
            fmarks[b], fsecond[b] = rows, second.get(raw[0], [])
            continue
        words = fold_words([w for w, _ in rows])
        if len(words) == 1 and words[0] in PAIRED:
            asm = [m for w, m in rows if w in PAIRED]
            fmarks[b] = [(words[0], '*' if '*' in asm else asm[0])]
            fsecond[b] = ['変更'] if words[0] == '変更' else []
        else:
            fmarks[b] = rows
    return fmarks, fsecond, fpairs


def fold_graph(graph):
    names = collections.defaultdict(list)
    for n in graph:
        names[base_name(n)].append(n)
    return {b: set(graph[raw[0]]) if len(raw) == 1 else set(fold_words([w for n in raw for w in graph[n]]))
            for b, raw in names.items()}


def fold_probe(every):
    folded = collections.defaultdict(list)
    for n, verdicts in every.items():
        folded[base_name(n)].extend(verdicts)
    return {n: 'FALSE' if 'FALSE' in v else v[0] for n, v in folded.items()}, folded


def graph_marks(project):
    """function name -> the change words the call graph's tree report gives it."""
    path = os.path.join(project, 'HTML', 'ReportFull.html')
    marks = collections.defaultdict(set)
    text = open(path, 'rb').read().decode('cp932', 'replace')
    for row in re.findall(r'<tr>(.*?)</tr>', text):
        cells = [re.sub(r'<[^>]*>', '', c).strip() for c in re.findall(r'<td>(.*?)</td>', row)]
        if len(cells) >= 5 and cells[1] == 'Method' and cells[3]:
            marks[cells[3]].add(cells[4])
    return marks


def symprobe_marks(bindir, old, new):
    r = run([os.path.join(bindir, 'symprobe'), '-org', old, '-pP', '-compSymRel', new])
    out = r.stdout.decode('utf-8', 'replace')
    marks = {}
    every = collections.defaultdict(list)
    for m in re.finditer(r'CompareDisASM\(uId1=\w+,uId2=\w+\): "(.*)" (TRUE|FALSE|THROW)', out):
        marks[m.group(1)] = m.group(2)
        every[m.group(1)].append(m.group(2))
    return marks, every


def check_pair(a, old, new):
    title = '%s -> %s' % (os.path.basename(old), os.path.basename(new))
    work = a.keep or tempfile.mkdtemp(prefix='compare-marks-')
    os.makedirs(work, exist_ok=True)
    ok = True
    def fail(text):
        nonlocal ok
        ok = False
        print('  FAIL ' + text)
    if os.path.abspath(old) == os.path.abspath(new):
        # The program refuses one file named twice: the same program is a copy.
        copy = os.path.join(work, 'copy-' + os.path.basename(new))
        shutil.copyfile(new, copy)
        new = copy
    try:
        project = quarrin_marks(a.bin, old, new, work)
        lst, lst2, lpairs = list_marks(project)
        graph = graph_marks(project)
        probe, probe_all = symprobe_marks(a.bin, old, new)
        (d1, sig1, g1, t1, i1), (d2, sig2, g2, t2, i2) = program_functions(old), program_functions(new)
        (k1, c1, ku1, cu1), (k2, c2, ku2, cu2) = masked_code(old), masked_code(new)
        files1 = symbol_files(old)
    finally:
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)
    # A static that two units of both builds define is two functions.
    units_in_both = collections.Counter(n for _, n in set(d1) & set(d2))
    for n, m in sorted(lst.items()):
        if len([r for r in m if r[0] in PAIRED]) > max(1, units_in_both[base_name(n)]):
            fail('listed twice: %s' % n)
    # Build 2's line of a changed pair carries the mark as build 1's does.
    for n, rows in sorted(lpairs.items()):
        for word, _, _, words in rows:
            if words != (['変更'] if word == '変更' else []):
                fail('%s: build 1\'s line says %r, build 2\'s %r' % (n, word, words))
    lst, lst2, lpairs = fold_list(lst, lst2, lpairs)
    graph = fold_graph(graph)
    probe, probe_all = fold_probe(probe_all)
    add_symbol_functions(d1, g1, set(lst))
    add_symbol_functions(d2, g2, set(lst))
    print('%s: DWARF and the symbol table define %d and %d functions' % (title, len(d1), len(d2)))
    added = {n for n, m in lst.items() if any(w == '追加' for w, _ in m)}
    removed = {n for n, m in lst.items() if any(w == '削除' for w, _ in m)}
    want_added = {n for _, n in set(d2) - set(d1)}
    want_removed = {n for _, n in set(d1) - set(d2)}
    print('  added %d (DWARF: %d), removed %d (DWARF: %d)' % (len(added), len(want_added), len(removed),
                                                             len(want_removed)))
    for n in sorted(added ^ want_added):
        fail('added: %s (list %s, DWARF %s)' % (n, n in added, n in want_added))
    for n in sorted(removed ^ want_removed):
        fail('removed: %s (list %s, DWARF %s)' % (n, n in removed, n in want_removed))
    paired = {}
    for n, m in sorted(lst.items()):
        rows = [r for r in m if r[0] in PAIRED]
        if rows:
            paired[n] = rows[0]
    both = sorted({n for _, n in set(d1) & set(d2)})
    # A static that several units define is one function per unit: those are
    # judged unit by unit, the list's rows told apart by build 1's address.
    defined = collections.Counter(n for _, n in d1) + collections.Counter(n for _, n in d2)
    units = collections.defaultdict(list)
    for cu, n in sorted(set(d1) & set(d2)):
        units[n].append(cu)
    multi = {n for n in both if len(units[n]) > 1 or defined[n] > 2}
    du1, du2 = d1, d2
    d1 = {n: c for (_, n), c in d1.items()}
    d2 = {n: c for (_, n), c in d2.items()}
    s1, s2 = {}, {}
    for (_, n), v in sig1.items():
        s1.setdefault(n, v)
    for (_, n), v in sig2.items():
        s2.setdefault(n, v)
    agree = 0
    probe_agree = 0
    judged = 0
    disagree = []
    views = collections.Counter()
    for n in sorted(multi):
        verdicts = {}
        for u in units[n]:
            key = (u, n)
            code = ku1.get(key) != ku2.get(key) or cu1.get(key, set()) != cu2.get(key, set())
            called = (cu1.get(key, set()) | i1.get(n, set())) & (cu2.get(key, set()) | i2.get(n, set()))
            retyped = any(c in t1 and c in t2 and t1[c] != t2[c] for c in called)
            verdicts[u] = (code or sig1.get(key) != sig2.get(key), code or retyped, du1[key] != du2[key])
        rows = lpairs.get(n, [])
        judged += len(verdicts)
        if len(rows) == len(verdicts):
            # One row per unit: each row is its unit's, by build 1's address;
            # rows of copies inlined only (address 0) take the units left.
            left = dict(verdicts)
            unplaced = []
            for word, mark, address, second in rows:
                mine = word == '変更'
                u = unit_at(files1, address) if address else None
                if u not in left:
                    unplaced.append(mine)
                    continue
                oracle, _, one_side = left.pop(u)
                if mine == oracle:
                    agree += 1
                else:
                    disagree.append(('%s (%s)' % (n, u), 'list says %s, objdump says %s' % (
                        'changed' if mine else 'same', 'changed' if oracle else 'same')))
                if one_side and mark == '*':
                    fail('%s (%s): code in one build only, yet the disassembly column says *' % (n, u))
            want = [v[0] for v in left.values()]
            if sorted(unplaced) == sorted(want):
                agree += len(want)
            else:
                disagree.append((n, 'the copies of %s: the list marks %d of them changed, objdump %d' % (
                    ', '.join(sorted(left)), sum(unplaced), sum(want))))
        else:
            # The copies of a header's static are shown as fewer rows: each
            # row is changed when any copy is.
            oracle = any(v[0] for v in verdicts.values())
            if rows and all((w == '変更') == oracle for w, _, _, _ in rows):
                agree += len(verdicts)
            else:
                disagree.append((n, '%d rows for the copies of %s: the list marks %d changed, objdump %s' % (
                    len(rows), ', '.join(sorted(verdicts)), sum(w == '変更' for w, _, _, _ in rows),
                    'changed' if oracle else 'same')))
        g = graph.get(n, set())
        words = {w for w, _ in lst.get(n, [])}
        if g != words:
            views['graph'] += 1
            print('  view: %s: list %s, call graph %s' % (n, sorted(words), sorted(g)))
        got = probe_all.get(n, [])
        changed = [v[1] for v in verdicts.values()]
        if (sorted(v == 'FALSE' for v in got) == sorted(changed) if len(got) == len(changed) else
                got and all((v == 'FALSE') == any(changed) for v in got)):
            probe_agree += len(verdicts)
        else:
            print('  symprobe: %s: %d of %d FALSE, objdump and DWARF say %d of %d units changed' % (
                n, sum(v == 'FALSE' for v in got), len(got), sum(changed), len(changed)))
    both = [n for n in both if n not in multi]
    for n in sorted(set(probe) - set(both) - multi):
        fail('%s: symprobe -pP pairs it, DWARF has it in %s only' % (n, 'build 1' if n in want_removed else
                                                                        'build 2' if n in want_added else 'neither'))
    # The call graph marks what is in one build only as the list does.
    for n, g in sorted(graph.items()):
        for word, want in (('追加', want_added), ('削除', want_removed)):
            if (word in g) != (n in want) and (n in want_added or n in want_removed or n in both or n in multi):
                fail('%s: the call graph says %s, DWARF has it %s' % (
                    n, sorted(g), 'in build 2 only' if n in want_added else 'in build 1 only' if n in want_removed
                    else 'in both'))
    for n in both:
        # Under the default options a function is changed when its masked code,
        # the set of functions it calls or its signature changed.
        oracle = (k1.get(n) != k2.get(n) or c1.get(n, set()) != c2.get(n, set()) or
                  s1.get(n) != s2.get(n))
        if n not in paired:
            fail('no pair row: %s' % n)
            continue
        mine = paired[n][0] == '変更'
        verdict = 'objdump says %s' % ('changed' if oracle else 'same')
        # Build 2's line of a changed pair carries the mark as build 1's does.
        if lst2.get(n, []) != (['変更'] if mine else []):
            fail('%s: build 1\'s line says %r, build 2\'s %r; %s' % (n, paired[n][0], lst2.get(n), verdict))
        if d1[n] != d2[n] and paired[n][1] == '*':
            fail('%s: code in one build only, yet the disassembly column says *' % n)
        if mine == oracle:
            agree += 1
        else:
            disagree.append((n, 'list says %s, objdump says %s' % (
                'changed' if mine else 'same', 'changed' if oracle else 'same')))
        # The views must agree with each other on the same function.
        g = graph.get(n)
        if g is not None and ('変更' in g) != mine:
            views['graph'] += 1
            print('  view: %s: list %s, call graph %s' % (n, mine, sorted(g)))
        # symprobe -pP judges the code alone: a changed signature is no part of it.
        code = k1.get(n) != k2.get(n) or c1.get(n, set()) != c2.get(n, set())
        # It runs with the library's own switches, which compare the return
        # type and the static or global of each function called (found by
        # name) where the project's default options compare the names only.
        called = (c1.get(n, set()) | i1.get(n, set())) & (c2.get(n, set()) | i2.get(n, set()))
        retyped = sorted(c for c in called if c in t1 and c in t2 and t1[c] != t2[c])
        p = probe.get(n)
        if p is None:
            fail('%s: in both builds, symprobe -pP pairs it not; %s' % (n, verdict))
        elif (p == 'FALSE') == (code or bool(retyped)):
            probe_agree += 1
        else:
            print('  symprobe: %s: %s, objdump says the code %s%s' % (
                n, p, 'changed' if code else 'is the same',
                '; DWARF: %s changed type' % ', '.join(retyped) if retyped else ''))
        mark = paired[n][1]
        if p is not None and mark in ('-', '*') and (p == 'FALSE') != (mark == '*'):
            if mark == '-' and p == 'FALSE' and retyped and not code:
                print('  view: %s: list asm mark -, symprobe FALSE: %s changed its type (DWARF), the code did not' % (
                    n, ', '.join(retyped)))
            else:
                views['symprobe'] += 1
                print('  view: %s: list asm mark %s, symprobe %s' % (n, mark, p))
    if a.identical:
        for n, m in lst.items():
            if any(w for w, _ in m):
                fail('a program compared with itself marks %s %s' % (n, [w for w, _ in m]))
        for n, g in graph.items():
            if g - {''}:
                fail('a program compared with itself: the call graph marks %s %s' % (n, sorted(g)))
        for n, p in probe.items():
            if p != 'TRUE':
                fail('a program compared with itself: symprobe says %s for %s' % (p, n))
    total = len(both) + judged
    share = 100.0 * agree / total if total else 100.0
    print('  in both: %d; changed/same agree with objdump on %d (%.2f%%); %d disagree' % (
        total, agree, share, len(disagree)))
    for n, why in disagree:
        print('    %s: %s' % (n, why))
    if share < a.agree:
        fail('agreement %.2f%% below %.2f%%' % (share, a.agree))
    probe_share = 100.0 * probe_agree / total if total else 100.0
    print('  symprobe -pP agrees with objdump on %d (%.2f%%)' % (probe_agree, probe_share))
    if probe_share < a.agree:
        fail('symprobe agreement %.2f%% below %.2f%%' % (probe_share, a.agree))
    # The call graph compares with the project's options, as the list does,
    # and must answer the same; symprobe too, but where a function called
    # changed its type.
    for v, c in sorted(views.items()):
        fail('%d functions where the %s answers otherwise than the function list' % (c, v))
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', required=True)
    ap.add_argument('--agree', type=float, default=99.5)
    ap.add_argument('--keep', help='work folder to keep')
    ap.add_argument('--identical', action='store_true', help='each pair is one program twice: nothing may differ')
    ap.add_argument('pairs', nargs='+', help='OLD.elf NEW.elf pairs')
    a = ap.parse_args()
    if len(a.pairs) % 2:
        sys.exit('pairs come in twos')
    for f in a.pairs:
        if not os.path.isfile(f):
            print('skipped: %s is missing' % f)
            return SKIP
    ok = True
    for i in range(0, len(a.pairs), 2):
        ok &= check_pair(a, a.pairs[i], a.pairs[i + 1])
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
