"""Figures and pictures of the live page, not a test: screenshots at desktop and phone width, the
time from an answer to the browser's DOM, and the logger's CPU and memory with a page open.

    page_figures.py screenshots FOLDER      FOLDER/page-desktop.png, FOLDER/page-phone.png
    page_figures.py latency ANSWERS         answer -> DOM latency over that many answers
    page_figures.py load SECONDS            the logger's CPU time and memory with one page open
"""

import contextlib
import json
import os
import statistics
import sys
import time
from datetime import datetime

from browser import Browser
from logger import Logger, Simulator, scratch, wait_until

# Every DOM update of the answer's time, with the browser's clock at that moment.
RECORD_UPDATES = '''(() => { window.answerSeen = [];
  new MutationObserver(() => window.answerSeen.push([document.body.dataset.answerTime,
      performance.timeOrigin + performance.now()])).observe(document.body,
      { attributes: true, attributeFilter: ['data-answer-time'] });
  return true; })()'''

CHARTS_DRAWN = ("document.querySelectorAll('.chart canvas').length > 0 && "
                "document.querySelector('.statistics').textContent.length > 0")


@contextlib.contextmanager
def page_open(options=()):
    """The simulator, the logger with its page, and Chromium showing the page."""
    work = scratch()
    simulator = Simulator(work)
    logger = Logger(work, simulator.link, options)
    browser = Browser(logger.url)
    try:
        yield logger, browser
    finally:
        browser.close()
        logger.stop()
        simulator.stop()


def screenshots(folder):
    # The simulator's U1 stays above 200 V: an alarm raised for the whole run.
    with page_open(['--alarm', 'U1>200', '--alarm-hold', '0']) as (_, browser):
        # Two minutes of answers make a trend worth looking at.
        time.sleep(int(os.environ.get('PAGE_WARMUP_S', '120')))
        for name, width, height, mobile in (('desktop', 1280, 900, False), ('phone', 390, 844, True)):
            browser.resize(width, height, mobile=mobile)
            browser.evaluate('location.reload(), true')
            browser.wait_for(CHARTS_DRAWN, timeout=20)
            time.sleep(2)
            browser.screenshot('%s/page-%s.png' % (folder, name), height)


def latency(answers):
    with page_open() as (_, browser):
        browser.wait_for('document.body.dataset.answerTime')
        browser.evaluate(RECORD_UPDATES)
        wait_until(lambda: browser.evaluate('window.answerSeen.length') >= answers, timeout=answers * 2 + 30,
                   what='%d answers on the page' % answers)
        # The answer's time is the logger's clock when it took the answer's last byte in.
        delays = sorted(dom - datetime.fromisoformat(answer).timestamp() * 1000
                        for answer, dom in browser.evaluate('window.answerSeen'))
        print(json.dumps({'answers': len(delays), 'median_ms': round(statistics.median(delays), 2),
                          'p90_ms': round(delays[int(len(delays) * 0.9) - 1], 2), 'max_ms': round(delays[-1], 2)}))


def process_figures(pid):
    """CPU seconds used so far, and the resident memory in kB: all, at its peak, anonymous (the
    program's own) and file-backed (mostly the shared libraries' pages)."""
    with open('/proc/%d/stat' % pid) as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')
    memory = {}
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            name, _, value = line.partition(':')
            if name in ('VmRSS', 'VmHWM', 'RssAnon', 'RssFile'):
                memory[name] = int(value.split()[0])
    return cpu, memory


def load(seconds):
    with page_open(['--alarm', 'P1>1000', '--alarm-hold', '0']) as (logger, browser):
        browser.wait_for(CHARTS_DRAWN, timeout=30)
        cpu_before, _ = process_figures(logger.process.pid)
        started = time.monotonic()
        time.sleep(seconds)
        cpu_after, memory = process_figures(logger.process.pid)
        elapsed = time.monotonic() - started
        print(json.dumps({'seconds': round(elapsed),
                          'cpu_percent_of_a_core': round(100 * (cpu_after - cpu_before) / elapsed, 3),
                          'rss_kb': memory['VmRSS'], 'peak_rss_kb': memory['VmHWM'],
                          'anonymous_kb': memory['RssAnon'], 'file_backed_kb': memory['RssFile'],
                          'last_answer_on_page': browser.evaluate('document.body.dataset.answerTime')}))


if __name__ == '__main__':
    {'screenshots': lambda: screenshots(sys.argv[2]), 'latency': lambda: latency(int(sys.argv[2])),
     'load': lambda: load(int(sys.argv[2]))}[sys.argv[1]]()
