#!/usr/bin/env python3
"""Prints bench/run.sh's figures against the budgets.

Arguments: the name=value results file, then the JSON output of board_bench
(disk), board_bench (tmpfs), reader_bench, and the folder board_bench wrote in.
"""
import json
import statistics
import sys


def load_results(path):
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line:
                k, v = line.rstrip("\n").split("=", 1)
                out[k] = v
    return out


def load_bench(path):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError):
        return {}
    return {b["name"]: b for b in data.get("benchmarks", []) if not b.get("error_occurred")}


def number(d, key):
    try:
        return float(d[key])
    except (KeyError, TypeError, ValueError):
        return None


def runs(d, key):
    return [float(x) for x in d.get(key, "").split()]


def fmt(v, unit):
    if v is None:
        return "n/a"
    if unit == "us" and v >= 1000:
        return f"{v / 1000:.2f} ms"
    if unit == "kb":
        return f"{v / 1024:.1f} MiB"
    if unit == "us":
        return f"{v:.1f} µs"
    return f"{v:.0f} {unit}" if v >= 10 else f"{v:.1f} {unit}"


def ratio(a, b):
    return f"{a / b:.2f} ×" if a is not None and b else "n/a"


def main():
    r = load_results(sys.argv[1])
    disk = load_bench(sys.argv[2])
    tmpfs = load_bench(sys.argv[3])
    reader = load_bench(sys.argv[4])
    folder = sys.argv[5] if len(sys.argv) > 5 else "/tmp"

    def counter(benches, name, key):
        return number(benches.get(name, {}), key)

    board_paint = runs(r, "paint_board_runs")
    bare_paint = runs(r, "paint_bare_runs")
    board_map = runs(r, "map_board_runs")
    paint_median = statistics.median(board_paint) if board_paint else None

    idle_board, idle_bare = number(r, "idle_board_ms"), number(r, "idle_bare_ms")
    rss_board, rss_bare = number(r, "rss_board_kb"), number(r, "rss_bare_kb")

    rows = []  # (figure, measured text, budget text, ratio text, verdict)

    def verdict(ok):
        return "n/a" if ok is None else ("PASS" if ok else "OVER")

    def relative(name, a, b, unit, limit):
        if a is None or not b:
            rows.append((name, "n/a", f"≤ {limit} × bare", "", "n/a"))
            return
        ratio = a / b
        rows.append((name, f"{fmt(a, unit)} vs bare {fmt(b, unit)}", f"≤ {limit} × bare", f"{ratio:.2f} ×",
                     verdict(ratio <= limit)))

    def absolute(name, v, unit, limit):
        rows.append((name, fmt(v, unit), f"≤ {fmt(limit, unit)}", "" if v is None else f"{v / limit:.2f} of budget",
                     verdict(None if v is None else v <= limit)))

    window = number(r, "idle_window_ms")
    relative(f"idle CPU over {window / 1000:.0f} s" if window else "idle CPU", idle_board, idle_bare, "ms", 1.5)
    relative("peak RSS (VmHWM)", rss_board, rss_bare, "kb", 1.3)
    absolute(f"start to first painted board (median of {len(board_paint)})", paint_median, "ms", 100)
    absolute("CPU during the weather show", number(r, "show_cpu_ms"), "ms", 100)
    absolute("swing, mouse event to renamed file (median)", counter(disk, "BM_Swing", "p50_us"), "us", 1000)
    absolute("status page written, ten members (median)", counter(disk, "BM_StatusPageWrite", "p50_us"), "us",
             1000)
    absolute("reader path added over raw GET DATA (median)", counter(reader, "BM_ReaderAdded", "added_p50_us"),
             "us", 500)

    widths = [max(len(row[i]) for row in rows + [("figure", "measured", "budget", "ratio", "")]) for i in range(5)]
    header = ("figure", "measured", "budget", "ratio", "")
    print()
    print(f"Load average: {r.get('load_before', '?')} before, {r.get('load_after', '?')} after")
    print(" | ".join(h.ljust(w) for h, w in zip(header, widths)))
    print("-+-".join("-" * w for w in widths))
    for row in rows:
        print(" | ".join(c.ljust(w) for c, w in zip(row, widths)))

    print()
    print("Details:")
    details = [
        ("reference, bare window + one ticking QLabel: idle CPU / peak RSS",
         f"{r.get('idle_clock_ms', '?')} ms ({ratio(number(r, 'idle_clock_ms'), number(r, 'idle_bare_ms'))} bare) / "
         f"{fmt(number(r, 'rss_clock_kb'), 'kb')} ({ratio(number(r, 'rss_clock_kb'), number(r, 'rss_bare_kb'))} bare)"),
        ("idle CPU from utime+stime (10 ms ticks)",
         f"board {r.get('idle_board_ticks_ms', '?')} ms, bare {r.get('idle_bare_ticks_ms', '?')} ms"),
        ("RssAnon (private, not file-backed) at the end of the idle window",
         f"board {fmt(number(r, 'anon_board_kb'), 'kb')}, bare {fmt(number(r, 'anon_bare_kb'), 'kb')}"),
        ("X server CPU in the idle window",
         f"board's Xvfb {r.get('idle_xvfb_board_ms', '?')} ms, bare's Xvfb {r.get('idle_xvfb_bare_ms', '?')} ms"),
        ("first paint, board runs (ms)", " ".join(f"{x:.0f}" for x in board_paint) or "n/a"),
        ("window mapped, board (median ms)", fmt(statistics.median(board_map), "ms") if board_map else "n/a"),
        ("first paint, bare window (median ms)", fmt(statistics.median(bare_paint), "ms") if bare_paint else "n/a"),
        ("weather show length", fmt(number(r, "show_ms"), "ms")),
        (f"swing through the Qt window (median; files in {folder})",
         fmt(counter(disk, "BM_SwingThroughWindow", "p50_us"), "us")),
        ("repaint after a swing (median, offscreen)",
         fmt(counter(disk, "BM_SwingThroughWindow", "repaint_p50_us"), "us")),
        ("roster rewrite alone (median)", fmt(counter(disk, "BM_RosterRewrite", "p50_us"), "us")),
        ("durable replace alone: write, fsync, rename, folder fsync (median)",
         fmt(counter(disk, "BM_DurableReplace", "p50_us"), "us")),
        ("status page built in memory (mean)",
         fmt(number(disk.get("BM_StatusPageBuild", {}), "real_time"), "ns")),
        ("dead-zone mouse move (mean)", fmt(number(disk.get("BM_MouseMoveDeadZone", {}), "real_time"), "ns")),
        ("on tmpfs: swing / rewrite / status page (median)",
         " / ".join(fmt(counter(tmpfs, n, "p50_us"), "us")
                    for n in ("BM_Swing", "BM_RosterRewrite", "BM_StatusPageWrite"))),
        ("reader, all on one CPU: library / raw GET DATA (median)",
         f"{fmt(counter(reader, 'BM_ReaderAdded', 'library_p50_us'), 'us')} / "
         f"{fmt(counter(reader, 'BM_ReaderAdded', 'raw_p50_us'), 'us')}"),
    ]
    w = max(len(d[0]) for d in details)
    for name, value in details:
        print(f"  {name.ljust(w)}  {value}")


if __name__ == "__main__":
    main()
