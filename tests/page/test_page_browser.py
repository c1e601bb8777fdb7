"""The live page in a real headless Chromium against powerclamp-cli log and the meter simulator on a
pseudo-terminal: the readings appear and follow the answers, the trend draws, the statistics under
a chart are the ones computed here from /api/history, and the page says when the meter falls silent
and comes back and when the logger itself goes and returns."""

import json
import math
import os
import shutil
import unittest
import urllib.parse

from browser import Browser
from logger import Logger, Simulator, scratch, wait_until
from span_statistics import expected

READINGS_IN_PAGE = '''JSON.stringify([...document.querySelectorAll('#readings .reading')].map(
    (row) => [...row.children].map((cell) => cell.textContent)))'''


class PageInBrowserTest(unittest.TestCase):
    def setUp(self):
        self.folder = scratch()
        self.simulator = Simulator(self.folder)
        self.logger = Logger(self.folder, self.simulator.link, ['--alarm', 'P1>100', '--alarm-hold', '0'])
        self.browser = Browser(self.logger.url)

    def tearDown(self):
        self.browser.close()
        self.logger.stop()
        self.simulator.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def shown_readings(self):
        return json.loads(self.browser.evaluate(READINGS_IN_PAGE))

    def answer_time(self):
        return self.browser.evaluate('document.body.dataset.answerTime || ""')

    def test_readings_follow_the_answers(self):
        first = self.browser.wait_for('document.body.dataset.answerTime')
        # The page shows what the logger's latest answer holds, as the window shows it.
        latest = wait_until(lambda: (lambda answer: answer if answer['time'] == self.answer_time() else None)(
            self.logger.get('api/latest')), what='the page and the API agree on the latest answer')
        expected_rows = [[reading['item'] + ':', reading['value'], reading['unit']] for reading in latest['readings']]
        self.assertEqual(self.shown_readings()[:len(expected_rows)], expected_rows)
        # The next answer replaces them (the simulator shows other items in the next one).
        self.browser.wait_for('document.body.dataset.answerTime !== %s' % json.dumps(first))
        latest = wait_until(lambda: (lambda answer: answer if answer['time'] == self.answer_time() else None)(
            self.logger.get('api/latest')), what='the page and the API agree on the next answer')
        self.assertNotEqual(first, latest['time'])
        self.assertEqual(self.shown_readings()[:len(latest['readings'])],
                         [[reading['item'] + ':', reading['value'], reading['unit']]
                          for reading in latest['readings']])
        self.assertEqual(self.browser.evaluate("document.getElementById('link').textContent"), 'Connected')

    def test_alarms_are_listed(self):
        texts = self.browser.wait_for('''(() => { const items = [...document.querySelectorAll('#alarms li')];
            return items.length ? JSON.stringify(items.map((item) => item.textContent)) : ''; })()''')
        alarms = self.logger.get('api/latest')['alarms']
        self.assertTrue(alarms)
        self.assertEqual(json.loads(texts), [alarm['text'] for alarm in alarms])
        self.assertTrue(all(alarm['item'] == 'P1' and alarm['limit'] == 100 for alarm in alarms))

    def test_trend_draws_with_the_statistics_of_its_span(self):
        # Three answers: every item of the simulator's rotation has at least two points.
        wait_until(lambda: len(self.logger.get('api/history')['items']) >= 12 and all(
            len(item['points']) >= 3 for item in self.logger.get('api/history')['items']),
            timeout=40, what='three answers of every item')
        history = self.logger.get('api/history')
        charts = self.browser.wait_for('''(() => { const charts = [...document.querySelectorAll('.chart')];
            const drawn = charts.filter((chart) => chart.querySelector('canvas') && chart.querySelector('.statistics').dataset.statistics);
            return drawn.length >= %d ? JSON.stringify(drawn.map((chart) => ({
                item: chart.dataset.item, unit: chart.dataset.unit,
                text: chart.querySelector('.statistics').textContent,
                statistics: JSON.parse(chart.querySelector('.statistics').dataset.statistics),
                from: chart.querySelector('.statistics').dataset.from,
                to: chart.querySelector('.statistics').dataset.to}))) : ''; })()''' % len(history['items']),
            timeout=30)
        charts = json.loads(charts)
        self.assertEqual(sorted((chart['item'], chart['unit']) for chart in charts),
                         sorted((item['item'], item['unit']) for item in history['items']))
        for chart in charts:
            with self.subTest(item=chart['item'], unit=chart['unit']):
                query = {'item': chart['item']}
                if chart['from']:
                    query.update({'from': chart['from'], 'to': chart['to']})
                span = self.logger.get('api/history?' + urllib.parse.urlencode(query))
                [entry] = [item for item in span['items'] if item['unit'] == chart['unit']]
                want = expected(entry['points'], span['gaps'], chart['unit'])
                shown = chart['statistics']
                for key in ('lowest', 'lowest_time', 'highest', 'highest_time', 'latest', 'latest_time', 'overloads'):
                    self.assertEqual(shown[key], want[key], key)
                self.assertTrue(math.isclose(shown['mean'], want['mean'], rel_tol=1e-3), (shown['mean'], want['mean']))
                self.assertEqual('energy' in shown, 'energy' in want)
                if 'energy' in want:
                    self.assertTrue(math.isclose(shown['energy'], want['energy'], rel_tol=1e-3, abs_tol=1e-9),
                                    (shown['energy'], want['energy']))
                    self.assertIn('energy', chart['text'])
                self.assertIn('lowest', chart['text'])

    def test_says_when_the_meter_and_the_logger_are_lost(self):
        self.browser.wait_for("document.getElementById('link').textContent === 'Connected'")
        self.simulator.fall_silent()
        self.browser.wait_for("document.getElementById('link').textContent === 'Unconnected'", timeout=15)
        self.assertEqual(self.logger.get('api/latest')['link'], 'lost')
        self.simulator.answer_again()
        self.browser.wait_for("document.getElementById('link').textContent === 'Connected'", timeout=15)

        port = self.logger.port
        self.logger.stop()
        lost = self.browser.wait_for('''(() => { const logger = document.getElementById('logger');
            return !logger.hidden && logger.textContent; })()''', timeout=15)
        self.assertIn('Lost the logger', lost)
        # The logger comes back on its port: the page finds it again by itself.
        self.logger = Logger(self.folder, self.simulator.link, port=port)
        self.browser.wait_for("document.getElementById('logger').hidden", timeout=20)
        before = self.answer_time()
        self.browser.wait_for('document.body.dataset.answerTime !== %s' % json.dumps(before), timeout=20)


if __name__ == '__main__':
    unittest.main()
