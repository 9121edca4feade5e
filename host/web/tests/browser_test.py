#!/usr/bin/env python3
"""The web site in headless Chromium, against the sim.

Scripted: every key script of the golden corpus runs in the page in machine
time (the page's test hook) and in sonatrix-sim; each screenshot, as drawn on
the page's canvas, the speaker's samples, as the audio worklet received them,
and the files left on drive C: must be the same (printout PNGs compared by
their pixels: the web build stores them uncompressed).

Live: the page as a user has it, clocked by Web Audio: keys typed into it
give the sim's screen, a piano key sounds, a saved melody is still on drive
C: after a reload, a shared link loads its melody (after the unsaved-changes
question), and a broken link changes nothing.

    browser_test.py SITE_DIR SIM CORPUS_DIR     (ONLY=PREFIX: those scripts only)
"""
import base64
import functools
import hashlib
import http.server
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import wave

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

CHROMEDRIVER = '/usr/bin/chromedriver'
failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)


def serve(site):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=site)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, 'http://127.0.0.1:%d/' % server.server_port


def browser(profile):
    o = webdriver.ChromeOptions()
    o.binary_location = '/usr/bin/chromium'
    flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--autoplay-policy=no-user-gesture-required', '--window-size=1000,800',
             '--user-data-dir=' + profile]
    if os.geteuid() == 0:
        flags.append('--no-sandbox')
    for f in flags:
        o.add_argument(f)
    d = webdriver.Chrome(service=Service(CHROMEDRIVER), options=o)
    d.set_script_timeout(120)
    return d


def wait_for(d, js, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        v = d.execute_script('return ' + js)
        if v:
            return v
        time.sleep(0.05)
    raise RuntimeError('timed out waiting for ' + js)


def directive(text, name):
    for line in text.splitlines():
        if line.startswith('# %s:' % name):
            return line.split(':', 1)[1].split()
    return []


def rgb_sha(png_bytes):
    return hashlib.sha256(Image.open(io.BytesIO(png_bytes)).convert('RGB').tobytes()).hexdigest()


def sim_run(sim, script_text, fixtures_dir, fixtures, options):
    """Runs the sim on the script in a fresh C:; its shots, samples and files."""
    work = tempfile.mkdtemp()
    c = os.path.join(work, 'C')
    os.mkdir(c)
    for item in fixtures:
        src = os.path.join(fixtures_dir, item)
        if os.path.isdir(src):
            shutil.copytree(src, os.path.join(c, item))
        else:
            shutil.copy(src, c)
    with open(os.path.join(work, 'script.txt'), 'w') as f:
        f.write(script_text)
    wav = os.path.join(work, 'out.wav')
    subprocess.run([sim, '--dir', c, '--wav', wav] + options + [os.path.join(work, 'script.txt')],
                   cwd=c, check=False, stderr=subprocess.DEVNULL)
    with wave.open(wav) as w:
        samples = w.readframes(w.getnframes())
    shots, files = {}, {}
    shot_names = [l.split()[1] for l in script_text.splitlines() if l.startswith('shot ')]
    for root, _, names in os.walk(c):
        for n in names:
            path = os.path.join(root, n)
            rel = os.path.relpath(path, c).replace(os.sep, '\\')
            data = open(path, 'rb').read()
            if rel in shot_names:
                shots[rel] = rgb_sha(data)
            else:
                files[rel] = data
    shutil.rmtree(work)
    return samples, shots, files


def fixture_files(fixtures_dir, fixtures):
    out = {}
    for item in fixtures:
        src = os.path.join(fixtures_dir, item)
        paths = [src] if os.path.isfile(src) else [
            os.path.join(r, n) for r, _, ns in os.walk(src) for n in ns]
        for p in paths:
            rel = os.path.relpath(p, fixtures_dir).replace(os.sep, '/')
            out[rel] = base64.b64encode(open(p, 'rb').read()).decode()
    return out


def scripted(d, base, sim, corpus):
    d.get(base + '?test')
    wait_for(d, 'window.sonatrixTest')
    check(d.execute_script('return sonatrixTest.worklet()'), 'the page has an AudioWorklet')
    scripts = sorted(os.listdir(os.path.join(corpus, 'scripts')))
    if os.environ.get('ONLY'):
        scripts = [s for s in scripts if s.startswith(os.environ['ONLY'])]
    fixtures_dir = os.path.join(corpus, 'fixtures')
    for name in scripts:
        text = open(os.path.join(corpus, 'scripts', name)).read()
        fixtures = directive(text, 'fixtures')
        options = directive(text, 'options')
        if '--no-mouse' in options:
            continue  # the page always has a mouse
        samples, shots, files = sim_run(sim, text, fixtures_dir, fixtures, options)
        d.execute_script('sonatrixTest.setDrive(arguments[0])', fixture_files(fixtures_dir, fixtures))
        web = d.execute_async_script(
            'sonatrixTest.run(arguments[0], arguments[1]).then(arguments[2])', text,
            '--mono' in options)
        if web['code'] != 0:
            print('     the editor in the page ended with %d' % web['code'])
        same_shots = web['shots'] == shots
        if not same_shots:
            bad = [k for k in shots if web['shots'].get(k) != shots[k]]
            print('     shots that differ: %s' % bad)
        check(same_shots, '%s: %d screenshots as the sim' % (name, len(shots)))
        check(web['samples'] == hashlib.sha256(samples).hexdigest(),
              '%s: the same %d samples as the sim (%d from the worklet)' %
              (name, len(samples) // 2, web['count']))
        web_files = {k: base64.b64decode(v) for k, v in web['files'].items() if k not in shots}
        same = set(web_files) == set(files)
        for k in files:
            if not same:
                break
            if k.upper().endswith('.PNG'):
                same = rgb_sha(files[k]) == rgb_sha(web_files[k])
            else:
                same = files[k] == web_files[k]
        if not same:
            print('     sim: %s\n     web: %s' % (
                {k: hashlib.sha256(v).hexdigest()[:8] for k, v in sorted(files.items())},
                {k: hashlib.sha256(v).hexdigest()[:8] for k, v in sorted(web_files.items())}))
        check(same, '%s: the same files on C: (%s)' % (name, ', '.join(sorted(files)) or 'none'))


def live(d, base, sim, corpus, profile):
    d.get(base)
    wait_for(d, 'window.sonatrixFirstFrame !== undefined')
    check(d.execute_script('return sonatrixPage.audioState()') == 'running', 'Web Audio runs')
    time.sleep(0.5)

    # Keys typed into the page: F1 shows the help index as in the sim.
    ActionChains(d).send_keys(Keys.F1).perform()
    time.sleep(1.0)
    _, shots, _ = sim_run(sim, 'wait 300\ntap F1\nwait 1000\nshot help.png\n', '', [], [])
    check(d.execute_async_script('sonatrixPage.canvasSha().then(arguments[0])') == shots['help.png'],
          'live: F1 typed into the page shows the sim\'s help screen, pixel for pixel')
    ActionChains(d).send_keys(Keys.ESCAPE).perform()
    time.sleep(0.5)

    # A piano key: its first sample, on the audio clock.
    d.execute_script('window.latency = null; sonatrixPage.watchNextKey().then(f => window.latency = f)')
    ActionChains(d).key_down('e').pause(0.3).key_up('e').perform()
    frames = wait_for(d, 'window.latency', 5)
    # The figure itself is bench/web_figures.py's; here only that it sounds
    # at all, and with no more delay than the device's burst and a little.
    burst = d.execute_script('return sonatrixPage.audioContext().baseLatency') * 48000
    check(frames is not None and frames < burst + 4 * 128,
          'live: a piano key sounds, its first sample %.0f frames after the key' % frames)
    check(d.execute_async_script('sonatrixPage.late().then(arguments[0])') == 0,
          'live: no sound reached the audio thread too late')
    time.sleep(0.3)

    # F2 saves onto drive C:, which is still there after a reload.
    ActionChains(d).send_keys(Keys.F2).pause(0.3).send_keys('live').pause(0.2).send_keys(
        Keys.ENTER).perform()
    time.sleep(1.0)
    check('LIVE.MUS' in d.execute_script('return sonatrixPage.files()'), 'live: F2 saved LIVE.MUS')
    mine = d.execute_script('return sonatrixPage.share()')
    d.refresh()
    wait_for(d, 'window.sonatrixFirstFrame !== undefined')
    check('LIVE.MUS' in d.execute_script('return sonatrixPage.files()'),
          'live: LIVE.MUS is on drive C: after a reload')

    # Files onto drive C: through the upload button, a download from it, and
    # a .MUS that is no melody refused in words.
    up = tempfile.mkdtemp()
    for name, data in (('UP.MUS', open(os.path.join(corpus, 'fixtures', 'SHORT.MUS'), 'rb').read()),
                       ('NOTES.TXT', b'any file at all'), ('WRONG.MUS', b'not a melody')):
        open(os.path.join(up, name), 'wb').write(data)
    chooser = d.find_element('id', 'upload')
    chooser.send_keys(os.path.join(up, 'UP.MUS') + '\n' + os.path.join(up, 'NOTES.TXT'))
    time.sleep(0.5)
    chooser.send_keys(os.path.join(up, 'WRONG.MUS'))
    time.sleep(0.5)
    files = d.execute_script('return sonatrixPage.files()')
    check('UP.MUS' in files and 'NOTES.TXT' in files and 'WRONG.MUS' not in files and
          'не файл мелодии' in d.execute_script('return sonatrixPage.message()'),
          'live: uploads land on drive C:, a .MUS that is no melody does not')
    d.execute_cdp_cmd('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': up})
    d.find_element('id', 'drive').click()
    d.find_element('link text', 'LIVE.MUS').click()
    saved = os.path.join(up, 'LIVE.MUS')
    for _ in range(50):
        if os.path.exists(saved):
            break
        time.sleep(0.1)
    check(os.path.exists(saved) and base64.urlsafe_b64encode(open(saved, 'rb').read()).decode()
          .rstrip('=') == mine, 'live: LIVE.MUS downloads as saved')
    d.find_element('id', 'drive').click()
    shutil.rmtree(up)

    # A link with a melody loads it.
    short = open(os.path.join(corpus, 'fixtures', 'SHORT.MUS'), 'rb').read()
    link = base64.urlsafe_b64encode(short).decode().rstrip('=')
    d.get(base + '#m=' + link)
    d.refresh()
    wait_for(d, 'window.sonatrixFirstFrame !== undefined')
    time.sleep(1.0)
    check(d.execute_script('return sonatrixPage.share()') == link,
          'live: a shared link loads its melody')
    _, shots, _ = sim_run(sim, 'wait 300\ntap F3\ntype SHORT\ntap Enter\nwait 1000\nshot a.png\n',
                          os.path.join(corpus, 'fixtures'), ['SHORT.MUS'], [])
    check(d.execute_async_script('sonatrixPage.canvasSha().then(arguments[0])') == shots['a.png'],
          'live: the shared melody shows as the sim shows it loaded with F3')

    # The longest melody, 8192 notes, fits into an address too.
    notes = short[35:]
    full = short[:32] + bytes([0x00, 0x20]) + short[34:35] + (notes * (16384 // len(notes) + 1))[:16384]
    full_link = base64.urlsafe_b64encode(full).decode().rstrip('=')
    d.execute_script('location.hash = "#m=" + arguments[0]', full_link)
    time.sleep(1.5)
    check(d.execute_script('return sonatrixPage.share()') == full_link,
          'live: an 8192-note melody comes through a link of %d characters' % (len(full_link) + 3))
    d.execute_script('location.hash = "#m=" + arguments[0]', link)
    time.sleep(1.0)

    # Ctrl+F9 plays it through the audio clock, and none of it comes late.
    before = d.execute_async_script('sonatrixPage.played().then(arguments[0])')
    ActionChains(d).key_down(Keys.CONTROL).send_keys(Keys.F9).key_up(Keys.CONTROL).perform()
    time.sleep(3)
    played = d.execute_async_script('sonatrixPage.played().then(arguments[0])') - before
    check(played > 0 and d.execute_async_script('sonatrixPage.late().then(arguments[0])') == 0,
          'live: Ctrl+F9 played the melody, %.1f s of sound, none of it late' % (played / 48000))

    # The mouse: the hand over the piano, left button held, enters a note.
    canvas = d.find_element('id', 'screen')
    w, h = canvas.size['width'], canvas.size['height']
    notes = len(base64.urlsafe_b64decode(link + '=' * (-len(link) % 4)))
    at = (int(-w / 2 + 246.5 * w / 640), int(-h / 2 + 315.5 * h / 350))  # from the centre
    ActionChains(d).move_to_element_with_offset(canvas, at[0], at[1] - 40).pause(0.2).perform()
    ActionChains(d).move_to_element_with_offset(canvas, *at).perform()
    time.sleep(0.3)
    ActionChains(d).click_and_hold().pause(0.3).release().perform()
    time.sleep(0.5)
    shared = d.execute_script('return sonatrixPage.share()')
    check(len(base64.urlsafe_b64decode(shared + '=' * (-len(shared) % 4))) == notes + 2,
          'live: a click on the piano with the mouse enters a note')

    # With unsaved changes the editor asks first; N loads the linked melody.
    ActionChains(d).key_down('w').pause(0.3).key_up('w').perform()
    time.sleep(0.5)
    changed = d.execute_script('return sonatrixPage.share()')
    d.execute_script('location.hash = "#m=" + arguments[0]', mine)
    time.sleep(1.0)
    check(d.execute_script('return sonatrixPage.share()') == changed,
          'live: a link waits for the unsaved-changes question')
    ActionChains(d).send_keys('n').perform()
    time.sleep(1.0)
    check(d.execute_script('return sonatrixPage.share()') == mine,
          'live: after N the linked melody is loaded')

    # A broken link is refused in words; the melody stays.
    d.execute_script('location.hash = "#m=AAAA" + "bm90IGEgbWVsb2R5"')
    time.sleep(0.5)
    message = d.execute_script('return sonatrixPage.message()')
    check('не файл мелодии' in message and d.execute_script('return sonatrixPage.share()') == mine,
          'live: a broken link says so and keeps the melody (%s)' % message)
    d.execute_script('location.hash = "#m=*"')
    time.sleep(0.5)
    check('повреждена' in d.execute_script('return sonatrixPage.message()'),
          'live: a link that is not base64url says so')

    # The share button puts the melody into the address.
    d.find_element('id', 'share').click()
    check(d.current_url.endswith('#m=' + mine), 'live: the share button puts the melody into the address')


def main():
    site, sim, corpus = (os.path.realpath(a) for a in sys.argv[1:4])
    server, base = serve(site)
    for part in (scripted, live):
        profile = tempfile.mkdtemp()
        d = browser(profile)
        try:
            if part is scripted:
                scripted(d, base, sim, corpus)
            else:
                live(d, base, sim, corpus, profile)
        except Exception as e:  # a failure of the page, not of one check
            check(False, '%s: %s' % (part.__name__, e))
        finally:
            d.quit()
            shutil.rmtree(profile, ignore_errors=True)
    server.shutdown()
    if failures:
        print('%d checks failed' % len(failures))
        sys.exit(1)
    print('all checks passed')


if __name__ == '__main__':
    main()
