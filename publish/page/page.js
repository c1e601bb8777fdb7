// The live page: the latest answer, the link and the alarms from /events as they come, the trend
// from /api/history, the statistics under each chart from /api/statistics for the span it shows.
'use strict';

// No answer for longer than this breaks a line, as in the trend window.
const ItemGapMs = 60 * 1000;
// The logger says something at least this often; silence this long means it is gone.
const SilenceMs = 15000;

const charts = new Map(); // "item unit" -> chart
let events = null;
let lastHeard = 0;
let loggerLost = false;
let serverOffsetMs = 0; // the logger's clock minus this browser's
let statisticsTimer = null;

const $ = (id) => document.getElementById(id);

function serverNow() {
  return Date.now() + serverOffsetMs;
}

// The logger's own local time of day, as its ISO text carries it.
function clockText(iso) {
  return iso ? iso.substring(11, 19) : '';
}

function numberText(value) {
  return Number(value.toPrecision(5)).toString();
}

// An energy with the prefix that keeps its figure between 1 and 1000: 1.234 kWh.
function energyText(unitHours, unit) {
  const prefixes = [['G', 1e9], ['M', 1e6], ['k', 1e3], ['', 1], ['m', 1e-3]];
  const size = Math.abs(unitHours);
  for (const [prefix, factor] of prefixes) {
    if (size >= factor || factor === 1e-3)
      return numberText(unitHours / factor) + ' ' + prefix + unit + 'h';
  }
  return '';
}

function spanMs() {
  return Number($('span').value);
}

function iso(ms) {
  return new Date(ms).toISOString();
}

// From and to of what a chart shows: its zoom, else the chosen span ending now (the whole run: none).
function shownSpan(chart) {
  if (chart && chart.zoom)
    return chart.zoom;
  const span = spanMs();
  if (span === 0)
    return null;
  const to = serverNow();
  return [to - span, to];
}

function sayLogger(text) {
  const logger = $('logger');
  logger.textContent = text;
  logger.hidden = !text;
}

function showLatest(update) {
  const rows = $('readings').children;
  for (let row = 0; row < rows.length; ++row) {
    const reading = update.readings[row];
    const [item, value, unit] = rows[row].children;
    item.textContent = reading ? reading.item + ':' : '';
    value.textContent = reading ? reading.value : '–';
    unit.textContent = reading ? reading.unit : '';
  }
  $('answer-time').textContent = update.time ? clockText(update.time) : 'none yet';
  const link = $('link');
  link.textContent = update.link === 'connected' ? 'Connected' : 'Unconnected';
  link.className = 'link ' + (update.link === 'connected' ? 'connected' : 'lost');
  $('link-since').textContent = update.link_since ? 'since ' + clockText(update.link_since) : '';
  const alarms = $('alarms');
  alarms.replaceChildren(...update.alarms.map((alarm) => {
    const line = document.createElement('li');
    line.textContent = alarm.text;
    return line;
  }));
  $('no-alarms').hidden = update.alarms.length > 0;
  document.body.dataset.answerTime = update.time || '';
}

function chartOf(item, unit) {
  const key = item + ' ' + unit;
  let chart = charts.get(key);
  if (chart)
    return chart;
  const box = document.createElement('div');
  box.className = 'chart';
  box.dataset.item = item;
  box.dataset.unit = unit;
  const title = document.createElement('h3');
  title.textContent = unit ? item + ' (' + unit + ')' : item;
  const plot = document.createElement('div');
  plot.className = 'plot';
  const statistics = document.createElement('p');
  statistics.className = 'statistics';
  box.append(title, plot, statistics);
  $('charts').append(box);
  $('no-charts').hidden = true;
  chart = { item, unit, box, plot, statistics, rows: [], graph: null, zoom: null };
  charts.set(key, chart);
  return chart;
}

// A reading that is not joined to the one before it gets a break (a null) in front of it.
function addPoint(chart, ms, value, afterGap) {
  const rows = chart.rows;
  if (rows.length > 0) {
    const last = rows[rows.length - 1][0].getTime();
    if (ms <= last)
      return;
    if (afterGap || ms - last > ItemGapMs)
      rows.push([new Date(last + 1), null]);
  }
  rows.push([new Date(ms), value]);
}

function draw(chart) {
  const span = shownSpan(chart);
  if (!chart.zoom && span) {
    // Only what the span shows is kept.
    while (chart.rows.length > 0 && chart.rows[0][0].getTime() < span[0] - 1000)
      chart.rows.shift();
  }
  if (chart.rows.length === 0)
    return;
  const shown = span || [chart.rows[0][0].getTime(), Math.max(serverNow(), chart.rows[chart.rows.length - 1][0].getTime())];
  const options = {
    file: chart.rows,
    dateWindow: chart.zoom || shown,
    drawPoints: chart.rows.length < 3,
  };
  if (chart.graph) {
    chart.graph.updateOptions(options);
    return;
  }
  chart.graph = new Dygraph(chart.plot, chart.rows, {
    labels: ['Time', chart.item],
    ylabel: chart.unit,
    dateWindow: shown,
    drawPoints: chart.rows.length < 3,
    connectSeparatedPoints: false,
    legend: 'follow',
    labelsKMB: false,
    axes: { y: { valueFormatter: numberText } },
    zoomCallback: (from, to) => {
      chart.zoom = chart.graph.isZoomed('x') ? [from, to] : null;
      refreshStatistics();
    },
  });
}

function statisticsLine(stats, unit) {
  const withUnit = (value) => numberText(value) + (unit ? ' ' + unit : '');
  const reading = (value, time) => (value === null ? 'OL.' : withUnit(value)) + ' at ' + clockText(time);
  if (stats.latest_time === null)
    return 'No readings in this span.';
  const parts = [];
  if (stats.lowest !== null)
    parts.push('lowest ' + reading(stats.lowest, stats.lowest_time));
  parts.push('highest ' + reading(stats.highest, stats.highest_time));
  if (stats.mean !== null)
    parts.push('mean ' + withUnit(stats.mean));
  parts.push('latest ' + reading(stats.latest, stats.latest_time));
  if (stats.energy !== undefined)
    parts.push('energy ' + energyText(stats.energy, unit));
  return parts.join(' · ');
}

async function fetchJson(path) {
  const response = await fetch(path, { cache: 'no-store' });
  if (!response.ok)
    throw new Error(path + ': ' + response.status);
  return response.json();
}

function spanParameters(span) {
  return span ? '?from=' + encodeURIComponent(iso(span[0])) + '&to=' + encodeURIComponent(iso(span[1])) : '';
}

// One request for the charts that show the chosen span, one for each zoomed chart.
async function refreshStatistics() {
  const groups = new Map();
  for (const chart of charts.values()) {
    const span = shownSpan(chart);
    const key = span ? span.join('-') : 'all';
    if (!groups.has(key))
      groups.set(key, { span, charts: [] });
    groups.get(key).charts.push(chart);
  }
  for (const { span, charts: shown } of groups.values()) {
    let answer;
    try {
      answer = await fetchJson('api/statistics' + spanParameters(span));
    } catch (error) {
      return;
    }
    for (const chart of shown) {
      const stats = answer.items.find((entry) => entry.item === chart.item && entry.unit === chart.unit);
      if (!stats)
        continue;
      chart.statistics.textContent = statisticsLine(stats, chart.unit);
      chart.statistics.dataset.statistics = JSON.stringify(stats);
      chart.statistics.dataset.from = span ? iso(span[0]) : '';
      chart.statistics.dataset.to = span ? iso(span[1]) : '';
    }
  }
}

function refreshStatisticsSoon() {
  if (statisticsTimer === null)
    statisticsTimer = setTimeout(() => {
      statisticsTimer = null;
      refreshStatistics();
    }, 100);
}

// The whole trend of the span anew: after a start, a change of span or a return of the logger.
async function loadHistory() {
  const history = await fetchJson('api/history' + spanParameters(shownSpan(null)));
  const gaps = history.gaps.map((gap) => [Date.parse(gap.from), gap.to === null ? Infinity : Date.parse(gap.to)]);
  // A logger started anew has a run of its own: charts of items it has not seen go.
  const known = new Set(history.items.map((entry) => entry.item + ' ' + entry.unit));
  for (const [key, chart] of charts) {
    if (!known.has(key)) {
      chart.box.remove();
      charts.delete(key);
    }
  }
  $('no-charts').hidden = charts.size > 0;
  for (const entry of history.items) {
    const chart = chartOf(entry.item, entry.unit);
    // In the order the run met them, as the trend window shows them.
    $('charts').append(chart.box);
    chart.rows = [];
    chart.zoom = null;
    let gap = 0;
    let last = -Infinity;
    for (const [time, value] of entry.points) {
      const ms = Date.parse(time);
      while (gap < gaps.length && gaps[gap][1] <= last)
        ++gap;
      const broken = gap < gaps.length && gaps[gap][0] >= last && gaps[gap][1] <= ms;
      addPoint(chart, ms, value, broken);
      last = ms;
    }
    draw(chart);
  }
  refreshStatistics();
}

function takeUpdate(update) {
  lastHeard = Date.now();
  if (update.now)
    serverOffsetMs = Date.parse(update.now) - Date.now();
  showLatest(update);
  // The figures first; the charts in a task of their own, in the order the answers came.
  setTimeout(() => {
    for (const point of update.points) {
      const chart = chartOf(point.item, point.unit);
      addPoint(chart, Date.parse(point.time), point.value, update.after_gap);
      draw(chart);
    }
    refreshStatisticsSoon();
  }, 0);
}

function loseLogger() {
  if (!loggerLost)
    sayLogger('Lost the logger at ' + new Date().toLocaleTimeString() + ': what is shown is from before. ' +
              'Trying again…');
  loggerLost = true;
}

function listen() {
  if (events)
    events.close();
  events = new EventSource('events');
  events.onopen = () => {
    lastHeard = Date.now();
    if (loggerLost) {
      loggerLost = false;
      sayLogger('');
      loadHistory().catch(() => {});
    }
  };
  events.onmessage = (message) => takeUpdate(JSON.parse(message.data));
  events.addEventListener('alive', (message) => {
    lastHeard = Date.now();
    if (message.data)
      serverOffsetMs = Date.parse(message.data) - Date.now();
  });
  // The browser tries again by itself; until then the page says so.
  events.onerror = loseLogger;
}

function start() {
  if (typeof Dygraph === 'undefined')
    $('no-charts').textContent = 'The charts need the libjs-dygraphs package on the logger\'s computer.';
  $('span').addEventListener('change', () => {
    for (const chart of charts.values())
      chart.zoom = null;
    loadHistory().catch(() => {});
  });
  listen();
  loadHistory().catch(() => {});
  // A logger whose computer vanished closes nothing: silence tells.
  setInterval(() => {
    if (Date.now() - lastHeard > SilenceMs) {
      loseLogger();
      listen();
    }
  }, 1000);
  // The span moves on even while the meter is silent.
  setInterval(() => {
    for (const chart of charts.values())
      draw(chart);
  }, 5000);
}

start();
