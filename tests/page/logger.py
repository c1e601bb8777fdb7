"""powerclamp-cli log with its page, against the meter simulator on a pseudo-terminal, as a user
runs them: real processes, a real port on the loopback address."""

import json
import os
import signal
import socket
import subprocess
import tempfile
import time
import urllib.request

CLI = os.environ.get('POWERCLAMP_CLI', 'powerclamp-cli')
METERSIM = os.environ.get('POWERCLAMP_METERSIM', 'powerclamp-metersim')


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


class Simulator:
    def __init__(self, folder, options=()):
        self.link = os.path.join(folder, 'meter')
        self.process = subprocess.Popen([METERSIM, '--link=' + self.link, '--exit-on-stdin-eof', *options],
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.link):
            if time.monotonic() > deadline:
                raise RuntimeError('the simulator made no terminal')
            time.sleep(0.05)

    def fall_silent(self):
        self.process.send_signal(signal.SIGUSR1)

    def answer_again(self):
        self.process.send_signal(signal.SIGUSR2)

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def port_arguments(meter_link, folder):
    arguments = ['--port', '1=' + meter_link]
    for port in range(2, 17):
        arguments += ['--port', '%d=%s' % (port, os.path.join(folder, 'nothing'))]
    return arguments


class Logger:
    """powerclamp-cli log --http on a free port, logging into a CSV."""

    def __init__(self, folder, meter_link, extra=(), port=None, scheme='http', address='127.0.0.1'):
        self.folder = folder
        self.port = port or free_port()
        self.csv = os.path.join(folder, 'log.csv')
        self.url = '%s://127.0.0.1:%d/' % (scheme, self.port)
        self.errors = open(os.path.join(folder, 'cli-%d.err' % time.monotonic_ns()), 'w+')
        self.process = subprocess.Popen(
            [CLI, 'log', '--csv', self.csv, '--http', '%s:%d' % (address, self.port), *extra,
             *port_arguments(meter_link, folder)],
            stdout=subprocess.DEVNULL, stderr=self.errors)
        self.wait_listening()

    def wait_listening(self):
        deadline = time.monotonic() + 15
        while True:
            try:
                with socket.create_connection(('127.0.0.1', self.port), timeout=1):
                    return
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError('the logger did not listen: ' + self.stderr())
                time.sleep(0.05)

    def stderr(self):
        self.errors.flush()
        self.errors.seek(0)
        return self.errors.read()

    def get(self, path, **kwargs):
        with urllib.request.urlopen(self.url + path.lstrip('/'), timeout=10, **kwargs) as answer:
            return json.load(answer)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.errors.close()


def csv_answers(path):
    """The times of the answers the CSV holds, in order."""
    times = []
    with open(path, encoding='utf-8') as rows:
        for row in rows:
            fields = row.rstrip('\r\n').split(',')
            if len(fields) == 6 and fields[0] != 'time' and fields[1] and (not times or times[-1] != fields[0]):
                times.append(fields[0])
    return times


def wait_until(condition, timeout=20, what='the condition'):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError('never came true: ' + what)
        time.sleep(0.1)


def scratch():
    return tempfile.mkdtemp(prefix='powerclamp-page-')
