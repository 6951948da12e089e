#!/usr/bin/env python3
"""Whole-program cost of Orvanta beside mpv, QMMP (analyser on) and Audacious (spectrum on).

Runs inside the environment that whole-program.sh starts (Xvfb, a private D-Bus bus, PulseAudio
with a null sink, icecast, the demo label site) and reuses the sampling of perf-peers/measure.py:
CPU (user+sys) of the player's process tree, the sound server's and the X server's CPU, peak RSS,
start -> audible (parec on the null sink's monitor). It adds start -> first paint (the first
window of the player mapped and showing more than one colour) and a "minimise" action that does
what a window manager does when it iconifies a window (WM_STATE Iconic, then unmap), so the
hidden scenarios need no window manager.

usage: whole_program.py --peers DIR --program DIR/orvanta --out RAW.jsonl [--reps 3] [--duration 60]
       whole_program.py --summary RAW.jsonl
  --perf N: our runs are profiled (perf record, from 10 s on, N seconds) and each profile's
  breakdown by part (profile_breakdown.py) is written beside its log as LABEL_REP.breakdown.md.
"""
import argparse, json, os, shutil, signal, statistics, subprocess, sys, threading, time

# ---- runs ----------------------------------------------------------------------------------

def runs(program, baseline=None):
    """(label, scenario, action, command, home template) in the interleaved order of one rep.
    With a baseline build, each of our runs is followed by the same run of it (label base-...)."""
    ours = [program]
    plan = [
        ('orvanta-track', 'file', None, ours + ['--play', '{media}'], None),
        ('mpv', 'file', None, ['mpv', '--no-config', '--ao=pulse', '--no-video', '--no-terminal', '{media}'], None),
        ('orvanta-station', 'icy', None, ours + ['--play', '{media}'], None),
        ('qmmp-vis', 'file', None, ['qmmp', '{media}'], 'templates/qmmp-vis'),
        ('orvanta-hidden-playing', 'file', 'minimise', ours + ['--play', '{media}'], None),
        ('audacious-vis', 'file', None, ['audacious', '-Q', '{media}'], 'templates/audacious-vis'),
        ('orvanta-idle', 'none', None, ours, None),
        ('orvanta-hidden-idle', 'none', 'minimise', ours, None),
    ]
    if not baseline:
        return plan
    out = []
    for label, scenario, action, cmd, template in plan:
        out.append((label, scenario, action, cmd, template))
        if label.startswith('orvanta'):
            out.append((label.replace('orvanta', 'base', 1), scenario, action, [baseline] + cmd[1:], template))
    return out


class Screen(threading.Thread):
    """Watches the X server: time of the first map of a top-level window and of its first paint
    (more than one colour in it); can iconify that window as a window manager would."""

    def __init__(self, display):
        super().__init__(daemon=True)
        from Xlib import X, display as xdisplay
        self.X = X
        self.d = xdisplay.Display(display)
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        self.window = None
        self.mapped_at = None
        self.painted_at = None
        self.stop = False

    def run(self):
        X = self.X
        windows = []
        deadline = None
        while not self.stop and self.painted_at is None and (deadline is None or time.monotonic() < deadline):
            while self.d.pending_events():
                ev = self.d.next_event()
                if ev.type == X.MapNotify and not ev.override:
                    windows.append(ev.window)
                    if self.window is None:
                        self.window, self.mapped_at = ev.window, time.monotonic()
                        deadline = self.mapped_at + 20
            for w in windows:
                try:
                    g = w.get_geometry()
                    data = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff).data
                except Exception:
                    continue
                if data and data.count(data[:4]) * 4 != len(data):
                    self.painted_at = time.monotonic()
                    break
            time.sleep(0.005 if windows else 0.002)

    def minimise(self):
        if self.window is None:
            return False
        wm_state = self.d.intern_atom('WM_STATE')
        self.window.change_property(wm_state, wm_state, 32, [3, 0])  # IconicState, no icon window
        self.window.unmap()
        self.d.sync()
        return True


def one_run(m, a, label, scenario, action, cmd, template, rep):
    urls = dict(m.URLS)
    media = urls.get(scenario, '')
    cmd = [c.format(media=media) for c in cmd]
    home = f'{m.D}/homes/wp-{os.getpid()}'
    shutil.rmtree(home, ignore_errors=True)
    if template:
        shutil.copytree(os.path.join(m.D, template), home, symlinks=True)
    else:
        os.makedirs(home)
    rt = home + '/.runtime'
    os.makedirs(rt, mode=0o700, exist_ok=True)
    env = {
        'PATH': '/usr/local/bin:/usr/bin:/bin', 'HOME': home, 'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8',
        'USER': 'root', 'LOGNAME': 'root', 'SHELL': '/bin/bash',
        'DISPLAY': a.display, 'XDG_RUNTIME_DIR': rt, 'XDG_CONFIG_HOME': home + '/.config',
        'XDG_DATA_HOME': home + '/.local/share', 'XDG_CACHE_HOME': home + '/.cache',
        'PULSE_SERVER': f'unix:{m.R}/pulse.sock', 'DBUS_SESSION_BUS_ADDRESS': f'unix:path={m.R}/dbus.sock',
        'QT_QPA_PLATFORM': 'xcb', 'NO_AT_BRIDGE': '1',
    }
    # The output's buffer sizes can be tried out without a rebuild (ORV_PULSE_BUFFER_MS and
    # ORV_PULSE_REQUEST_MS given to the harness reach our program).
    if label.startswith('orvanta'):
        env.update({k: v for k, v in os.environ.items() if k.startswith('ORV_PULSE_')})
    logpath = f'{a.logs}/{label}_{rep}.log'
    mon = m.Monitor(env)
    mon.start()
    time.sleep(2.0)
    screen = Screen(a.display)
    screen.start()
    pa0, x0 = m.pid_cpu(m.R + '/pa.pid'), m.pid_cpu(m.R + '/xvfb.pid')
    logf = open(logpath, 'w')
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, env=env, stdout=logf, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=home)
    known, peak_tree_rss, cpu10, next_scan, acted = [], 0, None, 0.0, None
    threads10, threads_end = {}, {}
    profiler, perf_data = None, f'{a.logs}/{label}_{rep}.perf.data'
    while True:
        now = time.monotonic() - t0
        if now >= a.duration or p.poll() is not None:
            break
        if now >= next_scan:
            known = m.descendants(p.pid)
            next_scan = now + 2.0
        peak_tree_rss = max(peak_tree_rss, m.tree_rss_kb(p.pid, known))
        if action == 'minimise' and acted is None and now >= 5.0:
            acted = screen.minimise()
        if cpu10 is None and now >= 10.0:
            cpu10 = m.tree_cpu(p.pid, known)
            threads10 = thread_stats(p.pid)
            if a.perf and label.startswith(('orvanta', 'base')):
                profiler = subprocess.Popen(['perf', 'record', '-q', '-e', 'cpu-clock', '-F', str(PERF_HZ), '--call-graph',
                                             'dwarf,16384', '-p', str(p.pid), '-o', perf_data, '--', 'sleep', str(a.perf)],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
    exited_early = p.poll() is not None
    if profiler:
        profiler.wait()
    known = m.descendants(p.pid) if not exited_early else []
    t_end = time.monotonic()
    cpu = m.tree_cpu(p.pid, known)
    threads_end = thread_stats(p.pid)
    hwm = m.read_status(p.pid, 'VmHWM')
    pa1, x1 = m.pid_cpu(m.R + '/pa.pid'), m.pid_cpu(m.R + '/xvfb.pid')
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    for pid in known:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    logf.close()
    mon.close()
    screen.stop = True
    screen.join(1)
    screen.d.close()
    loud = [t for t in mon.loud if t0 <= t <= t_end]
    res = {
        'label': label, 'scenario': scenario, 'action': action, 'rep': rep,
        'ts': time.strftime('%Y-%m-%dT%H:%M:%S'), 'duration': round(t_end - t0, 2),
        'exited_early': exited_early, 'acted': acted,
        'cpu_s': round(cpu, 2),
        'cpu_steady_per60': round((cpu - cpu10) / (t_end - t0 - 10) * 60, 3)
        if cpu10 is not None and not exited_early else None,
        'vmhwm_mb': round(hwm / 1024, 1), 'peak_tree_rss_mb': round(peak_tree_rss / 1024, 1),
        'start_to_audio_ms': round((mon.first_loud - t0) * 1000) if mon.first_loud and mon.first_loud >= t0 else None,
        'start_to_paint_ms': round((screen.painted_at - t0) * 1000) if screen.painted_at else None,
        'audio_s': round(len(loud) * m.Monitor.CHUNK / (44100 * 4), 1),
        'pulse_cpu_s': round(pa1 - pa0, 2) if pa0 is not None and pa1 is not None else None,
        'xvfb_cpu_s': round(x1 - x0, 2) if x0 is not None and x1 is not None else None,
        'loadavg': open('/proc/loadavg').read().split()[:3],
        'threads': thread_rates(threads10, threads_end, t_end - t0 - 10),
    }
    with open(a.out, 'a') as f:
        f.write(json.dumps(res) + '\n')
    print(json.dumps(res), flush=True)
    shutil.rmtree(home, ignore_errors=True)
    if profiler:
        breakdown(perf_data, a.perf, f'{a.logs}/{label}_{rep}.breakdown.md')
    time.sleep(1.0)


PERF_HZ = 499


def thread_stats(pid):
    """{tid: (name, ns on the CPU, voluntary switches)} of the process's threads now."""
    out = {}
    try:
        tids = os.listdir(f'/proc/{pid}/task')
    except OSError:
        return out
    for tid in tids:
        try:
            base = f'/proc/{pid}/task/{tid}'
            name = 'main' if tid == str(pid) else open(base + '/comm').read().strip()
            ran = int(open(base + '/schedstat').read().split()[0])
            status = open(base + '/status').read()
            waits = int(status.split('voluntary_ctxt_switches:')[1].split()[0])
            out[tid] = (name, ran, waits)
        except (OSError, IndexError, ValueError):
            pass
    return out


def thread_rates(before, after, seconds):
    """CPU ms and wake-ups per second of each thread name in the steady part (threads that lived
    through it), busiest first."""
    if seconds <= 0:
        return []
    rates = {}
    for tid, (name, ran, waits) in after.items():
        if tid in before:
            r = rates.setdefault(name, [0.0, 0.0])
            r[0] += (ran - before[tid][1]) / 1e6 / seconds
            r[1] += (waits - before[tid][2]) / seconds
    return sorted(([n, round(ms, 2), round(w, 1)] for n, (ms, w) in rates.items()), key=lambda r: -r[1])


def breakdown(perf_data, seconds, out):
    """The profile split by part (profile_breakdown.py), written to `out` and printed."""
    here = os.path.dirname(os.path.abspath(__file__))
    script = subprocess.Popen(['perf', 'script', '-i', perf_data, '-F', 'comm,pid,tid,ip,sym,dso'],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    table = subprocess.run([sys.executable, os.path.join(here, 'profile_breakdown.py'), str(PERF_HZ), str(seconds)],
                           stdin=script.stdout, capture_output=True, text=True).stdout
    script.wait()
    with open(out, 'w') as f:
        f.write(table)
    print(f'{out}:\n{table}', file=sys.stderr, flush=True)

# ---- summary -------------------------------------------------------------------------------

def median(rows, key):
    vals = [r[key] for r in rows if r.get(key) is not None]
    return statistics.median(vals) if vals else None


def summary(path):
    rows = [json.loads(l) for l in open(path) if l.strip()]
    labels = []
    for r in rows:
        if r['label'] not in labels:
            labels.append(r['label'])
    by = {l: [r for r in rows if r['label'] == l] for l in labels}
    med = {l: {k: median(by[l], k) for k in ('cpu_steady_per60', 'cpu_s', 'pulse_cpu_s', 'xvfb_cpu_s',
                                              'vmhwm_mb', 'start_to_audio_ms', 'start_to_paint_ms', 'audio_s')}
           for l in labels}
    fmt = lambda v, f='{:.2f}': 'n/a' if v is None else f.format(v)
    out = ['| run | n | steady CPU-s/min (10-60 s) | CPU-s 0-60 s | sound server CPU-s | Xvfb CPU-s | peak RSS MB | start->audible ms | start->first paint ms | audible s |',
           '|---|---|---|---|---|---|---|---|---|---|']
    for l in labels:
        v = med[l]
        out.append(f"| {l} | {len(by[l])} | {fmt(v['cpu_steady_per60'])} | {fmt(v['cpu_s'])} | {fmt(v['pulse_cpu_s'])} | "
                   f"{fmt(v['xvfb_cpu_s'])} | {fmt(v['vmhwm_mb'], '{:.0f}')} | {fmt(v['start_to_audio_ms'], '{:.0f}')} | "
                   f"{fmt(v['start_to_paint_ms'], '{:.0f}')} | {fmt(v['audio_s'], '{:.1f}')} |")

    def g(label, key):
        return med.get(label, {}).get(key)

    goals = []

    def ratio(name, ours, peer, factor, strict=False):
        if ours is None or peer is None:
            goals.append(f'| {name} | n/a | n/a | n/a | not measured |')
            return
        limit = peer * factor
        ok = ours < limit if strict else ours <= limit
        goals.append(f'| {name} | {ours:.3g} | {limit:.3g} | {ours / peer:.2f} x peer (goal {factor} x) | {"met" if ok else "NOT met"} |')

    def absolute(name, ours, limit, strict=False):
        if ours is None:
            goals.append(f'| {name} | n/a | {limit} | | not measured |')
            return
        ok = ours < limit if strict else ours <= limit
        goals.append(f'| {name} | {ours:.3g} | {limit} | | {"met" if ok else "NOT met"} |')

    ratio('playing track, steady CPU vs QMMP+analyser', g('orvanta-track', 'cpu_steady_per60'), g('qmmp-vis', 'cpu_steady_per60'), 0.25)
    ratio('playing station, steady CPU vs QMMP+analyser', g('orvanta-station', 'cpu_steady_per60'), g('qmmp-vis', 'cpu_steady_per60'), 0.25)
    ratio('playing track, sound server CPU vs QMMP', g('orvanta-track', 'pulse_cpu_s'), g('qmmp-vis', 'pulse_cpu_s'), 1.0)
    absolute('idle, window visible, CPU-s/min', g('orvanta-idle', 'cpu_steady_per60'), 0.3)
    ratio('hidden, playing, steady CPU vs mpv', g('orvanta-hidden-playing', 'cpu_steady_per60'), g('mpv', 'cpu_steady_per60'), 0.15)
    absolute('hidden, idle, CPU-s/min (under)', g('orvanta-hidden-idle', 'cpu_steady_per60'), 0.05, strict=True)
    ratio('peak RSS (track) vs Audacious', g('orvanta-track', 'vmhwm_mb'), g('audacious-vis', 'vmhwm_mb'), 0.6)
    ratio('start -> audible (file) vs mpv', g('orvanta-track', 'start_to_audio_ms'), g('mpv', 'start_to_audio_ms'), 0.8)
    ratio('start -> first paint vs QMMP', g('orvanta-track', 'start_to_paint_ms'), g('qmmp-vis', 'start_to_paint_ms'), 0.6)
    base = [l for l in labels if l.startswith('base-')]
    if base:
        goals.append('| **against the baseline build (same run)** | ours | baseline | ours / baseline | |')
        for b in base:
            o = 'orvanta-' + b[len('base-'):]
            for key, name in (('cpu_steady_per60', 'steady CPU-s/min'), ('pulse_cpu_s', 'sound server CPU-s'),
                              ('start_to_audio_ms', 'start->audible ms'), ('start_to_paint_ms', 'start->paint ms')):
                ours, theirs = g(o, key), g(b, key)
                if ours is not None and theirs:
                    goals.append(f'| {o}: {name} | {ours:.3g} | {theirs:.3g} | {ours / theirs:.2f} | |')
    text = '\n'.join(out) + '\n\n| goal | ours | limit | ratio | |\n|---|---|---|---|---|\n' + '\n'.join(goals) + '\n'
    bad = [r for r in rows if r['exited_early'] or (r['scenario'] != 'none' and r['audio_s'] < r['duration'] - 15)]
    if bad:
        text += '\nSuspect runs (ended early, or silent for more than 15 s):\n' + ''.join(
            f"- {r['label']} rep {r['rep']}: audible {r['audio_s']} s, exited early {r['exited_early']}\n" for r in bad)
    return text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--peers', help='the prepared perf-peers copy (environment running)')
    ap.add_argument('--program', help='the orvanta executable in its program folder')
    ap.add_argument('--baseline', help='another build of orvanta in its own program folder, run after each of ours')
    ap.add_argument('--display', default=':77')
    ap.add_argument('--out')
    ap.add_argument('--logs')
    ap.add_argument('--reps', type=int, default=3)
    ap.add_argument('--duration', type=float, default=60.0)
    ap.add_argument('--only', help='comma list of run labels')
    ap.add_argument('--perf', type=float, default=0, help='profile our runs for this many seconds from 10 s on')
    ap.add_argument('--summary', help='print the summary of a raw file and stop')
    a = ap.parse_args()
    if a.summary:
        print(summary(a.summary))
        return
    sys.path.insert(0, a.peers)
    import measure as m
    os.makedirs(a.logs, exist_ok=True)
    only = a.only.split(',') if a.only else None
    plan = [r for r in runs(a.program, a.baseline)
            if not only or r[0] in only or r[0].replace('base', 'orvanta', 1) in only]
    total, n, t0 = len(plan) * a.reps, 0, time.time()
    for rep in range(1, a.reps + 1):
        for label, scenario, action, cmd, template in plan:
            n += 1
            print(f'[{n}/{total} {time.time() - t0:.0f}s] {label} rep {rep}', file=sys.stderr, flush=True)
            one_run(m, a, label, scenario, action, cmd, template, rep)
    print(summary(a.out))


if __name__ == '__main__':
    main()
