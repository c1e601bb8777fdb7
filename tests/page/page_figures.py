"""Figures and pictures of the live page, not a test: screenshots at desktop and phone width, and
the time from an answer to the browser's DOM.

    page_figures.py screenshots FOLDER      docs/page-desktop.png, docs/page-phone.png
    page_figures.py latency ANSWERS         answer -> DOM latency over that many answers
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


if __name__ == '__main__':
    if sys.argv[1] == 'screenshots':
        screenshots(sys.argv[2])
    elif sys.argv[1] == 'latency':
        latency(int(sys.argv[2]))
