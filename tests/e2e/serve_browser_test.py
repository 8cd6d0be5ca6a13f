#!/usr/bin/python3
"""The browser view in a real browser: a paused TOVA run with --serve, its page in headless
Chromium. The page's screen must equal the run's own --script screenshot pixel for pixel (both
decoded by the browser), an input's value must read as fed, the alarm it trips must show on the
page and in /state.json, a mark added on the page must land in the event log's file (read with
Python's json) as the page's log shows it and beside the recording (Python's csv), and a key pressed on the page (with control and the
token) must be answered on TOVA's screen.

    serve_browser_test.py TOVA_EXE [PAGE_SHOT.png]

PAGE_SHOT, when given, receives the browser's picture of the page (the README's)."""

import base64
import csv
import json
import os
import pathlib
import shutil
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from serve_run import ServedRun  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

TOKEN = "browser-test-token-0123456789"
WAIT_SECONDS = 20  # live: a loaded host may be slow, none of it is timed
MARK = "valve opened, from the page"


def chromium(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + str(profile),
                 "--window-size=1400,1000"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def wait_for(what, check):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


# Pixels of the page's screen (a canvas, drawn from the stream's whole and partial pictures) that
# differ from the picture at `reference` (a data URL), decoded and drawn by the browser too; -1
# while the page has no screen yet.
COMPARE = """
const [reference, done] = arguments;
const screen = document.getElementById('screen');
if (!screen.dataset.screens) { done(-1); return; }
const pixels = (image) => {
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth; canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  return context.getImageData(0, 0, canvas.width, canvas.height).data;
};
const expected = new Image();
expected.onload = () => {
  if (expected.naturalWidth !== screen.width || expected.naturalHeight !== screen.height) {
    done(-2); return;
  }
  const a = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
  const b = pixels(expected);
  let differ = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) differ++;
  }
  done(differ);
};
expected.src = reference;
"""


def differing_pixels(driver, reference):
    return driver.execute_async_script(COMPARE, reference)


def main():
    tova = sys.argv[1]
    page_shot = sys.argv[2] if len(sys.argv) > 2 else None
    work = pathlib.Path(tempfile.mkdtemp(prefix="tova-serve-browser-"))
    try:
        (work / "token").write_text(TOKEN + "\n")
        # Paused: from then on the screen stands still, as the screenshot has it. The page opens
        # while the traces still move, so that it builds the screen from the stream's parts; the
        # page's picture for the README waits for longer traces.
        pause = "6s" if page_shot else "2s"
        (work / "script").write_text(
            "wait %s\nkey SPACE\nwait 700ms\nscreenshot paused.png\n" % pause)
        with ServedRun(tova, work, ["--serve", "127.0.0.1:0", "--serve-control",
                                    "--serve-token-file", "token", "--script", "script",
                                    "--input", "1=const:128", "--alarm", "ch2>2V",
                                    "--events", "events.jsonl", "--record", "run.csv",
                                    "--run-for", "60s",
                                    "--text-dump", "end.txt", "--screenshot", "end.png"]) as run:
            driver = chromium(work / "profile")
            try:
                driver.set_script_timeout(WAIT_SECONDS)
                driver.get(run.url + "?token=" + TOKEN)
                shot = work / "paused.png"
                wait_for("the run's screenshot", shot.exists)
                time.sleep(0.2)  # the file is written whole by now
                reference = "data:image/png;base64," + base64.b64encode(
                    shot.read_bytes()).decode()
                wait_for("the page's screen to equal the screenshot",
                         lambda: differing_pixels(driver, reference) == 0)

                value = wait_for("input 1's value", lambda: driver.execute_script(
                    "const r = document.querySelector('#inputs tr[data-input=\"1\"]');"
                    "return r && [r.querySelector('.code').textContent,"
                    " r.querySelector('.value').textContent];"))
                assert value == ["128", "2.51 V"], value  # 128 / 255 of 5 V, as the panel rounds it

                # ch2 reads 2.51 V from its first conversion: its alarm is raised at once.
                banner = wait_for("the alarm on the page", lambda: driver.execute_script(
                    "const b = document.getElementById('alarm-banner');"
                    "return !b.hidden && b.textContent;"))
                assert banner == "ALARM: ch2 > 2.00 V", banner
                state = json.load(urllib.request.urlopen(urllib.request.Request(
                    run.url + "state.json", headers={"Authorization": "Bearer " + TOKEN})))
                assert state["alarms"] == ["ch2 > 2.00 V"], state["alarms"]
                raised = [json.loads(line) for line in state["events"]]
                assert any(e["event"] == "alarm" and e["change"] == "raised" for e in raised), \
                    state["events"]

                driver.find_element(By.ID, "mark-note").send_keys(MARK)
                driver.find_element(By.CSS_SELECTOR, "#mark-form button").click()
                page_log = wait_for("the mark in the page's log", lambda: [
                    line for line in driver.find_element(By.ID, "events").text.splitlines()
                    if '"event":"mark"' in line])

                if page_shot:
                    driver.execute_script("window.scrollTo(0, 0);")  # the form scrolled it
                    driver.save_screenshot(page_shot)
                # ")" steps the cursor colour; TOVA says so on its message line.
                driver.find_element(By.CSS_SELECTOR, '#keys button[data-key=")"]').click()
                wait_for("the screen to answer the key",
                         lambda: differing_pixels(driver, reference) > 0)
                time.sleep(0.5)  # the answer is on the screen whole
                run.stop()
                # The run's last screen, as the page shows it at the end.
                reference = "data:image/png;base64," + base64.b64encode(
                    (work / "end.png").read_bytes()).decode()
                wait_for("the page's screen to equal the last one",
                         lambda: differing_pixels(driver, reference) == 0)
                note = driver.find_element(By.ID, "screen-note").text
                assert "ended" in note, note

                # A phone's width: nothing wider than the screen.
                driver.set_window_size(390, 844)
                overflow = driver.execute_script(
                    "return document.documentElement.scrollWidth - window.innerWidth;")
                assert overflow <= 0, "the page is %d px wider than a phone" % overflow
            finally:
                driver.quit()
        end = (work / "end.txt").read_text()
        assert "Cursor Color = " in end, end
        logged = (work / "events.jsonl").read_text().splitlines()
        marks = [json.loads(line) for line in logged if json.loads(line)["event"] == "mark"]
        assert [(m["text"], m["from"]) for m in marks] == [(MARK, "browser")], marks
        assert page_log[0] in logged, (page_log, logged)
        with open(work / "run.csv.marks.csv", newline="") as f:
            beside = [row["text"] for row in csv.DictReader(f)]
        assert beside == ["alarm ch2 > 2.00 V raised (2.51 V)", MARK], beside
        print("browser view: screen equal, input read, alarm shown, mark logged, key answered")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
