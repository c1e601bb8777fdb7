"""Figures and pictures of the live page, not a test: screenshots at desktop and phone width, and
the time from an answer to the browser's DOM.

    page_figures.py screenshots FOLDER      docs/page-desktop.png, docs/page-phone.png
    page_figures.py latency ANSWERS         answer -> DOM latency over that many answers
    page_figures.py load SECONDS            the logger's CPU time and memory with one page open
"""

import json
import statistics
import sys
import time

from browser import Browser
from logger import Logger, Simulator, scratch, wait_until

# Every DOM update of the answer's time, with the browser's clock at that moment.
RECORD_UPDATES = '''(() => { window.answerSeen = [];
  new MutationObserver(() => window.answerSeen.push([document.body.dataset.answerTime,
      performance.timeOrigin + performance.now()])).observe(document.body,
      { attributes: true, attributeFilter: ['data-answer-time'] });
  return true; })()'''


def screenshots(folder):
    work = scratch()
    simulator = Simulator(work)
    logger = Logger(work, simulator.link, ['--alarm', 'P1>1000', '--alarm-hold', '0'])
    browser = Browser(logger.url)
    try:
        # Two minutes of answers make a trend worth looking at.
        time.sleep(int(__import__("os").environ.get("PAGE_WARMUP_S", "120")))
        for name, width, height, mobile in (('desktop', 1280, 900, False), ('phone', 390, 844, True)):
            browser.resize(width, height, mobile=mobile)
            browser.evaluate('location.reload(), true')
            browser.wait_for("document.querySelectorAll('.chart canvas').length > 0 && "
                             "document.querySelector('.statistics').textContent.length > 0", timeout=20)
            time.sleep(2)
            browser.screenshot('%s/page-%s.png' % (folder, name))
    finally:
        browser.close()
        logger.stop()
        simulator.stop()


def latency(answers):
    work = scratch()
    simulator = Simulator(work)
    logger = Logger(work, simulator.link)
    browser = Browser(logger.url)
    try:
        browser.wait_for('document.body.dataset.answerTime')
        browser.evaluate(RECORD_UPDATES)
        wait_until(lambda: browser.evaluate('window.answerSeen.length') >= answers, timeout=answers * 2 + 30,
                   what='%d answers on the page' % answers)
        seen = browser.evaluate('window.answerSeen')
        # The answer's time is the logger's clock when the answer's last byte was taken in.
        from datetime import datetime
        delays = sorted(dom - datetime.fromisoformat(answer).timestamp() * 1000 for answer, dom in seen)
        print(json.dumps({'answers': len(delays), 'median_ms': round(statistics.median(delays), 2),
                          'p90_ms': round(delays[int(len(delays) * 0.9) - 1], 2),
                          'max_ms': round(delays[-1], 2)}))
    finally:
        browser.close()
        logger.stop()
        simulator.stop()


def process_figures(pid):
    """CPU seconds used so far, and the resident and peak resident memory in kB."""
    with open('/proc/%d/stat' % pid) as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    ticks = __import__('os').sysconf('SC_CLK_TCK')
    cpu = (int(fields[11]) + int(fields[12])) / ticks
    memory = {}
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            name, _, value = line.partition(':')
            if name in ('VmRSS', 'VmHWM'):
                memory[name] = int(value.split()[0])
    return cpu, memory


def load(seconds):
    work = scratch()
    simulator = Simulator(work)
    logger = Logger(work, simulator.link, ['--alarm', 'P1>1000', '--alarm-hold', '0'])
    browser = Browser(logger.url)
    try:
        browser.wait_for("document.querySelectorAll('.chart canvas').length > 0", timeout=30)
        cpu_before, _ = process_figures(logger.process.pid)
        started = time.monotonic()
        time.sleep(seconds)
        cpu_after, memory = process_figures(logger.process.pid)
        elapsed = time.monotonic() - started
        answers = browser.evaluate("document.body.dataset.answerTime")
        print(json.dumps({'seconds': round(elapsed), 'cpu_percent_of_a_core': round(100 * (cpu_after - cpu_before) / elapsed, 3),
                          'rss_kb': memory['VmRSS'], 'peak_rss_kb': memory['VmHWM'], 'last_answer_on_page': answers}))
    finally:
        browser.close()
        logger.stop()
        simulator.stop()


if __name__ == '__main__':
    if sys.argv[1] == 'screenshots':
        screenshots(sys.argv[2])
    elif sys.argv[1] == 'latency':
        latency(int(sys.argv[2]))
    elif sys.argv[1] == 'load':
        load(int(sys.argv[2]))
