// Drives the built page (build-web/linkdb2txt.html) in Debian's chromium or
// firefox-esr through its own controls and checks what it shows and saves
// against what the native program wrote for the same files (tools/test-web.sh
// prepares both).
// Usage: node page_test.js PAGE CASES.json WORK_DIR [--browser chromium|firefox]
//                          [--screenshot FILE]
// Chromium is driven by playwright-core; Firefox by puppeteer-core over
// WebDriver BiDi, since playwright-core drives only its own Firefox build.
// Both sit behind the few calls below, so that every check is written once.
// CASES.json: {"cases": [{name, file, key, picture, export, report, warnings}],
//              "big": [files], "cancel": file, "memoryFile": file}
"use strict";
const fs = require("fs");
const path = require("path");

const [pagePath, casesPath, work, ...rest] = process.argv.slice(2);
const screenshotIndex = rest.indexOf("--screenshot");
const screenshot = screenshotIndex >= 0 ? rest[screenshotIndex + 1] : null;
const browserIndex = rest.indexOf("--browser");
const browserName = browserIndex >= 0 ? rest[browserIndex + 1] : "chromium";
const plan = JSON.parse(fs.readFileSync(casesPath, "utf8"));
// The page's promise: the worker's WebAssembly memory after any input.
const kMemoryLimit = 32 * 1024 * 1024;
// The page's date choices are pictures; the native program's warnings name
// its locale where the page names its choice: the facts before that agree.
const kWhereFrom = ", the short date format of";

let passed = 0;
let failed = 0;
function check(ok, what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        console.log("FAILED: " + what);
    }
}

const facts = (warning) => {
    const at = warning.indexOf(kWhereFrom);
    return at < 0 ? warning : warning.slice(0, at);
};

// The page's window size while converting, and a phone's.
const kDesktop = {width: 900, height: 1000};
// Time between two downloads in chromium (see save below).
const kDownloadSpacingMs = 1500;
const kPhone = {width: 360, height: 740};
// A request counts as leaving the machine unless it is for the page's own
// file or one of its blob: and data: addresses.
const local = (url) => /^(file|blob|data):/.test(url);

// Chromium through playwright-core.
async function chromiumDriver() {
    const {chromium} = require("playwright-core");
    const browser = await chromium.launch({
        executablePath: "/usr/bin/chromium",
        headless: true,
        args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--lang=en-US"],
    });
    const context = await browser.newContext({
        acceptDownloads: true, locale: "en-US", colorScheme: "light",
        viewport: kDesktop, deviceScaleFactor: 1,
    });
    const requests = [];
    context.on("request", (request) => { if (!local(request.url())) requests.push(request.url()); });
    const page = await context.newPage();
    let lastSave = 0;  // when the last download came, in ms
    return {
        page, requests,
        waitFor: (test, timeout) => page.waitForFunction(test, null, {timeout}),
        fill: (selector, text) => page.fill(selector, text),
        select: (selector, value) => page.selectOption(selector, value),
        setFile: (selector, file) => page.setInputFiles(selector, file),
        setViewport: (size) => page.setViewportSize(size),
        // Returns false where the browser's driver cannot change the setting.
        colorScheme: async (scheme) => { await page.emulateMedia({colorScheme: scheme}); return true; },
        save: async () => {
            // Chromium holds back a page's downloads that follow each other
            // too quickly (seen with 156.0.8078.159: the eleventh within a
            // few seconds never came), so each waits a moment after the last.
            const wait = lastSave + kDownloadSpacingMs - Date.now();
            if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
            const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
            lastSave = Date.now();
            return {name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path())};
        },
        screenshot: (file) => page.screenshot({path: file, fullPage: true, animations: "disabled",
                                               caret: "hide"}),
        close: () => browser.close(),
    };
}

// Preferences of Firefox's fresh profile: none of its own services calls
// home (updates, telemetry, the captive portal and connectivity probes,
// remote settings, safe browsing, add-ons), and every connection, the
// page's or the browser's, goes to the test's proxy on this machine
// (PROXY_PORT), which answers nothing and counts it as a request that
// would have left.  A file:// page keeps the strict origin of a
// double-click (the driver's default profile relaxes it).  Downloads go to
// the test's folder without asking.
function firefoxPrefs(downloads, proxyPort) {
    const nowhere = "http://127.0.0.1:9/";
    return {
        "security.fileuri.strict_origin_policy": true,
        "app.update.enabled": false,
        "app.update.auto": false,
        "app.normandy.enabled": false,
        "toolkit.telemetry.enabled": false,
        "toolkit.telemetry.unified": false,
        "toolkit.telemetry.server": nowhere,
        "datareporting.policy.dataSubmissionEnabled": false,
        "datareporting.healthreport.uploadEnabled": false,
        "network.captive-portal-service.enabled": false,
        "network.connectivity-service.enabled": false,
        "network.dns.disablePrefetch": true,
        "network.prefetch-next": false,
        "network.predictor.enabled": false,
        // Followed only with MOZ_REMOTE_SETTINGS_DEVTOOLS=1 in the
        // environment; this address turns remote settings off.
        "services.settings.server": "data:,#remote-settings-dummy/v1",
        "browser.safebrowsing.provider.mozilla.updateURL": "",
        "browser.safebrowsing.downloads.remote.enabled": false,
        "extensions.getAddons.cache.enabled": false,
        "extensions.blocklist.enabled": false,
        "browser.region.network.url": "",
        "browser.region.update.enabled": false,
        "geo.provider.network.url": "",
        "network.proxy.type": 1,
        "network.proxy.http": "127.0.0.1",
        "network.proxy.http_port": proxyPort,
        "network.proxy.ssl": "127.0.0.1",
        "network.proxy.ssl_port": proxyPort,
        "network.proxy.no_proxies_on": "",
        "network.proxy.allow_hijacking_localhost": true,
        "intl.accept_languages": "en-US",
        "intl.locale.requested": "en-US",
        "browser.download.folderList": 2,
        "browser.download.dir": downloads,
        "browser.download.useDownloadDir": true,
        "browser.download.always_ask_before_handling_new_types": false,
        "browser.download.manager.showWhenStarting": false,
        "browser.download.alwaysOpenPanel": false,
        "browser.helperApps.neverAsk.saveToDisk": "text/plain",
    };
}

// How long Firefox may take to finish writing a saved export, in 50 ms
// rounds: an export of the 64 MiB inputs is as large.
const kSaveRounds = 1200;

// Firefox (Debian's ESR) through puppeteer-core over WebDriver BiDi.  The
// driver's request events miss some of a page's requests (an image's, for
// one), so the proxy counts too: it sees whatever the browser tries.
async function firefoxDriver() {
    const puppeteer = require("puppeteer-core");
    const net = require("net");
    const downloads = path.resolve(work, "firefox-downloads");
    fs.rmSync(downloads, {recursive: true, force: true});
    fs.mkdirSync(downloads, {recursive: true});
    const requests = [];
    const proxy = net.createServer((socket) => {
        socket.on("error", () => {});
        socket.once("data", (data) =>
            requests.push("to the proxy: " + data.toString("latin1").split("\r\n")[0]));
        socket.end();
    });
    await new Promise((resolve) => proxy.listen(0, "127.0.0.1", resolve));
    const browser = await puppeteer.launch({
        browser: "firefox",
        executablePath: "/usr/lib/firefox-esr/firefox-esr",
        headless: true,
        defaultViewport: kDesktop,
        extraPrefsFirefox: firefoxPrefs(downloads, proxy.address().port),
        env: {...process.env, LANG: "en_US.UTF-8", LC_ALL: "en_US.UTF-8",
              MOZ_REMOTE_SETTINGS_DEVTOOLS: "1"},
    });
    const page = await browser.newPage();
    page.on("request", (request) => { if (!local(request.url())) requests.push(request.url()); });
    return {
        page, requests,
        waitFor: (test, timeout) => page.waitForFunction(test, {timeout, polling: 100}),
        fill: async (selector, text) => {
            await page.$eval(selector, (input) => { input.value = ""; });
            if (text) await page.type(selector, text);
        },
        select: (selector, value) => page.select(selector, value),
        setFile: async (selector, file) => (await page.$(selector)).uploadFile(file),
        setViewport: (size) => page.setViewport(size),
        // The BiDi driver cannot emulate the system's colour setting.
        colorScheme: async () => false,
        // Saves through the button into an empty folder and waits until
        // Firefox has moved the finished file to its name.
        save: async () => {
            for (const name of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, name));
            await page.click("#save");
            for (let round = 0; round < kSaveRounds; ++round) {
                const names = fs.readdirSync(downloads);
                if (names.length === 1 && !names[0].endsWith(".part")) {
                    const file = path.join(downloads, names[0]);
                    await new Promise((resolve) => setTimeout(resolve, 100));
                    if (fs.readdirSync(downloads).length === 1) {
                        return {name: names[0], bytes: fs.readFileSync(file)};
                    }
                }
                await new Promise((resolve) => setTimeout(resolve, 50));
            }
            throw new Error("Firefox saved nothing: " + JSON.stringify(fs.readdirSync(downloads)));
        },
        screenshot: null,
        close: async () => {
            await browser.close();
            proxy.close();
        },
    };
}

// Opens the page with the network log watched.
async function open() {
    const driver = browserName === "firefox" ? await firefoxDriver() : await chromiumDriver();
    const {page} = driver;
    page.on("pageerror", (error) => check(false, "page error: " + (error.message || error)));
    await page.goto("file://" + path.resolve(pagePath));
    // The converter's format list arrives from the worker: it is ready then.
    await formatsReady(driver);
    return driver;
}

// Waits for the worker's descriptions of the date formats.
async function formatsReady(driver) {
    await driver.waitFor(() => {
        const options = [...document.querySelector("#format").options];
        return options.length > 5 && options.every((option) => option.textContent !== "");
    }, 30000);
}

// Chooses the settings and the file through the page's controls and waits
// for the verdict.
async function convert(driver, file, key, picture) {
    const {page} = driver;
    await driver.fill("#key", key || "");
    await driver.select("#format", picture || "");
    await page.evaluate(() => { document.body.dataset.state = "waiting"; });
    await driver.setFile("#file", file);
    await driver.waitFor(() => ["done", "failed"].includes(document.body.dataset.state), 600000);
    return page.evaluate(() => ({
        state: document.body.dataset.state,
        memory: Number(document.body.dataset.memory),
        report: document.querySelector("#report").textContent,
        alertShown: !document.querySelector("#failure").hidden,
        saveShown: !document.querySelector("#result").hidden,
        warnings: [...document.querySelectorAll("#warnings li")]
                      .map((li) => li.textContent.replace(/^Warning: /, "")),
        rows: document.querySelector("#preview").tBodies[0].rows.length,
    }));
}

async function main() {
    const driver = await open();
    const {page, requests} = driver;

    for (const c of plan.cases) {
        const shown = await convert(driver, c.file, c.key, c.picture);
        const label = c.name;
        if (c.report) {
            check(shown.state === "failed", label + ": fails");
            check(shown.report === c.report, label + ": report " + JSON.stringify(shown.report) +
                  " is " + JSON.stringify(c.report));
            check(shown.alertShown && !shown.saveShown, label + ": alert, no Save");
        } else {
            check(shown.state === "done", label + ": converts (" + shown.report + ")");
            if (shown.state !== "done") continue;
            const {name, bytes} = await driver.save();
            const expected = fs.readFileSync(c.export);
            check(Buffer.compare(bytes, expected) === 0, label + ": export bytes equal");
            check(name === path.basename(c.file).replace(/\.[^.]*$/, "") + ".txt",
                  label + ": saved as " + name);
            const want = c.warnings.map(facts);
            const got = shown.warnings.map(facts);
            check(JSON.stringify(got) === JSON.stringify(want),
                  label + ": warnings " + JSON.stringify(got) + " are " + JSON.stringify(want));
        }
        if (c.expectFormatRemedy) {
            check(shown.warnings.some((w) => w.includes("\"Date format\"")),
                  label + ": the date warning names the page's choice");
        }
        check(shown.memory <= kMemoryLimit, label + ": memory " + shown.memory);
    }

    // The controls are reached from the keyboard, in order, each with its label.
    const focused = () => page.evaluate(() => {
        const element = document.activeElement;
        return element.id + ":" + (element.labels !== undefined && element.labels.length > 0);
    });
    await page.focus("#file");
    const reached = [await focused()];
    for (let i = 0; i < 2; ++i) {
        await page.keyboard.press("Tab");
        reached.push(await focused());
    }
    check(JSON.stringify(reached) === JSON.stringify(["file:true", "key:true", "format:true"]),
          "keyboard order and labels: " + JSON.stringify(reached));

    // A phone's width: nothing but the preview table (which scrolls in its
    // own box) is wider than the screen.  Dark when the system is dark,
    // where the driver can say so.
    await driver.setViewport(kPhone);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth);
    check(overflow <= kPhone.width, "phone width: the page is " + overflow + " pixels wide");
    if (await driver.colorScheme("dark")) {
        const dark = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
        check(dark === "rgb(21, 21, 21)", "dark background: " + dark);
        await driver.colorScheme("light");
    } else {
        console.log(browserName + ": the dark setting is not checked (its driver cannot set it)");
    }
    await driver.setViewport(kDesktop);

    // Several files at once: none is converted.
    await page.evaluate(() => {
        document.body.dataset.state = "waiting";
        const transfer = new DataTransfer();
        transfer.items.add(new File(["a"], "a.col"));
        transfer.items.add(new File(["b"], "b.col"));
        document.querySelector("#drop").dispatchEvent(
            new DragEvent("drop", {dataTransfer: transfer, bubbles: true, cancelable: true}));
    });
    const several = await page.evaluate(() => ({
        state: document.body.dataset.state, status: document.querySelector("#status").textContent,
    }));
    check(several.state === "" && /one file at a time/.test(several.status), "several files refused");

    // The large inputs: progress as they are read, memory flat after them.
    for (const big of plan.big) {
        const started = Date.now();
        await page.evaluate(() => {
            window.progressEvents = 0;
            document.addEventListener("linkdb2txt-progress", () => ++window.progressEvents);
        });
        const shown = await convert(driver, big.file, "", big.picture);
        const events = await page.evaluate(() => window.progressEvents);
        check(shown.state === "done", big.file + ": converts");
        check(events >= 2, big.file + ": progress events " + events);
        check(shown.memory <= kMemoryLimit, big.file + ": memory " + shown.memory);
        if (big.export) {
            const {bytes} = await driver.save();
            check(Buffer.compare(bytes, fs.readFileSync(big.export)) === 0,
                  big.file + ": export bytes equal");
        }
        console.log(big.file + ": " + (Date.now() - started) + " ms, " + events +
                    " progress events, memory " + shown.memory);
    }

    // Cancel half-way, then another file converts.
    if (plan.cancel) {
        await page.evaluate(() => {
            window.sawProgress = new Promise((resolve) =>
                document.addEventListener("linkdb2txt-progress", resolve, {once: true}));
        });
        await driver.setFile("#file", plan.cancel);
        await page.evaluate(() => window.sawProgress);
        await page.click("#cancel");
        const state = await page.evaluate(() => document.body.dataset.state);
        check(state === "cancelled", "cancel: " + state);
        const again = await convert(driver, plan.cases[0].file, plan.cases[0].key,
                                    plan.cases[0].picture);
        check(again.state === (plan.cases[0].report ? "failed" : "done"), "a file after cancel");
    }

    // The page as the README shows it: the example converted.
    if (screenshot && driver.screenshot) {
        await page.reload();
        await formatsReady(driver);
        await convert(driver, plan.example, "", "MM/dd/yyyy");
        await page.evaluate(() => document.activeElement.blur());
        await driver.screenshot(screenshot);
    }

    check(requests.length === 0, "no network request: " + JSON.stringify(requests));
    await driver.close();
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
    console.log("FAILED: " + (error && error.stack || error));
    console.log(`${passed} passed, ${failed + 1} failed`);
    process.exit(1);
});
