// One browser session for the page's tests, the same few operations in
// every engine: Chromium and Firefox through puppeteer-core (DevTools
// protocol and WebDriver BiDi), WebKitGTK's MiniBrowser through
// WebKitWebDriver and selenium-webdriver (WebDriver classic).
"use strict";

const child_process = require("child_process");
const http = require("http");
const net = require("net");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A wait that fails saying what it waited for.
async function bounded(promise, timeoutMs, what) {
  let timer = null;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error("waited " + timeoutMs + " ms for " + what)), timeoutMs);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

// How long one operation of a session (a load, a script, a click, a
// screenshot) may take before the case fails saying which it was; a waitFor
// gets this on top of its own time.
const OPERATION_MS = 60000;

// The session with every operation bounded: a browser that stops answering
// fails the case naming the operation, not at the test's time limit.
function boundedSession(session, engine) {
  for (const [name, operation] of Object.entries(session)) {
    if (typeof operation !== "function") continue;
    session[name] = (...args) => {
      const limit = name === "waitFor" ? args[2] + OPERATION_MS : OPERATION_MS;
      const what = name === "waitFor" ? args[3] : (args[0] && args[0].name) || args[0] || "";
      return bounded(Promise.resolve().then(() => operation.apply(session, args)), limit,
                     engine + " to finish " + name + (what ? " (" + String(what).slice(0, 80) + ")" : ""));
    };
  }
  return session;
}

// A phone's viewport (mobile emulation, touch) only where the DevTools
// protocol emulates one: asked of another engine, the case fails saying so.
function phoneOnlyInChromium(request) {
  const { mobile, touch } = request.viewport;
  if ((mobile || touch) && request.engine !== "chromium") {
    throw new Error("a phone's viewport (mobile " + !!mobile + ", touch " + !!touch + ") is emulated in Chromium only, "
                    + "not in " + request.engine);
  }
}

async function openPuppeteer(request) {
  phoneOnlyInChromium(request);
  const puppeteer = require("puppeteer-core");
  const viewport = { width: request.viewport.width, height: request.viewport.height,
                     deviceScaleFactor: request.viewport.scale };
  if (request.viewport.mobile) viewport.isMobile = true;
  if (request.viewport.touch) viewport.hasTouch = true;
  const env = { ...process.env, ...(request.env || {}) };
  let browser;
  if (request.engine === "firefox") {
    browser = await puppeteer.launch({
      browser: "firefox", executablePath: request.browserPath, headless: true, defaultViewport: viewport, env,
      // The sound through PulseAudio only (the test's own server, or none).
      extraPrefsFirefox: { "media.cubeb.backend": "pulse" },
    });
  } else {
    const args = ["--headless=new", "--autoplay-policy=user-gesture-required",
                  "--window-size=" + request.viewport.width + "," + request.viewport.height];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    browser = await puppeteer.launch({ executablePath: request.browserPath, headless: true, args,
                                       defaultViewport: viewport, env });
  }
  const page = await bounded(browser.newPage(), OPERATION_MS, request.engine + " to open a page");
  // A browser with JavaScript turned off (Chromium's DevTools protocol).
  if (request.javaScript === false) await page.setJavaScriptEnabled(false);
  const session = {
    console: [],
    async beforeLoad(fn, arg) { await page.evaluateOnNewDocument(fn, arg); },
    async goto(url) { await page.goto(url, { waitUntil: "load" }); },
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    // A script's text run in the page as a classic script would run.
    async addScript(source) { await page.evaluate(source); },
    async waitFor(fn, arg, timeoutMs, what) {
      try {
        await page.waitForFunction(fn, { timeout: timeoutMs, polling: 20 }, arg);
      } catch (e) {
        throw new Error("waited " + timeoutMs + " ms for " + what + " (" + e.message + ")");
      }
    },
    click: (selector) => page.click(selector),
    doubleClick: (selector) => page.click(selector, { count: 2 }),
    // The same window at another pixel ratio (as a zoom or another screen).
    setPixelRatio: (scale) => page.setViewport({ ...viewport, deviceScaleFactor: scale }),
    press: (key) => page.keyboard.press(key),
    // A finger's tap: only with a touch viewport (Chromium's).
    async tap(selector) {
      if (!request.viewport.touch) throw new Error("a tap on " + selector + " needs a touch viewport");
      await page.tap(selector);
    },
    async ctrlC() {
      await page.keyboard.down("Control");
      await page.keyboard.press("KeyC");
      await page.keyboard.up("Control");
    },
    async screenshotCanvas(path) { await (await page.$("#screen")).screenshot({ path }); },
    // Another tab in front of the page; then the page in front again.
    async otherTabInFront() {
      const other = await browser.newPage();
      await other.goto("about:blank");
      await other.bringToFront();
    },
    front: () => page.bringToFront(),
    close: () => browser.close(),
  };
  page.on("console", (m) => session.console.push(m.type() + ": " + m.text()));
  page.on("pageerror", (e) => session.console.push("pageerror: " + e.message));
  return boundedSession(session, request.engine);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function driverUp(port) {
  return new Promise((resolve) => {
    const req = http.get({ host: "127.0.0.1", port, path: "/status", timeout: 500 }, (res) => {
      res.resume();
      resolve(res.statusCode === 200);
    });
    req.on("error", () => resolve(false));
    req.on("timeout", () => { req.destroy(); resolve(false); });
  });
}

// In the page: its console kept for the report (WebKitWebDriver hands out
// no browser log).
function recordConsole() {
  window.__kvConsole = [];
  for (const type of ["error", "warn", "log"]) {
    const original = console[type].bind(console);
    console[type] = (...args) => { window.__kvConsole.push(type + ": " + args.join(" ")); original(...args); };
  }
  window.addEventListener("error", (e) => window.__kvConsole.push("pageerror: " + e.message));
}

async function openWebKit(request) {
  phoneOnlyInChromium(request);
  const { Builder, By, Key } = require("selenium-webdriver");
  const port = await freePort();
  const webdriver = child_process.spawn(request.webdriverPath, ["--port=" + port],
                                        { stdio: ["ignore", "ignore", "pipe"], env: { ...process.env, ...request.env } });
  let webdriverLog = "";
  webdriver.stderr.on("data", (d) => { webdriverLog = (webdriverLog + d).slice(-4000); });
  const started = Date.now();
  while (!(await driverUp(port))) {
    if (Date.now() - started > 10000) {
      webdriver.kill("SIGKILL");
      throw new Error("waited 10000 ms for WebKitWebDriver to listen on port " + port + ": " + webdriverLog);
    }
    await sleep(50);
  }
  let driver;
  try {
    driver = await bounded(new Builder().usingServer("http://127.0.0.1:" + port)
      .withCapabilities({ browserName: "MiniBrowser",
                          "webkitgtk:browserOptions": { binary: request.browserPath, args: ["--automation"] } })
      .build(), 30000, "a MiniBrowser session");
  } catch (e) {
    webdriver.kill("SIGKILL");
    throw e;
  }
  const afterLoad = [];
  const script = (fn, args) => driver.executeScript("return (" + fn + ").apply(window, arguments);", ...args);
  const session = {
    console: [],
    // Classic WebDriver runs nothing before the page's own script: what the
    // tests need early enough (the sound tap) still comes before Start.
    async beforeLoad(fn, arg) {
      if (fn.name === "hideGlobal") throw new Error("this engine cannot hide a global before the page runs");
      afterLoad.push([fn, arg]);
    },
    async goto(url) {
      await driver.get(url);
      await script(recordConsole, []);
      for (const [fn, arg] of afterLoad) await script(fn, [arg]);
    },
    evaluate: (fn, ...args) => script(fn, args),
    async addScript(source) { await driver.executeScript(source); },
    async waitFor(fn, arg, timeoutMs, what) {
      const until = Date.now() + timeoutMs;
      while (!(await script(fn, [arg]))) {
        if (Date.now() > until) throw new Error("waited " + timeoutMs + " ms for " + what);
        // Each look is a round trip through the browser's UI process and
        // the page's thread: not too often.
        await sleep(100);
      }
    },
    click: (selector) => driver.findElement(By.css(selector)).click(),
    doubleClick: async (selector) => driver.actions().doubleClick(await driver.findElement(By.css(selector))).perform(),
    press: (key) => driver.actions().sendKeys(key).perform(),
    tap(selector) { throw new Error("a tap on " + selector + " is emulated in Chromium only, not in WebKitGTK"); },
    ctrlC: () => driver.actions().keyDown(Key.CONTROL).sendKeys("c").keyUp(Key.CONTROL).perform(),
    async screenshotCanvas(path) {
      const png = await driver.findElement(By.css("#screen")).takeScreenshot();
      require("fs").writeFileSync(path, Buffer.from(png, "base64"));
    },
    otherTabInFront() { throw new Error("no background tab in this engine's tests"); },
    front: async () => {},
    async close() {
      try {
        session.console = await script(() => window.__kvConsole || [], []);
        await bounded(driver.quit(), 10000, "MiniBrowser to quit");
      } finally {
        webdriver.kill("SIGKILL");
      }
    },
  };
  // The window's inner size as the other engines' viewport: the window's
  // frame and MiniBrowser's toolbar around it measured, then added.
  const { width, height } = request.viewport;
  const sizing = "MiniBrowser to size its window";
  await bounded(driver.manage().window().setRect({ width, height }), OPERATION_MS, sizing);
  let inner = [];
  for (let i = 0; i < 4; ++i) {
    inner = await bounded(script(() => [window.innerWidth, window.innerHeight], []), OPERATION_MS, sizing);
    if (inner[0] === width && inner[1] === height) return boundedSession(session, "webkit");
    if (i === 3) break;
    const rect = await bounded(driver.manage().window().getRect(), OPERATION_MS, sizing);
    await bounded(driver.manage().window().setRect({ width: rect.width + width - inner[0],
                                                     height: rect.height + height - inner[1] }), OPERATION_MS, sizing);
  }
  // A window the window manager or MiniBrowser will not make that small
  // (its toolbar sets a least width): a case at a size the page is not at
  // would only find no screen matching.
  await bounded(session.close(), OPERATION_MS, "MiniBrowser to close");
  throw new Error("MiniBrowser's window gives the page " + inner[0] + "x" + inner[1] + " CSS pixels, not the "
                  + width + "x" + height + " asked for");
}

function openSession(request) {
  return request.engine === "webkit" ? openWebKit(request) : openPuppeteer(request);
}

module.exports = { openSession, bounded, sleep };
