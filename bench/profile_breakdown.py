#!/usr/bin/env python3
"""Where the player's CPU goes, from a perf profile: the UI thread split into the spectrum
frame, the ticker, other painting (Qt's style-sheet code has no symbols, so it counts here),
the flush to the X server, text layout, timers and the event loop, D-Bus; the other threads into
audio, D-Bus, the X event reader and network.

  perf record -e cpu-clock -F 499 --call-graph dwarf,16384 -p PID -o prof.data -- sleep 30
  perf script -i prof.data -F comm,pid,tid,ip,sym,dso | bench/profile_breakdown.py 499 30

The arguments are the sampling rate and the seconds recorded (for the CPU-ms per second column).
perf's own unwinding is charged to the process, so compare shares, not absolute figures."""
import re, sys, collections
samples = []
cur = None
for line in sys.stdin:
    if not line.strip():
        if cur: samples.append(cur)
        cur = None
        continue
    if not line.startswith((' ', '\t')):
        m = re.match(r'\s*(\S.*?)\s+(\d+)/(\d+)\s', line)
        if m: cur = {'comm': m.group(1), 'pid': int(m.group(2)), 'tid': int(m.group(3)), 'stack': []}
        continue
    if cur is not None:
        parts = line.strip().split(None, 1)
        cur['stack'].append(parts[1] if len(parts) > 1 else parts[0])
if cur: samples.append(cur)
main_pid = collections.Counter(s['pid'] for s in samples).most_common(1)[0][0] if samples else 0

RULES_MAIN = [
    ('D-Bus', r'QDBus|dbus_|libdbus'),
    ('style sheet', r'QStyleSheetStyle|QRenderRule|QCss|StyleSheet'),
    ('X flush / xcb', r'QXcbBackingStore|QXcbShm|xcb_shm|xcb_put|QXcbWindow::|QXcbConnection'),
    ('spectrum frame', r'TSpectrum|TBassSimpleVis|BASS_ChannelGetData'),
    ('ticker', r'TRealTimeMarquee'),
    ('text layout/draw', r'QTextDocument|QTextEngine|QTextLayout|QTextLine|QFontEngine|hb_|QAbstractTextDocumentLayout|FT_'),
    ('other paint incl. style sheet', r'QWidgetRepaintManager|QPainter|QRasterPaintEngine|paintEvent|QWidgetPrivate::drawWidget|QWidgetPrivate::paint'),
    ('audio (UI side)', r'TBassSimple|Engine::|Channel::'),
    ('timers / event loop', r'QTimerInfoList|QEventDispatcher|g_main_context|g_poll|QCoreApplication|QObject::event|QTimer|poll|ppoll'),
]
RULES_THREAD = [
    ('ticker steps', r'TTickerSteps'),
    ('spectrum frames', r'TSpectrum|TBassSimpleVis'),
    ('frame thread (waits, flushes)', r'TFrameThread'),
    ('audio', r'SDL_|libSDL|pulse|Engine::|Channel::|avcodec|swr_|mpg123|sndfile|soxr|vorbis|libopenmpt|FfmpegSource|NetStream|avformat'),
    ('D-Bus', r'QDBus|dbus_'),
    ('X event reader', r'QXcbEventQueue|xcb_'),
    ('network', r'curl|QNetwork|ssl|Loader'),
]
cat = collections.Counter()
for s in samples:
    text = '\n'.join(s['stack'])
    if s['pid'] != main_pid:
        cat['(other processes)'] += 1
        continue
    if s['tid'] == s['pid']:
        for name, rx in RULES_MAIN:
            if re.search(rx, text):
                cat['UI thread: ' + name] += 1
                break
        else:
            cat['UI thread: other'] += 1
    else:
        for name, rx in RULES_THREAD:
            if re.search(rx, text):
                cat['threads: ' + name] += 1
                break
        else:
            cat['threads: other'] += 1
total = sum(v for k, v in cat.items() if k != '(other processes)')
hz = float(sys.argv[1]) if len(sys.argv) > 1 else 999
secs = float(sys.argv[2]) if len(sys.argv) > 2 else 60
print(f'| part | samples | share | CPU-ms per s |')
print('|---|---|---|---|')
for k, v in sorted(cat.items(), key=lambda kv: -kv[1]):
    if k == '(other processes)': continue
    print(f'| {k} | {v} | {100 * v / max(total, 1):.1f} % | {v / hz / secs * 1000:.1f} |')
print(f'| total | {total} | | {total / hz / secs * 1000:.1f} |')
