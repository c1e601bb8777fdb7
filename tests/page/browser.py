"""A headless Chromium driven over the DevTools protocol: open a page, evaluate script in it,
resize it, take screenshots. Standard library and Debian's python3-websocket only."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket


def chromium_path():
    for name in ('chromium', 'chromium-browser', 'google-chrome'):
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError('no chromium on PATH: install Debian\'s chromium')


class Browser:
    def __init__(self, url, width=1280, height=900):
        self.profile = tempfile.mkdtemp(prefix='powerclamp-chromium-')
        arguments = [chromium_path(), '--headless', '--disable-gpu', '--no-first-run',
                     '--no-default-browser-check', '--disable-extensions', '--remote-debugging-port=0',
                     '--user-data-dir=' + self.profile, '--window-size=%d,%d' % (width, height)]
        if os.geteuid() == 0:
            arguments.append('--no-sandbox')
        self.process = subprocess.Popen(arguments + [url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port = self._devtools_port()
        # DevTools refuses a socket that names an origin it was not told to allow (some Chromium
        # releases do, some do not); naming none is accepted by all of them.
        self.socket = websocket.create_connection(self._page_socket(port), timeout=30, suppress_origin=True)
        self.next_id = 0

    def _devtools_port(self):
        active = os.path.join(self.profile, 'DevToolsActivePort')
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.exists(active):
                with open(active) as lines:
                    first = lines.readline().strip()
                if first:
                    return int(first)
            time.sleep(0.1)
        raise RuntimeError('chromium did not open its DevTools port')

    def _page_socket(self, port):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with urllib.request.urlopen('http://127.0.0.1:%d/json/list' % port) as answer:
                pages = [target for target in json.load(answer) if target.get('type') == 'page']
            if pages:
                return pages[0]['webSocketDebuggerUrl']
            time.sleep(0.1)
        raise RuntimeError('chromium opened no page')

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({'id': self.next_id, 'method': method, 'params': params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get('id') == self.next_id:
                if 'error' in message:
                    raise RuntimeError('%s: %s' % (method, message['error']))
                return message['result']

    def evaluate(self, expression):
        """The value of a script expression in the page (a promise is awaited)."""
        result = self.call('Runtime.evaluate', expression=expression, returnByValue=True, awaitPromise=True)
        if 'exceptionDetails' in result:
            raise RuntimeError('script failed: %s' % result['exceptionDetails'])
        return result['result'].get('value')

    def wait_for(self, expression, timeout=20):
        """Waits until the expression is truthy in the page and returns its value; a script that
        fails (the page is not there yet) counts as not yet."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except RuntimeError:
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError('the page never showed: %s' % expression)
            time.sleep(0.1)

    def resize(self, width, height, mobile=False, scale=1):
        self.call('Emulation.setDeviceMetricsOverride', width=width, height=height,
                  deviceScaleFactor=scale, mobile=mobile)

    def screenshot(self, path, height=None):
        """The page from its top, `height` CSS pixels of it or all of it."""
        size = self.call('Page.getLayoutMetrics')['cssContentSize']
        shot = self.call('Page.captureScreenshot', format='png', captureBeyondViewport=True,
                         clip={'x': 0, 'y': 0, 'width': size['width'], 'height': height or size['height'],
                               'scale': 1})
        with open(path, 'wb') as picture:
            picture.write(base64.b64decode(shot['data']))

    def close(self):
        try:
            self.socket.close()
        finally:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)
