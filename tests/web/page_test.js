// Drives the built page (build-web/linkdb2txt.html) in Debian's chromium
// through its own controls and checks what it shows and saves against what
// the native program wrote for the same files (tools/test-web.sh prepares
// both).  Usage: node page_test.js PAGE CASES.json WORK_DIR [--screenshot FILE]
// CASES.json: {"cases": [{name, file, key, picture, export, report, warnings}],
//              "big": [files], "cancel": file, "memoryFile": file}
"use strict";
const fs = require("fs");
const path = require("path");
const {chromium} = require("playwright-core");

const [pagePath, casesPath, work, ...rest] = process.argv.slice(2);
const screenshotIndex = rest.indexOf("--screenshot");
const screenshot = screenshotIndex >= 0 ? rest[screenshotIndex + 1] : null;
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

async function launch() {
    return chromium.launch({
        executablePath: "/usr/bin/chromium",
        headless: true,
        args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--lang=en-US"],
    });
}

// Opens the page with the network log watched; returns the page and the
// list of requests that left the machine (anything but the page's own
// file and its blob: and data: addresses).
async function open(browser) {
    const context = await browser.newContext({
        acceptDownloads: true, locale: "en-US", colorScheme: "light",
        viewport: {width: 900, height: 1000}, deviceScaleFactor: 1,
    });
    const requests = [];
    const local = (url) => /^(file|blob|data):/.test(url);
    context.on("request", (request) => { if (!local(request.url())) requests.push(request.url()); });
    const page = await context.newPage();
    page.on("pageerror", (error) => check(false, "page error: " + error.message));
    await page.goto("file://" + path.resolve(pagePath));
    // The converter's format list arrives from the worker: it is ready then.
    await formatsReady(page);
    return {page, requests, context};
}

// Waits for the worker's descriptions of the date formats.
async function formatsReady(page) {
    await page.waitForFunction(() => {
        const options = [...document.querySelector("#format").options];
        return options.length > 5 && options.every((option) => option.textContent !== "");
    });
}

// Chooses the settings and the file through the page's controls and waits
// for the verdict.
async function convert(page, file, key, picture) {
    await page.fill("#key", key || "");
    await page.selectOption("#format", picture || "");
    await page.evaluate(() => { document.body.dataset.state = "waiting"; });
    await page.setInputFiles("#file", file);
    await page.waitForFunction(() => ["done", "failed"].includes(document.body.dataset.state),
                               null, {timeout: 600000});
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

async function saved(page) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
    return {name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path())};
}

async function main() {
    const browser = await launch();
    const {page, requests} = await open(browser);

    for (const c of plan.cases) {
        const shown = await convert(page, c.file, c.key, c.picture);
        const label = c.name;
        if (c.report) {
            check(shown.state === "failed", label + ": fails");
            check(shown.report === c.report, label + ": report " + JSON.stringify(shown.report) +
                  " is " + JSON.stringify(c.report));
            check(shown.alertShown && !shown.saveShown, label + ": alert, no Save");
        } else {
            check(shown.state === "done", label + ": converts (" + shown.report + ")");
            if (shown.state !== "done") continue;
            const {name, bytes} = await saved(page);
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
    // own box) is wider than the screen.  Dark when the system is dark.
    await page.setViewportSize({width: 360, height: 740});
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth);
    check(overflow <= 360, "phone width: the page is " + overflow + " pixels wide");
    await page.emulateMedia({colorScheme: "dark"});
    const dark = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    check(dark === "rgb(21, 21, 21)", "dark background: " + dark);
    await page.emulateMedia({colorScheme: "light"});
    await page.setViewportSize({width: 900, height: 1000});

    // Several files at once: none is converted.
    await page.evaluate(() => { document.body.dataset.state = "waiting"; });
    const two = await page.evaluateHandle(() => {
        const transfer = new DataTransfer();
        transfer.items.add(new File(["a"], "a.col"));
        transfer.items.add(new File(["b"], "b.col"));
        return transfer;
    });
    await page.dispatchEvent("#drop", "drop", {dataTransfer: two});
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
        const shown = await convert(page, big.file, "", big.picture);
        const events = await page.evaluate(() => window.progressEvents);
        check(shown.state === "done", big.file + ": converts");
        check(events >= 2, big.file + ": progress events " + events);
        check(shown.memory <= kMemoryLimit, big.file + ": memory " + shown.memory);
        if (big.export) {
            const {bytes} = await saved(page);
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
        await page.setInputFiles("#file", plan.cancel);
        await page.evaluate(() => window.sawProgress);
        await page.click("#cancel");
        const state = await page.evaluate(() => document.body.dataset.state);
        check(state === "cancelled", "cancel: " + state);
        const again = await convert(page, plan.cases[0].file, plan.cases[0].key,
                                    plan.cases[0].picture);
        check(again.state === (plan.cases[0].report ? "failed" : "done"), "a file after cancel");
    }

    // The page as the README shows it: the example converted.
    if (screenshot) {
        await page.reload();
        await formatsReady(page);
        await convert(page, plan.example, "", "MM/dd/yyyy");
        await page.evaluate(() => document.activeElement.blur());
        await page.screenshot({path: screenshot, fullPage: true, animations: "disabled",
                               caret: "hide"});
    }

    check(requests.length === 0, "no network request: " + JSON.stringify(requests));
    await browser.close();
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
    console.log("FAILED: " + (error && error.stack || error));
    console.log(`${passed} passed, ${failed + 1} failed`);
    process.exit(1);
});
