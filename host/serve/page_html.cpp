/*
 * Holds the view's markup and style sheet as string literals, returned as views that stay valid
 * for the program's whole life. The two texts and the script depend on each other by name: the
 * script finds elements by id and sets class names that the style sheet colours and aligns, so
 * renaming one means changing the others.
 */
#include "host/serve/page_assets.h"

namespace host {

// The alarm banner and the control section start hidden, and the script shows them when a state
// calls for it. The table needs its empty tbody, which the script fills with seven cells a row in
// the order of these headings. The canvas has a tabindex because only an element that can take
// focus receives key presses. The script is deferred, so the elements exist when it looks them up.
std::string_view page_html() {
    return R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>PC-9801 recorder</title>
<link rel="icon" href="data:,">
<link rel="stylesheet" href="page.css">
<script src="page.js" defer></script>
</head>
<body>
<header>
  <h1 id="program">PC-9801</h1>
  <p id="status" aria-live="polite">connecting…</p>
  <p id="alarm-banner" role="alert" hidden></p>
</header>
<main>
  <section id="screen-box">
    <canvas id="screen" width="640" height="400" tabindex="0" aria-label="The PC-98 screen"></canvas>
    <p id="screen-note" class="note"></p>
  </section>
  <section id="facts">
    <h2>Inputs</h2>
    <table id="inputs">
      <thead><tr><th>in</th><th>name</th><th>source</th><th>code</th><th>value</th><th>min</th><th>max</th></tr></thead>
      <tbody></tbody>
    </table>
    <p id="outputs"></p>
    <h2>Time</h2>
    <p id="time"></p>
    <h2>Recordings</h2>
    <pre id="recordings"></pre>
    <h2>Alarms</h2>
    <ul id="alarms"></ul>
    <h2>Event log</h2>
    <pre id="events"></pre>
  </section>
  <section id="control" hidden>
    <h2>Keys</h2>
    <p class="note">Click the screen and type, or press a key here.</p>
    <div id="keys"></div>
    <form id="mark-form">
      <input id="mark-note" maxlength="200" placeholder="note for a mark" aria-label="note for a mark">
      <button type="submit">Add mark</button>
    </form>
    <p id="control-note" class="note"></p>
  </section>
</main>
</body>
</html>
)page";
}

std::string_view page_css() {
    // Neither #control nor #alarm-banner may be given a display value here: it would override the
    // hidden attribute the script switches. The canvas stretches to its column with hard pixel
    // edges; from 1100px on that column is at most 1280px, twice the canvas's 640. The focus
    // shadow stands in for the removed outline and shows when typing reaches the program.
    return R"page(:root { color-scheme: dark; --bg: #18202c; --fg: #d8d8d8; --head: #7fd4ff; --line: #2c3a4e; }
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--fg); font: 15px/1.4 system-ui, sans-serif; }
header { display: flex; flex-wrap: wrap; align-items: baseline; gap: 0 1em; padding: 0.5em 1em; border-bottom: 1px solid var(--line); }
h1 { font-size: 1.2em; margin: 0; color: var(--head); }
h2 { font-size: 1em; margin: 1em 0 0.3em; color: var(--head); }
#status { margin: 0; }
main { display: grid; gap: 1em; padding: 1em; grid-template-columns: minmax(0, 1fr); }
@media (min-width: 1100px) {
  main { grid-template-columns: minmax(0, 1280px) minmax(440px, 1fr); }
  #control { grid-column: 1 / -1; }
}
#screen { display: block; width: 100%; height: auto; image-rendering: pixelated; background: #000; outline: none; }
#screen:focus { box-shadow: 0 0 0 2px var(--head); }
table { border-collapse: collapse; width: 100%; font-variant-numeric: tabular-nums; }
th, td { text-align: left; padding: 0.15em 0.4em; border-bottom: 1px solid var(--line); }
td.num { text-align: right; white-space: nowrap; }
td.source { overflow-wrap: anywhere; }
pre { margin: 0; white-space: pre-wrap; overflow-wrap: anywhere; font: 13px/1.35 ui-monospace, monospace; }
ul { margin: 0; padding-left: 1.2em; }
.note { color: #9aa7b8; font-size: 0.9em; margin: 0.3em 0; }
.alarm { color: #ff8a7a; font-weight: bold; }
#alarm-banner { flex: 1 1 100%; margin: 0.3em 0 0; padding: 0.3em 0.6em; border-radius: 4px; background: #7a1c14; color: #fff; font-weight: bold; }
#keys { display: flex; flex-wrap: wrap; gap: 0.4em; }
#keys button, form button { background: #243247; color: var(--fg); border: 1px solid #3b5070; border-radius: 4px; padding: 0.35em 0.6em; font: inherit; cursor: pointer; }
#keys button b { color: var(--head); margin-right: 0.35em; font-family: ui-monospace, monospace; }
form { display: flex; gap: 0.5em; margin-top: 0.8em; flex-wrap: wrap; }
input { flex: 1 1 12em; background: #101722; color: var(--fg); border: 1px solid #3b5070; border-radius: 4px; padding: 0.35em; font: inherit; }
)page";
}

}  // namespace host
