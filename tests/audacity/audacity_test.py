#!/usr/bin/env python3
"""Audacity 3.2 with the built LV2, as a user meets it, driven through its scripting module.

usage: audacity_test.py LV2_FOLDER PLUGIN_URI VENDRILL_RENDER

In a scratch settings folder with mod-script-pipe enabled, on a virtual display: the first start
scans the plug-ins and must register Vendrill as valid, under its maker's name; the second applies
it by script to a generated stereo file and exports the result, which must equal vendrill-render's
rendering of the same file with the same settings and block size, bit for bit.

The script pipes have fixed names in /tmp, so the test runs in a mount namespace of its own with
a private /tmp (and a network namespace, with only the loopback device, so that Audacity's
plug-in scanner, which talks to its child process over TCP, reaches nobody else). Every process
it starts has a time limit and is stopped at the end.
"""

import datetime
import math
import os
import random
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

SCRIPT_MODULE = '/usr/lib/audacity/modules/mod-script-pipe.so'
# Audacity's default LV2 buffer size: it hands the plug-in blocks of this length.
AUDACITY_BLOCK_SIZE = 8192
SAMPLE_RATE = 44100
STARTUP_SECONDS = 60
COMMAND_SECONDS = 60


def fail(message):
    print('FAIL: ' + message, flush=True)
    sys.exit(1)


def enter_private_tmp():
    """Runs this script again in new mount and network namespaces with a tmpfs on /tmp."""
    if os.environ.get('VENDRILL_AUDACITY_TEST_ISOLATED') == '1':
        return
    namespaces = ['unshare', '--mount', '--net', '--propagation', 'private']
    if os.getuid() != 0:
        namespaces.insert(1, '--map-root-user')
    inner = 'mount -t tmpfs tmpfs /tmp && ip link set lo up && VENDRILL_AUDACITY_TEST_ISOLATED=1 exec "$0" "$@"'
    command = namespaces + ['sh', '-c', inner, sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
    try:
        sys.exit(subprocess.run(command, timeout=600).returncode)
    except FileNotFoundError:
        fail('unshare is missing (util-linux)')


def write_float_wav(path, left, right):
    data = b''.join(struct.pack('<ff', l, r) for l, r in zip(left, right))
    fmt = struct.pack('<HHIIHHH', 3, 2, SAMPLE_RATE, SAMPLE_RATE * 8, 8, 32, 0)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(data)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data)


def read_float_wav(path):
    """The samples of a 32-bit float WAV file, interleaved; refuses any other kind."""
    blob = open(path, 'rb').read()
    position, fmt = 12, None
    while position + 8 <= len(blob):
        chunk, size = blob[position:position + 4], struct.unpack('<I', blob[position + 4:position + 8])[0]
        body = blob[position + 8:position + 8 + size]
        if chunk == b'fmt ':
            fmt = struct.unpack('<HHIIHH', body[:16])
        elif chunk == b'data':
            if fmt is None or fmt[0] not in (3, 0xFFFE) or fmt[1] != 2 or fmt[5] != 32:
                fail('%s is not stereo 32-bit float: %s' % (path, fmt))
            return struct.unpack('<%df' % (len(body) // 4), body)
        position += 8 + size + (size & 1)
    fail('%s holds no audio' % path)


def generate_input(path):
    """Two seconds of a decaying noise burst under a fifth, which the reverb smears."""
    random.seed(46)
    left, right = [], []
    for i in range(2 * SAMPLE_RATE):
        t = i / SAMPLE_RATE
        burst = math.exp(-6.0 * t) if t < 0.5 else 0.0
        tone = t < 1.0
        left.append(0.3 * burst * (2.0 * random.random() - 1.0) + 0.2 * tone * math.sin(2.0 * math.pi * 220.0 * t))
        right.append(0.3 * burst * (2.0 * random.random() - 1.0) + 0.2 * tone * math.sin(2.0 * math.pi * 330.0 * t))
    write_float_wav(path, left, right)


def write_settings(config, scratch):
    """audacity.cfg: the scripting module enabled (its path and file date must match, or Audacity
    asks about it as a new module), no welcome dialog, project files in the scratch folder, WAV
    exported as 32-bit float, effects grouped by maker."""
    stamp = datetime.datetime.fromtimestamp(os.stat(SCRIPT_MODULE).st_mtime).strftime('%Y-%m-%dT%H:%M:%S')
    with open(os.path.join(config, 'audacity.cfg'), 'w') as f:
        f.write('PrefsVersion=1.1.1r1\n[Version]\nMajor=3\nMinor=2\nMicro=4\n[GUI]\nShowSplashScreen=0\n'
                '[Module]\nmod-script-pipe=1\n[ModulePath]\nmod-script-pipe=%s\n[ModuleDateTime]\nmod-script-pipe=%s\n'
                '[Directories]\nTempDir=%s\n[Effects]\nGroupBy=groupby:publisher\n'
                '[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=6\n' % (SCRIPT_MODULE, stamp, os.path.join(scratch, 'projects')))


def forget_open_projects(config, scratch):
    """What a stopped Audacity leaves to recover, which would open a dialog at the next start."""
    path = os.path.join(config, 'audacity.cfg')
    kept, skipping = [], False
    for line in open(path).read().splitlines():
        if line.startswith('['):
            skipping = line == '[ActiveProjects]'
        if not skipping:
            kept.append(line)
    open(path, 'w').write('\n'.join(kept) + '\n')
    shutil.rmtree(os.path.join(scratch, 'projects'), ignore_errors=True)


def registry_entry(config, uri):
    """The keys of pluginregistry.cfg's section for the LV2 plug-in URI, or None."""
    path = os.path.join(config, 'pluginregistry.cfg')
    if not os.path.exists(path):
        return None
    sections, current = [], None
    for line in open(path).read().splitlines():
        if line.startswith('['):
            current = {}
            sections.append(current)
        elif current is not None and '=' in line:
            key, value = line.split('=', 1)
            current[key] = value
    return next((s for s in sections if s.get('Path') == uri and s.get('EffectFamily') == 'LV2'), None)


def cpu_ticks(root):
    """The processor time, in clock ticks, of process ROOT and its descendants."""
    processes = {}
    for name in filter(str.isdigit, os.listdir('/proc')):
        try:
            fields = open('/proc/%s/stat' % name).read().rsplit(')', 1)[1].split()
        except (OSError, IndexError):
            continue
        processes[int(name)] = (int(fields[1]), int(fields[11]) + int(fields[12]))
    family, grown = {root}, True
    while grown:
        more = {pid for pid, (parent, _) in processes.items() if parent in family} - family
        family |= more
        grown = bool(more)
    return sum(processes[pid][1] for pid in family if pid in processes)


def wait_until_idle(process, deadline):
    """Until PROCESS and its children have used at most 5 % of a processor for two seconds (idle,
    Audacity uses about 2 %; starting up, all of one)."""
    ticks_per_second = os.sysconf('SC_CLK_TCK')
    last, quiet = cpu_ticks(process.pid), 0
    while quiet < 4:
        if process.poll() is not None or time.time() > deadline:
            fail('Audacity did not settle within %d s of starting' % STARTUP_SECONDS)
        time.sleep(0.5)
        now = cpu_ticks(process.pid)
        quiet = quiet + 1 if now - last <= 0.025 * ticks_per_second else 0
        last = now


class ScriptPipe:
    """mod-script-pipe's two FIFOs: one command a line in, a reply ending with a
    'BatchCommand finished:' line and an empty line out."""

    names = ['/tmp/audacity_script_pipe.%s.%d' % (direction, os.getuid()) for direction in ('to', 'from')]

    def __init__(self, process):
        to_audacity, from_audacity = ScriptPipe.names
        deadline = time.time() + STARTUP_SECONDS
        # Opening a name before the module made its FIFO would create a plain file there.
        while not all(os.path.exists(p) and stat.S_ISFIFO(os.stat(p).st_mode) for p in (to_audacity, from_audacity)):
            if process.poll() is not None or time.time() > deadline:
                fail('Audacity made no script pipes within %d s' % STARTUP_SECONDS)
            time.sleep(0.1)
        # A command that comes while Audacity is still starting up is lost, and its reply never
        # comes: the first is sent once the main window is up and the program has gone quiet.
        wait_until_idle(process, deadline)
        self.commands = open(to_audacity, 'w')
        self.replies = open(from_audacity, 'r')

    def send(self, command):
        signal.signal(signal.SIGALRM, lambda *_: fail('Audacity gave no reply within %d s to: %s' % (COMMAND_SECONDS, command)))
        signal.alarm(COMMAND_SECONDS)
        self.commands.write(command + '\n')
        self.commands.flush()
        lines = []
        while True:
            line = self.replies.readline()
            if not line:
                fail('Audacity closed its script pipe after: ' + command)
            if line.startswith('BatchCommand finished:'):
                self.replies.readline()
                signal.alarm(0)
                if 'OK' not in line:
                    fail('%s: %s%s' % (command, ''.join(lines), line))
                return ''.join(lines)
            lines.append(line)


def start_audacity(environment, log):
    return subprocess.Popen(['timeout', '-k', '5', '300', 'audacity'], env=environment, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    if len(sys.argv) != 4:
        fail('usage: audacity_test.py LV2_FOLDER PLUGIN_URI VENDRILL_RENDER')
    enter_private_tmp()
    lv2_folder, uri, renderer = sys.argv[1:]
    bundle = os.path.join(lv2_folder, 'Vendrill.lv2')
    scratch = tempfile.mkdtemp(prefix='vendrill-audacity-')
    home = os.path.join(scratch, 'home')
    config = os.path.join(home, '.config', 'audacity')
    os.makedirs(config)
    write_settings(config, scratch)
    input_wav, exported, rendered = (os.path.join(scratch, name) for name in ('input.wav', 'audacity.wav', 'render.wav'))
    generate_input(input_wav)

    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(['timeout', '-k', '5', '300', 'Xvfb', '-displayfd', str(write_end), '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                            pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = ':' + os.read(read_end, 32).decode().strip()
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'), XDG_DATA_HOME=os.path.join(home, '.local', 'share'),
                       XDG_CACHE_HOME=os.path.join(home, '.cache'), DISPLAY=display, LV2_PATH=lv2_folder)
    log = open(os.path.join(scratch, 'audacity.log'), 'w')
    audacity = None
    try:
        # The first start scans the new plug-in (in a child process) and registers it.
        started = time.time()
        audacity = start_audacity(environment, log)
        while (entry := registry_entry(config, uri)) is None or 'Valid' not in entry:
            if audacity.poll() is not None or time.time() - started > STARTUP_SECONDS:
                fail('Audacity registered no LV2 plug-in of the maker within %d s' % STARTUP_SECONDS)
            time.sleep(0.2)
        print('scan: %s' % entry, flush=True)
        for key, expected in (('Valid', '1'), ('Enabled', '1'), ('Name', 'Vendrill'), ('Vendor', 'Ostrelle Audio'), ('EffectType', 'Process')):
            if entry.get(key) != expected:
                fail('the registry says %s=%s, not %s' % (key, entry.get(key), expected))
        # The scanner's child process makes the script FIFOs afresh as it loads the module, and
        # the main process then waits on names that are gone: scripting starts with the second
        # start, which finds the plug-in registered and scans nothing, and whose FIFOs are the
        # only ones.
        time.sleep(1)
        stop(audacity)
        forget_open_projects(config, scratch)
        for name in ScriptPipe.names:
            if os.path.lexists(name):
                os.unlink(name)

        audacity = start_audacity(environment, log)
        pipe = ScriptPipe(audacity)
        pipe.send('Import2: Filename="%s"' % input_wav)
        pipe.send('SelectAll:')
        pipe.send('Vendrill:')
        pipe.send('Export2: Filename="%s" NumChannels=2' % exported)
        print('Audacity: imported, applied and exported in %.1f s' % (time.time() - started), flush=True)
    finally:
        for process in (audacity, xvfb):
            if process is not None:
                stop(process)
        log.close()

    subprocess.run(['timeout', '60', renderer, '--plugin', bundle, '--block-size', str(AUDACITY_BLOCK_SIZE), '--tail', '0', '--bits', '32',
                    input_wav, rendered], check=True, stdout=subprocess.DEVNULL)
    ours, theirs, dry = read_float_wav(rendered), read_float_wav(exported), read_float_wav(input_wav)
    if len(ours) != len(theirs):
        fail('Audacity exported %d samples, vendrill-render %d' % (len(theirs), len(ours)))
    differing = sum(1 for a, b in zip(ours, theirs) if a != b)
    changed = max(abs(a - b) for a, b in zip(theirs, dry))
    print('%d of %d samples differ from vendrill-render; the effect moved samples by up to %.3f' % (differing, len(ours), changed), flush=True)
    if changed < 0.01:
        fail('Audacity passed the audio through unchanged')
    if differing:
        fail('Audacity\'s rendering differs from vendrill-render\'s')
    shutil.rmtree(scratch)
    print('PASS', flush=True)


if __name__ == '__main__':
    main()
