#!/usr/bin/env python3
"""The largest stack chains of a program from gcc's own records, for scale
beside quarrin's search: the direct calls of -fcallgraph-info (.ci) and the
frames of -fstack-usage (.su, else the .ci label). A chain runs from a
function nobody calls down to a function without callees, or to the first
function met twice (counted twice). Branch and bound with the callees of the
largest bound first; stops at the time limit and says whether it finished.

  ci_stack_chains.py [-n 20] [-t SECONDS] FILE.ci... [FILE.su...]
Prints "finished|timeout", the chain count, then one chain a line:
  TOTAL name>name>...
"""
import argparse
import re
import sys
import time

NODE = re.compile(r'node: \{ title: "([^"]*)" label: "([^"]*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"')


def read(ci_files, su_files):
    frames, callees, names = {}, {}, {}
    for path in ci_files:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = NODE.match(line)
                if m:
                    title, label = m.group(1), m.group(2).split("\\n")
                    names[title] = label[0]
                    size = re.match(r"(\d+) bytes", label[2]) if len(label) > 2 else None
                    frames.setdefault(title, int(size.group(1)) if size else 0)
                    callees.setdefault(title, [])
                    continue
                m = EDGE.match(line)
                if m:
                    out = callees.setdefault(m.group(1), [])
                    if m.group(2) not in out:
                        out.append(m.group(2))
                    callees.setdefault(m.group(2), [])
    # .su lines: "file:line:col:name<TAB>bytes<TAB>kind"; a .ci title is
    # "file:name" for functions of that unit.
    for path in su_files:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) < 2:
                    continue
                where = parts[0].split(":")
                if len(where) < 4:
                    continue
                name = ":".join(where[3:])
                # Static functions are titled "file:name", the others "name".
                for title in (where[0] + ":" + name, name):
                    if title in callees:
                        frames[title] = int(parts[1])
                        break
    for t in callees:
        frames.setdefault(t, 0)
        names.setdefault(t, t)
    return frames, callees, names


def components(callees):
    """Tarjan, iterative: component number of every node, components in
    reverse topological order (callees first)."""
    index, low, comp, stack, on = {}, {}, {}, [], set()
    order = []
    counter = 0
    for start in callees:
        if start in index:
            continue
        work = [(start, 0)]
        while work:
            v, i = work.pop()
            if i == 0:
                index[v] = low[v] = counter
                counter += 1
                stack.append(v)
                on.add(v)
            recurse = False
            outs = callees[v]
            while i < len(outs):
                w = outs[i]
                i += 1
                if w not in index:
                    work.append((v, i))
                    work.append((w, 0))
                    recurse = True
                    break
                if w in on:
                    low[v] = min(low[v], index[w])
            if recurse:
                continue
            if low[v] == index[v]:
                members = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    comp[w] = len(order)
                    members.append(w)
                    if w == v:
                        break
                order.append(members)
            if work:
                u = work[-1][0]
                low[u] = min(low[u], low[v])
    return comp, order


def bounds(frames, callees):
    """An upper bound of the stack below and including each node: its
    component's frames all taken, plus the largest once more for the repeat,
    plus the best bound of a callee outside the component."""
    comp, order = components(callees)
    cb = [0] * len(order)
    for c, members in enumerate(order):  # callees' components come first
        inside = sum(frames[v] for v in members)
        if len(members) > 1 or members[0] in callees[members[0]]:
            inside += max(frames[v] for v in members)
        below = 0
        for v in members:
            for w in callees[v]:
                if comp[w] != c:
                    below = max(below, cb[comp[w]])
        cb[c] = inside + below
    return {v: cb[comp[v]] for v in callees}


def search(frames, callees, keep, deadline):
    called = set(w for v in callees for w in callees[v])
    roots = [v for v in callees if v not in called]
    ub = bounds(frames, callees)
    order = {v: sorted((w for w in callees[v] if w != v), key=lambda w: -ub[w]) for v in callees}
    best = []  # (total, chain), largest first, at most keep
    def threshold():
        return best[-1][0] if len(best) >= keep else -1

    def record(total, chain):
        if len(best) < keep or total > best[-1][0]:
            best.append((total, list(chain)))
            best.sort(key=lambda e: -e[0])
            del best[keep:]

    steps = 0
    for root in sorted(roots, key=lambda v: -ub[v]):
        if ub[root] <= threshold():
            continue
        chain, on = [root], {root}
        totals = [frames[root]]
        work = [iter(order[root])]
        while work:
            steps += 1
            if steps % 20000 == 0 and time.monotonic() > deadline:
                return best, False
            w = next(work[-1], None)
            if w is None:
                work.pop()
                on.discard(chain.pop())
                totals.pop()
                continue
            total = totals[-1] + frames[w]
            if w in on:
                record(total, chain + [w])
                continue
            if totals[-1] + ub[w] <= threshold():
                continue
            if not order[w]:
                record(total, chain + [w])
                continue
            chain.append(w)
            on.add(w)
            totals.append(total)
            work.append(iter(order[w]))
    return best, True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-n", type=int, default=20)
    ap.add_argument("-t", type=float, default=60.0)
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    ci = [f for f in a.files if f.endswith(".ci")]
    su = [f for f in a.files if f.endswith(".su")]
    frames, callees, names = read(ci, su)
    best, finished = search(frames, callees, a.n, time.monotonic() + a.t)
    print("finished" if finished else "timeout")
    print(len(best))
    for total, chain in best:
        print(total, ">".join(names[v] for v in chain))


if __name__ == "__main__":
    sys.exit(main())
