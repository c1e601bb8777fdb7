"""The page's server against real clients: basic authentication and TLS with a test CA made by
openssl, and requests meant to hurt (a huge header, queries that cannot be read, other methods,
a thousand connections opened and left idle), after which the logger still logs every answer."""

import base64
import http.client
import json
import os
import resource
import shutil
import socket
import ssl
import subprocess
import time
import unittest

from logger import Logger, Simulator, csv_answers, free_port, scratch, wait_until

PASSWORD = 'c0rrect horse: battery'


def make_test_ca(folder):
    """A CA and a certificate for 127.0.0.1 signed by it; returns (ca, cert, key) paths."""
    def openssl(*arguments):
        subprocess.run(['openssl', *arguments], check=True, capture_output=True, cwd=folder)
    openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=powerclamp test CA',
            '-keyout', 'ca.key', '-out', 'ca.pem')
    with open(os.path.join(folder, 'san.ext'), 'w') as extensions:
        extensions.write('subjectAltName=IP:127.0.0.1\n')
    openssl('req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1', '-keyout', 'page.key', '-out', 'page.csr')
    openssl('x509', '-req', '-in', 'page.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2',
            '-extfile', 'san.ext', '-out', 'page.pem')
    return [os.path.join(folder, name) for name in ('ca.pem', 'page.pem', 'page.key')]


def request(port, path, method='GET', headers=None, tls=None, timeout=10):
    """Status, headers and body of one request."""
    if tls:
        connection = http.client.HTTPSConnection('127.0.0.1', port, context=tls, timeout=timeout)
    else:
        connection = http.client.HTTPConnection('127.0.0.1', port, timeout=timeout)
    try:
        connection.request(method, path, headers=headers or {})
        answer = connection.getresponse()
        return answer.status, dict(answer.getheaders()), answer.read()
    finally:
        connection.close()


def basic(user, password):
    return {'Authorization': 'Basic ' + base64.b64encode(('%s:%s' % (user, password)).encode()).decode()}


class AuthAndTlsTest(unittest.TestCase):
    def setUp(self):
        self.folder = scratch()
        self.ca, cert, key = make_test_ca(self.folder)
        password_file = os.path.join(self.folder, 'password')
        with open(password_file, 'w') as file:
            file.write(PASSWORD + '\n')
        self.simulator = Simulator(self.folder)
        self.logger = Logger(self.folder, self.simulator.link,
                             ['--http-user', 'bench', '--http-password-file', password_file,
                              '--http-cert', cert, '--http-key', key], scheme='https')
        self.tls = ssl.create_default_context(cafile=self.ca)

    def tearDown(self):
        self.logger.stop()
        self.simulator.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_only_the_right_password_opens_the_page(self):
        port = self.logger.port
        cases = [('no credentials', {}, 401), ('wrong password', basic('bench', 'guess'), 401),
                 ('wrong user', basic('admin', PASSWORD), 401), ('password as user', basic(PASSWORD, 'bench'), 401),
                 ('not basic', {'Authorization': 'Bearer ' + PASSWORD}, 401),
                 ('bad base64', {'Authorization': 'Basic !!!'}, 401),
                 ('right password', basic('bench', PASSWORD), 200)]
        for name, headers, status in cases:
            for path in ('/', '/api/latest', '/api/history'):
                with self.subTest(case=name, path=path):
                    got, answer_headers, _ = request(port, path, headers=headers, tls=self.tls)
                    self.assertEqual(got, status)
                    if status == 401:
                        self.assertTrue(answer_headers['WWW-Authenticate'].startswith('Basic'))
        self.assertNotIn(PASSWORD, self.logger.stderr())

    def test_tls_is_verified_against_the_test_ca(self):
        with socket.create_connection(('127.0.0.1', self.logger.port), timeout=10) as plain:
            with self.tls.wrap_socket(plain, server_hostname='127.0.0.1') as secure:
                self.assertIn(secure.version(), ('TLSv1.2', 'TLSv1.3'))
                subject = dict(field[0] for field in secure.getpeercert()['subject'])
                self.assertEqual(subject['commonName'], '127.0.0.1')
        # A client that trusts another CA refuses the handshake.
        other = ssl.create_default_context()
        with self.assertRaises(ssl.SSLCertVerificationError):
            request(self.logger.port, '/', tls=other)
        # Plain HTTP on the TLS port gets no page.
        with self.assertRaises((http.client.HTTPException, ConnectionError, OSError)):
            status, _, _ = request(self.logger.port, '/', timeout=3)
            self.assertNotEqual(status, 200)
            raise ConnectionError('answered plain HTTP with %d' % status)


class SharedPortTest(unittest.TestCase):
    def test_page_and_metrics_on_one_port_behind_one_password(self):
        folder = scratch()
        password_file = os.path.join(folder, 'password')
        with open(password_file, 'w') as file:
            file.write(PASSWORD + '\n')
        simulator = Simulator(folder)
        port = free_port()
        logger = Logger(folder, simulator.link, ['--metrics', str(port), '--http-user', 'bench',
                                                 '--http-password-file', password_file], port=port)
        try:
            wait_until(lambda: request(port, '/api/latest', headers=basic('bench', PASSWORD))[2].find(b'"readings": [{') > 0,
                       what='an answer on the page')
            self.assertEqual(request(port, '/metrics')[0], 401)
            status, headers, body = request(port, '/metrics', headers=basic('bench', PASSWORD))
            self.assertEqual(status, 200)
            self.assertTrue(headers['Content-Type'].startswith('text/plain'))
            self.assertIn(b'powerclamp_', body)
            self.assertEqual(request(port, '/', headers=basic('bench', PASSWORD))[0], 200)
        finally:
            logger.stop()
            simulator.stop()
            shutil.rmtree(folder, ignore_errors=True)


class OpenAddressTest(unittest.TestCase):
    def test_a_page_without_password_beyond_loopback_is_said_once(self):
        folder = scratch()
        simulator = Simulator(folder)
        # Listening on every address sends nothing anywhere; the test still talks over loopback only.
        logger = Logger(folder, simulator.link, address='0.0.0.0')
        try:
            time.sleep(3)
            self.assertEqual(logger.stderr().count('asks for no password'), 1, logger.stderr())
        finally:
            logger.stop()
            simulator.stop()
            shutil.rmtree(folder, ignore_errors=True)


class MalformedRequestsTest(unittest.TestCase):
    def setUp(self):
        self.folder = scratch()
        self.simulator = Simulator(self.folder)
        self.logger = Logger(self.folder, self.simulator.link)
        wait_until(lambda: os.path.exists(self.logger.csv) and csv_answers(self.logger.csv), what='a first answer')

    def tearDown(self):
        self.logger.stop()
        self.simulator.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def assertStillLogging(self, started, answers_before):
        """Answers kept coming at the meter's pace, and the CSV holds every one the page knows."""
        elapsed = time.monotonic() - started
        wait_until(lambda: len(csv_answers(self.logger.csv)) >= answers_before + int(elapsed / 1.5 * 0.6),
                   timeout=10, what='the log keeps its pace')
        history = self.logger.get('api/history')
        answered = sorted({time for item in history['items'] for time, _ in item['points']})
        logged = csv_answers(self.logger.csv)
        self.assertEqual([time for time in answered if time <= logged[-1]], logged)

    def test_queries_that_cannot_be_read_say_why(self):
        cases = {
            '/api/history?from=%zz': 'from', '/api/history?from=2026-13-45T99:00:00Z': 'from',
            '/api/history?from=2026-12-10T14:03:07': 'offset',
            '/api/history?from=2026-12-10T14:03:07Z&from=2026-12-10T14:03:08Z': 'more than once',
            '/api/history?from=2026-12-10T15:00:00Z&to=2026-12-10T14:00:00Z': 'later',
            '/api/history?item=': 'item', '/api/history?limit=5': 'unknown parameter',
            '/api/statistics?item=U1': 'unknown parameter', '/api/latest?x=1': 'no parameters',
            '/api/history?' + 'a' * 20000: 'unknown parameter',
        }
        started, before = time.monotonic(), len(csv_answers(self.logger.csv))
        for path, reason in cases.items():
            with self.subTest(path=path[:60]):
                status, headers, body = request(self.logger.port, path)
                self.assertEqual(status, 400)
                self.assertIn(reason, json.loads(body)['error'])
        for path, status in (('/nothing', 404), ('/api/', 404), ('/api/latest/', 404), ('/../etc/passwd', 404)):
            with self.subTest(path=path):
                self.assertEqual(request(self.logger.port, path)[0], status)
        for method in ('POST', 'PUT', 'DELETE', 'PATCH'):
            for path in ('/', '/api/latest', '/events'):
                with self.subTest(method=method, path=path):
                    status, headers, _ = request(self.logger.port, path, method=method)
                    self.assertEqual(status, 405)
                    self.assertEqual(headers['Allow'], 'GET')
        # A time with its offset written the way a shell user types it, '+' unescaped, is read.
        self.assertEqual(request(self.logger.port, '/api/statistics?from=2026-12-10T14:03:07+01:00')[0], 200)
        self.assertStillLogging(started, before)

    def test_huge_headers_and_garbage_leave_it_logging(self):
        started, before = time.monotonic(), len(csv_answers(self.logger.csv))
        for payload in (b'GET /api/latest HTTP/1.1\r\nHost: x\r\nX-Big: ' + b'a' * (4 * 1024 * 1024) + b'\r\n\r\n',
                        b'GET /api/latest HTTP/1.1\r\n' + b'X-Many: 1\r\n' * 100000 + b'\r\n',
                        b'\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03' + os.urandom(2000),
                        b'BLAH BLAH BLAH\r\n\r\n', b'GET ' + b'/' * 200000 + b' HTTP/1.1\r\n\r\n'):
            with socket.create_connection(('127.0.0.1', self.logger.port), timeout=10) as connection:
                try:
                    connection.sendall(payload)
                    connection.shutdown(socket.SHUT_WR)
                    connection.recv(4096)
                except OSError:
                    pass  # the server may close on us mid-request: that is a fine answer
        self.assertEqual(request(self.logger.port, '/api/latest')[0], 200)
        self.assertStillLogging(started, before)

    def test_a_thousand_idle_connections_leave_it_logging_and_serving(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, 4096)), hard))
        started, before = time.monotonic(), len(csv_answers(self.logger.csv))
        idle = []
        try:
            for _ in range(1000):
                idle.append(socket.create_connection(('127.0.0.1', self.logger.port), timeout=10))
            # Half of them began a request and stopped.
            for connection in idle[::2]:
                connection.sendall(b'GET /api/latest HTTP/1.1\r\nHost: x\r\n')
            time.sleep(6)
            self.assertEqual(request(self.logger.port, '/api/latest')[0], 200)
            self.assertStillLogging(started, before)
            # The logger holds no more connections than its bound, whatever was opened.
            pid = self.logger.process.pid
            descriptors = len(os.listdir('/proc/%d/fd' % pid))
            self.assertLess(descriptors, 300)
        finally:
            for connection in idle:
                connection.close()


if __name__ == '__main__':
    unittest.main()
