#!/usr/bin/env python3
"""The web site's figures, measured in headless Chromium from a local server:
page load to the first frame drawn on the canvas, the .wasm's size gzipped,
the idle page's CPU use (every process of the browser, /proc, against the
same browser on an empty page), and a piano key's first sample after the key
on the Web Audio clock (the worklet's frame against the key's audio time).

    bench/web_figures.py [SITE_DIR] [IDLE_SECONDS]
"""
import gzip
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'host', 'web', 'tests'))
import browser_test as bt  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

TICKS = os.sysconf('SC_CLK_TCK')


def browser_cpu(profile):
    """CPU seconds so far of the browser started with this profile and of
    every process it started."""
    procs = {}
    for pid in (p for p in os.listdir('/proc') if p.isdigit()):
        try:
            cmd = open('/proc/%s/cmdline' % pid, 'rb').read()
            fields = open('/proc/%s/stat' % pid).read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        procs[pid] = (cmd, fields[1], int(fields[11]) + int(fields[12]))
    ours = {pid for pid, (cmd, _, _) in procs.items() if profile.encode() in cmd}
    grew = True
    while grew:
        kids = {pid for pid, (_, parent, _) in procs.items() if parent in ours} - ours
        grew = bool(kids)
        ours |= kids
    return sum(procs[pid][2] for pid in ours) / TICKS


def idle_share(d, profile, url, seconds):
    d.get(url)
    time.sleep(8)  # the audio context rests after 5 s of silence
    a = browser_cpu(profile)
    time.sleep(seconds)
    return (browser_cpu(profile) - a) / seconds


def main():
    site = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else 'build-web')
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    wasm = open(os.path.join(site, 'sonatrix.wasm'), 'rb').read()
    print('wasm: %d bytes, %d gzipped' % (len(wasm), len(gzip.compress(wasm, 9))))

    server, base = bt.serve(site)
    profile = tempfile.mkdtemp()
    d = bt.browser(profile)
    d.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})
    loads = []
    for _ in range(5):
        d.get(base)
        loads.append(bt.wait_for(d, 'window.sonatrixFirstFrame'))
    print('first frame: median %.0f ms, worst %.0f ms after navigation (5 uncached loads)'
          % (statistics.median(loads), max(loads)))

    frames = []
    for key in 'ertyu' * 2:
        d.execute_script(
            'window.latency = null; sonatrixPage.watchNextKey().then(f => window.latency = f)')
        ActionChains(d).key_down(key).pause(0.2).key_up(key).pause(0.3).perform()
        frames.append(bt.wait_for(d, 'window.latency', 5))
    print('key to first sample: median %.0f frames (%.2f ms), worst %.0f (%.2f ms); '
          'one quantum is 128 (2.67 ms)' % (statistics.median(frames),
                                            statistics.median(frames) / 48,
                                            max(frames), max(frames) / 48))
    late = d.execute_async_script('sonatrixPage.late().then(arguments[0])')
    print('sounding samples that came too late for the audio thread meanwhile: %d' % late)
    # Once the page has rested long enough for its audio context to sleep.
    time.sleep(7)
    d.execute_script(
        'window.latency = null; sonatrixPage.watchNextKey().then(f => window.latency = f)')
    ActionChains(d).key_down('e').pause(0.3).key_up('e').perform()
    f = bt.wait_for(d, 'window.latency', 5)
    print('key to first sample after the audio context slept: %.0f frames (%.1f ms)' % (f, f / 48))

    d.quit()

    # A browser of its own, so nothing of the above lingers.
    profile = tempfile.mkdtemp()
    d = bt.browser(profile)
    page = idle_share(d, profile, base, seconds)
    blank = idle_share(d, profile, 'about:blank', seconds)
    print('idle: the page %.1f %% of a core, the browser alone %.1f %%, the page\'s own %.1f %%'
          % (100 * page, 100 * blank, 100 * (page - blank)))
    d.quit()
    server.shutdown()


if __name__ == '__main__':
    main()
