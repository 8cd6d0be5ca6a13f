/*
 * Holds the script that keeps the page in step with the run. An EventSource on /events brings
 * everything in: "state" goes to showState, which rewrites the texts and tables, while "screen"
 * and "patch" go to draw, which paints the canvas. Keys and marks go the other way as POSTs to
 * /key and /mark, and a refusal's text appears in the control note. The page keeps little between
 * events: the log lines shown, the program whose keys are shown and the chain of pictures still to
 * draw.
 */
#include "host/serve/page_assets.h"

namespace host {

// Pictures load asynchronously, so draw chains each one behind the last; otherwise a small patch
// could be painted before the full screen it belongs on. A picture that fails to load resolves its
// step too, or the chain would stop there for good. A patch's data is split at spaces: "8 16
// data:..." is drawn at x 8, y 16. For the log, "events" replaces the lines held and "log" adds to
// them, keeping the last 20: 18 lines and 5 new ones drop the oldest 3. After "end" the source
// must be closed, because an EventSource reconnects by itself when its connection drops.
std::string_view page_js() {
    // The token comes from the page's own query string. EventSource cannot set headers, so the
    // stream gets it in its address, while the POSTs send it as a Bearer header. keyName tries the
    // named keys first, then F1 to F10, then Ctrl with a letter ('c' gives CTRL-C), then a single
    // plain character; null leaves the key to the browser. showKeys rebuilds the buttons only when
    // the program changes, since states keep arriving, and a program without an entry in KEYS gets
    // none. Texts from the run are set through textContent, so they appear as written and are not
    // read as markup.
    return R"page('use strict';
const token = new URLSearchParams(location.search).get('token') || '';
const withToken = (path) => token ? path + '?token=' + encodeURIComponent(token) : path;
const $ = (id) => document.getElementById(id);

// The keys each program answers, with what they do.
const KEYS = {
  TOVA: [
    ['0', 'all channels on'], ['1', 'ch 1 on/off'], ['2', 'ch 2 on/off'], ['3', 'ch 3 on/off'],
    ['4', 'ch 4 on/off'], ['5', 'ch 5 on/off'], ['6', 'ch 6 on/off'], ['7', 'ch 7 on/off'],
    ['8', 'ch 8 on/off'], ['!', 'ch 1 colour'], ['"', 'ch 2 colour'], ['#', 'ch 3 colour'],
    ['$', 'ch 4 colour'], ['%', 'ch 5 colour'], ['&', 'ch 6 colour'], ["'", 'ch 7 colour'],
    ['(', 'ch 8 colour'], [')', 'cursor colour'],
    ['Q', 'ch 1 range up'], ['q', 'ch 1 range down'], ['A', 'ch 1 zero up'], ['a', 'ch 1 zero down'],
    [',', 'slower'], ['.', 'faster'], ['Z', 'zero marks'], ['X', 'sweep/scroll'],
    ['P', 'hard copy 8 dots'], ['p', 'hard copy 24 dots'], ['@', 'clear'], ['SPACE', 'pause'],
    ['?', 'help'], ['ESC', 'save and quit'], ['CTRL-C', 'quit, no save'],
  ],
  boardtest: [
    ['1', 'raise D/A 0'], ['2', 'raise D/A 1'], ['3', 'raise D/A 2'], ['4', 'raise D/A 3'],
    ['Q', 'lower D/A 0'], ['W', 'lower D/A 1'], ['E', 'lower D/A 2'], ['R', 'lower D/A 3'],
    ['ESC', 'quit'], ['CTRL-C', 'quit'],
  ],
};

function post(path, body) {
  return fetch(path, {
    method: 'POST',
    headers: token ? { 'Authorization': 'Bearer ' + token, 'Content-Type': 'text/plain' }
                   : { 'Content-Type': 'text/plain' },
    body,
  }).then(async (r) => {
    $('control-note').textContent = r.ok ? '' : (await r.text());
  }, () => { $('control-note').textContent = 'the run does not answer'; });
}

let keysShown = '';
function showKeys(program) {
  if (keysShown === program) return;
  keysShown = program;
  const box = $('keys');
  box.replaceChildren();
  for (const [key, what] of KEYS[program] || []) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.key = key;
    const name = document.createElement('b');
    name.textContent = key;
    button.append(name, what);
    button.addEventListener('click', () => post('/key', key));
    box.append(button);
  }
}

// A key typed on the page in the names the run takes.
function keyName(event) {
  const named = { Escape: 'ESC', Enter: 'CR', Backspace: 'BS', Tab: 'TAB', ' ': 'SPACE',
    ArrowUp: 'UP', ArrowDown: 'DOWN', ArrowLeft: 'LEFT', ArrowRight: 'RIGHT', PageUp: 'ROLLUP',
    PageDown: 'ROLLDOWN', Insert: 'INS', Delete: 'DEL', Home: event.shiftKey ? 'SHIFT-HOME' : 'HOME',
    End: 'HELP' };
  if (named[event.key]) return named[event.key];
  if (/^F([1-9]|10)$/.test(event.key)) return (event.shiftKey ? 'SHIFT-' : '') + event.key;
  if (event.ctrlKey && /^[a-z]$/i.test(event.key)) return 'CTRL-' + event.key.toUpperCase();
  if (event.key.length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey) return event.key;
  return null;
}

function cell(row, text, cls) {
  const td = row.insertCell();
  td.textContent = text === null || text === undefined ? '-' : String(text);
  if (cls) td.className = cls;
}

const LOG_LINES_SHOWN = 20;
let logLines = [];
function showState(s) {
  document.title = s.program + ' — ' + s.state +
    (s.alarms.length ? ' — ' + s.alarms.length + (s.alarms.length > 1 ? ' alarms' : ' alarm') : '');
  $('program').textContent = s.program;
  $('status').textContent = s.state;
  const body = $('inputs').tBodies[0];
  body.replaceChildren();
  for (const input of s.inputs) {
    const row = body.insertRow();
    row.dataset.input = input.input;
    cell(row, input.input, 'num');
    cell(row, input.pen + (input.name ? ' ' + input.name : '') + (input.aliased ? ' (aliased)' : ''));
    cell(row, input.source, 'source');
    cell(row, input.code, 'num code');
    cell(row, input.value, 'num value');
    cell(row, input.min, 'num');
    cell(row, input.max, 'num');
  }
  $('outputs').textContent = s.outputs.length
    ? 'D/A  ' + s.outputs.map((o) => o.output + ': ' + o.code + ' ' + o.volts.toFixed(2) + ' V')
      .join('   ') : '';
  const speed = s.speed === null ? '-' : s.speed.toFixed(2) + '× the wall clock';
  $('time').textContent = 'machine time ' + s.machine_time.toFixed(3) + ' s, speed ' + speed;
  $('recordings').textContent = s.recordings.join('\n') || 'none';
  const alarms = $('alarms');
  alarms.replaceChildren();
  for (const alarm of s.alarms) {
    const li = document.createElement('li');
    li.className = 'alarm';
    li.textContent = alarm;
    alarms.append(li);
  }
  if (!s.alarms.length) alarms.textContent = 'none';
  const banner = $('alarm-banner');
  banner.hidden = !s.alarms.length;
  banner.textContent = s.alarms.length ? 'ALARM: ' + s.alarms.join(', ') : '';
  // A stream's first state has the log's last lines, the later ones only the lines new since.
  if (s.events) logLines = s.events;
  else if (s.log) logLines = logLines.concat(s.log).slice(-LOG_LINES_SHOWN);
  $('events').textContent = logLines.join('\n') || 'none';
  $('control').hidden = !s.control;
  if (s.control) showKeys(s.program);
}

// The screen's pictures are drawn in the order they came: the whole screen, or a part of it.
const context = $('screen').getContext('2d');
let drawing = Promise.resolve();
let screens = 0;
function draw(url, x, y) {
  drawing = drawing.then(() => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => { context.drawImage(image, x, y); resolve(); };
    image.onerror = resolve;
    image.src = url;
  })).then(() => { $('screen').dataset.screens = ++screens; });
}

function connect() {
  const events = new EventSource(withToken('/events'));
  events.addEventListener('screen', (e) => draw(e.data, 0, 0));
  events.addEventListener('patch', (e) => {
    const [x, y, url] = e.data.split(' ');
    draw(url, Number(x), Number(y));
  });
  events.addEventListener('state', (e) => showState(JSON.parse(e.data)));
  events.addEventListener('end', () => {
    events.close();
    $('screen-note').textContent = 'The run has ended; this is its last screen.';
  });
  events.onerror = () => {
    $('screen-note').textContent = 'Connection lost; trying again…';
  };
  events.onopen = () => { $('screen-note').textContent = ''; };
}

$('screen').addEventListener('keydown', (event) => {
  if ($('control').hidden) return;
  const name = keyName(event);
  if (name === null) return;
  event.preventDefault();
  post('/key', name);
});
$('mark-form').addEventListener('submit', (event) => {
  event.preventDefault();
  post('/mark', $('mark-note').value).then(() => { $('mark-note').value = ''; });
});
connect();
)page";
}

}  // namespace host
